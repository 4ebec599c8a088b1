// Running a program with an emulated drive visible as a device node.
#pragma once

#include <string>
#include <vector>

namespace vdrive {

// Replaces this process with command, drive reachable at node through the preload library
// next to this program; returns an error text only when that could not start.
std::string ExecWithDrive(int drive, const std::string& node, const std::string& stateDir,
                          const std::vector<std::string>& command);

}  // namespace vdrive
