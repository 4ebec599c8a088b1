// orvenna-cli verify: compares the disc with an ISO image file, as burn-image --verify does.
#include <sys/stat.h>

#include <cstdio>

#include "cli.h"
#include "cmdline.h"
#include "drive.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "zenloCDBC.h"

namespace {

size_t gDrive = 0;
std::string gImage;

void Define(CLI::App& sub) {
  cli::AddDriveOption(sub, gDrive);
  sub.add_option("IMAGE", gImage, "the ISO image file the disc should hold from sector 0");
  sub.callback([] {
    if (gImage.empty()) cmdline::UsageError("give one IMAGE.iso");
  });
}

int Run() {
  // Opening a FIFO or a device would wait for a writer or read a drive: only files are images.
  struct stat st {};
  if (::stat(gImage.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "orvenna-cli: \"%s\" is not a regular file\n", gImage.c_str());
    return 1;
  }
  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  TZenloCDBurner burner;
  if (!cli::SelectDriveAt(burner, gDrive) || !cli::WaitForDisc(burner)) return 1;
  return cli::RunVerify(burner, mainThread, [&] { return burner.VerifyImageFile(gImage); }) ? 0 : 1;
}

const cli::Registration kReg{{"verify", "verify [--drive N] IMAGE.iso",
                              "compares the disc from sector 0 with an ISO image file", &Define,
                              &Run}};

}  // namespace
