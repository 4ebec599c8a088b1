// The drive a subcommand works on: "--drive N" (default 0) among the drives the burner finds.
#pragma once

#include "cli.h"

class TZenloCDBurner;

namespace cli {

// Takes "--drive N" out of args into index (0 when absent); false when N is missing or no number.
bool TakeDriveIndex(Args& args, size_t& index);

// Opens the drives as OpenDrives does and selects drive index. Prints the reason and returns false
// when there is no such drive.
bool SelectDriveAt(TZenloCDBurner& burner, size_t index);

// TakeDriveIndex, then SelectDriveAt; a bad "--drive" is reported here.
bool SelectDrive(TZenloCDBurner& burner, Args& args);

}  // namespace cli
