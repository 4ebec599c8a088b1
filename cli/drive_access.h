// The drives as the subcommands reach them: the access layer loaded like the wizard does.
#pragma once

#include "zenloCDBC.h"

namespace cli {

// Loads the built-in layer when it sees a drive, else libwnaspi32.so (the emulated writer,
// next to the program or in its installed library folder); prints the failure and returns
// false when neither loads.
bool OpenDrives(TZenloCDBurner& Burner);

}  // namespace cli
