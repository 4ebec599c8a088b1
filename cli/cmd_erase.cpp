// orvenna-cli erase: makes a rewritable disc blank again, quickly or fully.
#include <cstdio>

#include "cli.h"
#include "cmdline.h"
#include "drive.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "zenloCDBC.h"

namespace {

size_t gDrive = 0;
bool gFull = false;

void Define(CLI::App& sub) {
  cli::AddDriveOption(sub, gDrive);
  sub.add_flag("--full", gFull, "erase the whole disc, not only its table of contents");
}

int Run() {
  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  TZenloCDBurner burner;
  if (!cli::SelectDriveToWrite(burner, gDrive)) return 1;
  const uint8_t media = burner.GetMediaType();
  // Asked before the erase starts, so a write-once disc or an empty drive ends here with a
  // message; media 0 has no disc to name.
  if (!MediaTraits(media).Rewritable) {
    std::fprintf(stderr, "orvenna-cli: a disc of the kind %s cannot be erased\n",
                 media ? MediaTypeNames[media] : "(no disc)");
    return 1;
  }
  // RunErase takes Quick, the opposite of --full. The final false says no recording follows, which
  // only changes what Ctrl+C is told. It prints the reason for a failure itself, so nothing is
  // added here.
  if (!cli::RunErase(burner, mainThread, !gFull, false)) return 1;
  std::fprintf(stderr, "the disc is blank\n");
  return 0;
}

const cli::Registration kReg{{"erase", "erase [--drive N] [--full]",
                              "makes a rewritable disc blank, quickly or fully", &Define, &Run}};

}  // namespace
