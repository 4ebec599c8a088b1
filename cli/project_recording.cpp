#include "project_recording.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drive.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "project_walk.h"
#include "zenloCDBC.h"
#include "zenloConst.h"

namespace cli {

namespace {

struct Options {
  long speed = -1;  // KB/s; -1: the drive's fastest
  bool test = false;
  bool finalize = false;
  bool eraseFirst = false;
  Args paths;
};

// Parses the arguments; an empty text means success, else what is wrong.
std::string Parse(const Args& args, bool continueDisc, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--speed") {
      if (i + 1 >= args.size()) return "--speed needs a value";
      const std::string& v = args[++i];
      char* end = nullptr;
      o.speed = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || o.speed < 1 || o.speed > 65535)
        return "--speed takes KB/s from 1 to 65535";
    } else if (a == "--test") {
      o.test = true;
    } else if (a == "--finalize") {
      o.finalize = true;
    } else if (a == "--erase-first" && !continueDisc) {
      o.eraseFirst = true;
    } else if (a == "--") {
      o.paths.insert(o.paths.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.paths.empty()) return "no PATH to record";
  return "";
}

double Megabytes(int64_t sectors) {
  return static_cast<double>(sectors) * 2048 / 1048576;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "orvenna-cli: %s\n", text.c_str());
  return 1;
}

// Sectors the new volume cannot use. DVD-RAM, DVD+RW and a restricted-overwrite DVD-RW are
// grown in place, for a new disc too: the volume starts where the one on the disc ends (the
// disc's used space counts all of such a DVD-RW once it holds data). A sequential DVD-RW is
// formatted empty for a new disc.
int64_t Occupied(TZenloCDBurner& burner, uint8_t media, bool Continue) {
  if (MediaTraits(media).GrownInPlace) return burner.ReadVolumeSpaceSize();
  if (media == mtDvdRwSequential && !Continue) return 0;
  return burner.GetUsedSpace();
}

}  // namespace

int RecordProject(const Args& args, bool Continue) {
  Args rest = args;
  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  TZenloCDBurner burner;
  if (!SelectDrive(burner, rest)) return 1;
  Options o;
  if (const std::string problem = Parse(rest, Continue, o); !problem.empty()) {
    std::fprintf(stderr, "orvenna-cli %s: %s\n", Continue ? "continue" : "burn", problem.c_str());
    return 2;
  }

  const uint8_t media = burner.GetMediaType();
  if (media == mtUnknown) return Fail("no disc in the drive, or a disc of an unknown kind");
  if (MediaTraits(media).ReadOnly) {
    std::fprintf(stderr, "orvenna-cli: a %s cannot be written\n", MediaTypeNames[media]);
    return 1;
  }
  const bool closed = burner.GetDiscStatus() == 2 && !MediaTraits(media).Dvd;
  if (Continue && closed) return Fail("the disc is closed; it cannot take another session");
  if (o.eraseFirst && !MediaTraits(media).Rewritable) return Fail("this disc cannot be erased");
  // Refused before an erase: the recording would refuse it only after that.
  if (o.test && !TZenloCDBurner::CanTestWrite(media))
    return Fail(FormatMessage(zenloConst::kNoTestWrite, MediaTypeNames[media]));
  if (o.finalize && MediaTraits(media).Dvd) {
    std::fprintf(stderr, "orvenna-cli: warning: --finalize closes a CD; a %s stays open\n",
                 MediaTypeNames[media]);
  }

  burner.SetCacheSize(32 * 1048576);
  burner.PerformOPC = true;
  burner.TestWrite = o.test;
  burner.ImportSessionNumber = Continue ? -1 : 0;
  SetVolumeDefaults(burner);
  if (!AddPaths(burner, o.paths)) return 1;
  burner.LayoutImage(false, nullptr);
  if (burner.RootDirectory == nullptr || burner.FileCount() == 0) return Fail("nothing to record");

  const int64_t size = burner.GetImageSize();
  const int64_t capacity = burner.GetDiscCapacity();
  const int64_t free = o.eraseFirst ? capacity : capacity - Occupied(burner, media, Continue);
  if (!o.eraseFirst && closed) return Fail("the disc is closed; erase it first (--erase-first)");
  if (size > free) {
    std::fprintf(stderr, "orvenna-cli: the project needs %.1f MB, the disc has %.1f MB free%s\n",
                 Megabytes(size), Megabytes(free),
                 !Continue && !o.eraseFirst && MediaTraits(media).Rewritable && size <= capacity
                     ? " (--erase-first makes room)"
                     : "");
    return 1;
  }
  // Less than 2 MB left could not take another session anyway.
  burner.FinalizeDisc = o.finalize || Megabytes(free - size) < 2;

  if (o.eraseFirst && !RunErase(burner, mainThread, true)) return 1;
  burner.SetWriteSpeed(o.speed > 0 ? static_cast<uint16_t>(o.speed) : burner.GetMaxWriteSpeed());

  const std::string error = RunRecording(burner, mainThread, [&] { return burner.BurnProject(); });
  if (!error.empty()) {
    std::fprintf(stderr, "orvenna-cli: recording failed: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "%s %.1f MB recorded%s\n", Continue ? "session of" : "disc of",
               Megabytes(size), o.test ? " (test write, nothing was burned)" : "");
  return 0;
}

}  // namespace cli
