/*
 * Carries out the burn and continue commands. The parse fills one set of option values per
 * command; the run then checks the disc, builds the project and compares its size with the room on
 * the disc, and only after that erases, records and verifies. One burner and one event queue serve
 * the whole run, so these steps work on the same drive and project. A step that fails ends the run
 * with status 1.
 */
#include "project_recording.h"

#include <cstdio>
#include <string>

#include "cmdline.h"
#include "drive.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "project_walk.h"
#include "zenloCDBC.h"
#include "zenloConst.h"

namespace cli {

namespace {

struct Options {
  size_t drive = 0;
  unsigned speed = 0;  // KB/s; 0: the drive's fastest
  bool test = false;
  bool finalize = false;
  bool eraseFirst = false;
  bool verify = false;
  Args paths;
};

// Each subcommand its own, as each is declared on its own.
Options& OptionsOf(bool Continue) {
  // Static, since the parser keeps references to the fields and writes them during the parse,
  // before RecordProject reads them.
  static Options burn, continued;
  return Continue ? continued : burn;
}

// 512 sectors of 2048 bytes make 1 MB, so 360000 sectors give 703.1.
double Megabytes(int64_t sectors) {
  return static_cast<double>(sectors) * 2048 / 1048576;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "orvenna-cli: %s\n", text.c_str());
  return 1;
}

}  // namespace

void DefineProject(CLI::App& sub, bool Continue) {
  Options& o = OptionsOf(Continue);
  AddDriveOption(sub, o.drive);
  cmdline::AddWhole(sub, "--speed", o.speed, 1, 65535, "--speed takes KB/s from 1 to 65535",
                    "the write speed in KB/s (default: the drive's fastest)");
  sub.add_flag("--test", o.test, "a simulated recording (CD-R, CD-RW and DVD-R only)");
  sub.add_flag("--finalize", o.finalize, "close the disc (a CD) after the session");
  if (!Continue)
    sub.add_flag("--erase-first", o.eraseFirst, "quickly erase a rewritable disc first");
  sub.add_flag("--verify", o.verify,
               "read the new session back and compare it with the files (not with --test)");
  sub.add_option("PATH", o.paths, "files and folders, each at the top level of the disc");
  // Rules over several options wait until the subcommand is parsed, when their values are known.
  // The captured reference stays valid because the options are static.
  sub.callback([&o] {
    if (o.paths.empty()) cmdline::UsageError("no PATH to record");
    if (o.verify && o.test) cmdline::UsageError("--verify reads back a disc; --test writes none");
  });
}

int RecordProject(bool Continue) {
  const Options& o = OptionsOf(Continue);
  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  // Declared after the queue, so that it is destroyed first: the queue must outlive the burner.
  TZenloCDBurner burner;
  if (!SelectDriveToWrite(burner, o.drive)) return 1;

  using Verdict = TZenloCDBurner::TDiscVerdict;
  const auto task =
      Continue ? TZenloCDBurner::TDiscTask::Continue : TZenloCDBurner::TDiscTask::NewDisc;
  burner.TestWrite = o.test;
  // Size 0 asks about the disc alone, as no project exists yet; the check is repeated with the
  // real size below.
  const TZenloCDBurner::TDiscCheck disc = burner.CheckDisc(task, 0);
  const uint8_t media = disc.Media;
  if (disc.Verdict == Verdict::NoDisc)
    return Fail("no disc in the drive, or a disc of an unknown kind");
  if (disc.Verdict == Verdict::ReadOnly) {
    std::fprintf(stderr, "orvenna-cli: a %s cannot be written\n", MediaTypeNames[media]);
    return 1;
  }
  // For a new disc a closed one is no error yet, since --erase-first can still make room on it.
  if (Continue && disc.Verdict == Verdict::Closed)
    return Fail("the disc is closed; it cannot take another session");
  if (o.eraseFirst && !MediaTraits(media).Rewritable) return Fail("this disc cannot be erased");
  // Refused before an erase: the recording would refuse it only after that.
  if (disc.Verdict == Verdict::NoTestWrite)
    return Fail(FormatMessage(zenloConst::kNoTestWrite, MediaTypeNames[media]));
  if (o.finalize && MediaTraits(media).Dvd) {
    std::fprintf(stderr, "orvenna-cli: warning: --finalize closes a CD; a %s stays open\n",
                 MediaTypeNames[media]);
  }

  burner.SetCacheSize(32 * 1048576);
  burner.PerformOPC = true;
  burner.ImportSessionNumber = Continue ? -1 : 0;
  SetVolumeDefaults(burner);
  if (!AddPaths(burner, o.paths)) return 1;
  burner.LayoutImage(false, nullptr);
  // AddPaths succeeds even when the project refused every path, so an empty project is caught
  // here, before the erase.
  if (burner.RootDirectory == nullptr || burner.FileCount() == 0) return Fail("nothing to record");

  const int64_t size = burner.GetImageSize();
  const TZenloCDBurner::TDiscCheck fit = burner.CheckDisc(task, size);
  if (!o.eraseFirst && fit.Verdict == Verdict::Closed)
    return Fail("the disc is closed; erase it first (--erase-first)");
  // An erase gives back the whole capacity: with 100 MB free of 700, a 400 MB project passes only
  // with --erase-first.
  const int64_t free = o.eraseFirst ? fit.Capacity : fit.FreeSectors;
  if (size > free) {
    std::fprintf(
        stderr, "orvenna-cli: the project needs %.1f MB, the disc has %.1f MB free%s\n",
        Megabytes(size), Megabytes(free),
        !o.eraseFirst && fit.Verdict == Verdict::NeedsErasing ? " (--erase-first makes room)" : "");
    return 1;
  }
  // Less than 2 MB left could not take another session anyway.
  burner.FinalizeDisc = o.finalize || Megabytes(free - size) < 2;

  if (o.eraseFirst && !RunErase(burner, mainThread, true, true)) return 1;
  // Ctrl+C cannot stop the erase but is remembered, and here it keeps the recording from starting.
  if (StopRequested()) return Fail(zenloConst::kOperationAborted);
  // The cast loses nothing, as the option takes at most 65535.
  burner.SetWriteSpeed(o.speed > 0 ? static_cast<uint16_t>(o.speed) : burner.GetMaxWriteSpeed());

  const std::string error = RunRecording(burner, mainThread, [&] { return burner.BurnProject(); });
  if (!error.empty()) {
    std::fprintf(stderr, "orvenna-cli: recording failed: %s\n", error.c_str());
    TellWhenStillWorking(burner);
    return 1;
  }
  std::fprintf(stderr, "%s %.1f MB recorded%s\n", Continue ? "session of" : "disc of",
               Megabytes(size), o.test ? " (test write, nothing was burned)" : "");
  if (o.verify && !RunVerify(burner, mainThread, [&] { return burner.VerifyProject(); })) return 1;
  return 0;
}

}  // namespace cli
