// orvenna-cli continue: adds files and folders to a disc as a new session.
#include "cli.h"
#include "project_recording.h"

namespace {

void Define(CLI::App& sub) {
  cli::DefineProject(sub, true);
}

int Run() {
  return cli::RecordProject(true);
}

const cli::Registration kReg{
    {"continue",
     "continue [--drive N] [--speed KBps] [--test] [--finalize] [--verify] PATH...\n"
     "      (--finalize closes a CD; --test simulates on CD-R, CD-RW and DVD-R)",
     "adds files and folders to the disc as a new session", &Define, &Run}};

}  // namespace
