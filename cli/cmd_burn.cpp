// orvenna-cli burn: records files and folders to a new disc.
#include "cli.h"
#include "project_recording.h"

namespace {

void Define(CLI::App& sub) {
  cli::DefineProject(sub, false);
}

int Run() {
  return cli::RecordProject(false);
}

const cli::Registration kReg{
    {"burn",
     "burn [--drive N] [--speed KBps] [--test] [--finalize] [--erase-first] [--verify]\n"
     "      PATH...\n"
     "      (--finalize closes a CD; --test simulates on CD-R, CD-RW and DVD-R)",
     "records files and folders to the disc as a new volume", &Define, &Run}};

}  // namespace
