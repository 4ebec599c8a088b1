// orvenna-cli burn: records files and folders to a new disc.
#include "cli.h"
#include "project_recording.h"

namespace {

int Run(const cli::Args& args) {
  return cli::RecordProject(args, false);
}

const cli::Registration kReg{
    {"burn",
     "burn [--drive N] [--speed KBps] [--test] [--finalize] [--erase-first] PATH...\n"
     "      (--finalize closes a CD; --test simulates on CD-R, CD-RW and DVD-R)",
     &Run}};

}  // namespace
