// orvenna-cli continue: adds files and folders to a disc as a new session.
#include "cli.h"
#include "project_recording.h"

namespace {

int Run(const cli::Args& args) {
  return cli::RecordProject(args, true);
}

const cli::Registration kReg{
    {"continue",
     "continue [--drive N] [--speed KBps] [--test] [--finalize] PATH...\n"
     "      (--finalize closes a CD; --test simulates on CD-R, CD-RW and DVD-R)",
     &Run}};

}  // namespace
