// orvenna-cli image: saves files and folders as an ISO image file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "project_walk.h"
#include "zenloCDBC.h"
#include "zenloStreamEx.h"

namespace {

struct Options {
  std::string output;
  std::string volumeId;
  bool volumeIdGiven = false;
  bool joliet = true;
  std::string boot;
  int cacheMb = 32;
  std::vector<std::string> paths;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "orvenna-cli image: %s\n", problem);
  return 2;
}

// Parses the arguments; an empty text means success, else what is wrong.
std::string Parse(const cli::Args& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "-o" || a == "--volume-id" || a == "--boot" || a == "--cache-mb") {
      if (!hasValue) return a + " needs a value";
      const std::string& v = args[++i];
      if (a == "-o") o.output = v;
      if (a == "--boot") o.boot = v;
      if (a == "--volume-id") {
        o.volumeId = v;
        o.volumeIdGiven = true;
      }
      if (a == "--cache-mb") {
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || n < 2 || n > 2047)
          return "--cache-mb takes a whole number of megabytes from 2 to 2047";
        o.cacheMb = static_cast<int>(n);
      }
    } else if (a == "--no-joliet") {
      o.joliet = false;
    } else if (a == "--") {
      o.paths.insert(o.paths.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.output.empty()) return "-o OUT.iso is required";
  if (o.paths.empty()) return "no PATH to put into the image";
  return "";
}

int Run(const cli::Args& args) {
  Options o;
  if (const std::string problem = Parse(args, o); !problem.empty()) return Usage(problem.c_str());

  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  TZenloCDBurner burner;
  burner.SetCacheSize(o.cacheMb * 1048576);
  burner.JolietFileSystem = o.joliet;
  cli::SetVolumeDefaults(burner);
  if (o.volumeIdGiven) burner.IdVolume = o.volumeId;
  if (!o.boot.empty()) {
    // The layout leaves out a boot image it cannot find; asked for one, that is a failure.
    try {
      TFileStreamEx(o.boot, TFileStreamEx::fmShareDenyNone);
    } catch (const std::exception&) {
      std::fprintf(stderr, "orvenna-cli: \"%s\": cannot read the boot image\n", o.boot.c_str());
      return 1;
    }
    burner.BootImageEnabled = true;
    burner.BootImageFile = o.boot;
  }
  if (!cli::AddPaths(burner, o.paths)) return 1;

  const std::string error =
      cli::RunRecording(burner, mainThread, [&] { return burner.CreateImageFile(o.output); });
  if (!error.empty()) {
    std::fprintf(stderr, "orvenna-cli: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "image of %.1f MB saved to %s\n", burner.BytesWritten / 1048576.0,
               o.output.c_str());
  return 0;
}

const cli::Registration kReg{
    {"image",
     "image -o OUT.iso [--volume-id TEXT] [--no-joliet] [--boot FLOPPY.img] [--cache-mb N] PATH...",
     &Run}};

}  // namespace
