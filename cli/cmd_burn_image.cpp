// orvenna-cli burn-image: records an ISO image file to the disc.
#include <sys/stat.h>

#include <cstdio>

#include "cli.h"
#include "cmdline.h"
#include "drive.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "zenloCDBC.h"

namespace {

// Records an image in stages, each of which can end the run with status 1: select the drive, judge
// the disc, check the file and its size against the disc, record, and optionally compare. Define
// fills the three variables below during parsing and Run reads them afterwards. The same burner
// and event queue serve both recording and verifying.
size_t gDrive = 0;
std::string gImage;
bool gVerify = false;

void Define(CLI::App& sub) {
  cli::AddDriveOption(sub, gDrive);
  sub.add_flag("--verify", gVerify, "read the disc back and compare it with the image");
  sub.add_option("IMAGE", gImage, "the ISO image file to record");
  sub.callback([] {
    if (gImage.empty()) cmdline::UsageError("give one IMAGE.iso");
  });
}

int Run() {
  const std::string& image = gImage;
  // Declared before the burner, so it is destroyed after it.
  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  TZenloCDBurner burner;
  if (!cli::SelectDriveToWrite(burner, gDrive)) return 1;
  using Verdict = TZenloCDBurner::TDiscVerdict;
  const auto task = TZenloCDBurner::TDiscTask::RecordImage;
  // Asked with 0 sectors because the file has not been looked at yet; this round judges only the
  // disc's state, and the size follows below.
  const Verdict verdict = burner.CheckDisc(task, 0).Verdict;
  if (verdict == Verdict::NoDisc || verdict == Verdict::ReadOnly) {
    std::fprintf(stderr, "orvenna-cli: no writable disc in the drive\n");
    return 1;
  }
  if (verdict == Verdict::NotBlank || verdict == Verdict::NeedsErasing) {
    std::fprintf(stderr, "orvenna-cli: the disc is not blank; an image needs a blank disc\n");
    return 1;
  }
  // Opening a FIFO or a device would wait for a writer or read a drive: only files are images.
  struct stat st {};
  // A failed stat is not reported here: the file checks are skipped and the path goes on to
  // BurnImageFile, whose error text decides the outcome.
  const bool found = ::stat(image.c_str(), &st) == 0;
  if (found && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "orvenna-cli: \"%s\" is not a regular file\n", image.c_str());
    return 1;
  }
  if (found) {
    if (st.st_size == 0) {
      std::fprintf(stderr, "orvenna-cli: the image is empty\n");
      return 1;
    }
    // Rounds up to whole sectors: 2048 bytes need 1, 2049 bytes need 2.
    const int64_t sectors = (static_cast<int64_t>(st.st_size) + 2047) / 2048;
    const TZenloCDBurner::TDiscCheck fit = burner.CheckDisc(task, sectors);
    if (fit.Verdict == Verdict::TooSmall) {
      std::fprintf(stderr, "orvenna-cli: the image needs %lld sectors, the disc holds %lld\n",
                   static_cast<long long>(sectors), static_cast<long long>(fit.Capacity));
      return 1;
    }
  }
  burner.SetCacheSize(32 * 1048576);
  burner.PerformOPC = true;
  burner.SetWriteSpeed(burner.GetMaxWriteSpeed());
  const std::string error =
      cli::RunRecording(burner, mainThread, [&] { return burner.BurnImageFile(image); });
  if (!error.empty()) {
    std::fprintf(stderr, "orvenna-cli: recording failed: %s\n", error.c_str());
    cli::TellWhenStillWorking(burner);
    return 1;
  }
  std::fprintf(stderr, "image recorded\n");
  // Reached only after a successful recording; a failed comparison still makes the exit status 1,
  // although the disc has been written.
  if (gVerify && !cli::RunVerify(burner, mainThread, [&] { return burner.VerifyImageFile(image); }))
    return 1;
  return 0;
}

const cli::Registration kReg{{"burn-image", "burn-image [--drive N] [--verify] IMAGE.iso",
                              "records an ISO image file from sector 0 of the disc", &Define,
                              &Run}};

}  // namespace
