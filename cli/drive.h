// The drive a subcommand works on: "--drive N" (default 0) among the drives the burner finds.
#pragma once

#include "cli.h"

class TZenloCDBurner;

namespace cli {

// Declares "--drive N" (N from 0 to 255, as listed by "drives"); index stays as it is when absent.
void AddDriveOption(CLI::App& sub, size_t& index);

// Opens the drives as OpenDrives does and selects drive index. Prints the reason and returns false
// when there is no such drive.
bool SelectDriveAt(TZenloCDBurner& burner, size_t index);

// SelectDriveAt, then claims the drive for this program's recording or erase until it ends, so
// that no other program writes to it meanwhile (nor this one while another program has it:
// "drive N is in use by another program" and false).
bool SelectDriveToWrite(TZenloCDBurner& burner, size_t index);

// Whether the selected drive holds a disc ready to be read; prints what is wrong when not.
bool WaitForDisc(TZenloCDBurner& burner);

// After a stopped or failed operation: says when the drive goes on with work of its own (a
// format it was given, a close), which it finishes without the program.
void TellWhenStillWorking(TZenloCDBurner& burner);

}  // namespace cli
