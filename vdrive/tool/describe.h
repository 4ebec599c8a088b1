// Text the tool prints about a drive.
#pragma once

#include <string>

#include "core/state.h"

namespace vdrive {

std::string MediumSummary(const DriveState& s);            // one line for `list`
std::string DriveReport(const DriveState& s, double now);  // `show`

}  // namespace vdrive
