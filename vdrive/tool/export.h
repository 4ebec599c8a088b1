// Writing a disc's sectors to an image file.
#pragma once

#include <string>

#include "core/state.h"

namespace vdrive {

// session 0: the whole disc. Otherwise sectors 0 to the end of that session, with its volume
// descriptors copied over sectors 16 onward. Returns an error text, empty on success.
std::string ExportImage(const DriveState& s, int image, const std::string& out, int session);

}  // namespace vdrive
