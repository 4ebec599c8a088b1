// burn and continue: their options, the checks of the disc and the recording of the project.
#pragma once

#include "cli.h"

namespace cli {

// Declares the options of burn, or (Continue) of continue, which has no --erase-first.
void DefineProject(CLI::App& sub, bool Continue);

// Records the paths given to the disc: as a new disc, or (Continue) as a new session that takes
// in the disc's last one. Returns the exit status.
int RecordProject(bool Continue);

}  // namespace cli
