// burn and continue: their options, the checks of the disc and the recording of the project.
#pragma once

#include "cli.h"

namespace cli {

// Records the paths in args to the disc: as a new disc, or (Continue) as a new session that
// takes in the disc's last one. Returns the exit status.
int RecordProject(const Args& args, bool Continue);

}  // namespace cli
