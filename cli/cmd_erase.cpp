// orvenna-cli erase: makes a rewritable disc blank again, quickly or fully.
#include <cstdio>

#include "cli.h"
#include "drive.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "zenloCDBC.h"

namespace {

int Run(const cli::Args& args) {
  cli::Args rest = args;
  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  TZenloCDBurner burner;
  if (!cli::SelectDrive(burner, rest)) return 1;
  bool quick = true;
  for (const std::string& a : rest) {
    if (a != "--full") {
      std::fprintf(stderr, "orvenna-cli erase: unknown argument %s\n", a.c_str());
      return 2;
    }
    quick = false;
  }
  const uint8_t media = burner.GetMediaType();
  if (!MediaTraits(media).Rewritable) {
    std::fprintf(stderr, "orvenna-cli: a disc of the kind %s cannot be erased\n",
                 media ? MediaTypeNames[media] : "(no disc)");
    return 1;
  }
  if (!cli::RunErase(burner, mainThread, quick)) return 1;
  std::fprintf(stderr, "the disc is blank\n");
  return 0;
}

const cli::Registration kReg{{"erase", "erase [--drive N] [--full]", &Run}};

}  // namespace
