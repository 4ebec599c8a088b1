// Builds the burner's project from paths given on the command line.
#pragma once

#include <string>
#include <vector>

class TZenloCDBurner;

namespace cli {

// Puts each path at the top level of the project, a folder with its whole subtree and every
// name kept, the way the wizard's add-files page does. What the project refuses is listed on
// standard error with the reason. Returns false, after a message, when a path cannot be read.
bool AddPaths(TZenloCDBurner& Burner, const std::vector<std::string>& Paths);

// The descriptor texts the wizard fills in for a new volume: today's date, no time of day, as
// its creation date and the program's name as the application.
void SetVolumeDefaults(TZenloCDBurner& Burner);

}  // namespace cli
