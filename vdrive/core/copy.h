// Copying a pressed disc's image into the state folder without paying for its empty parts.
#pragma once

#include <sys/types.h>

namespace vdrive {

// Copies size bytes of from into the empty file to: shares the blocks where the file system
// can, else copies only the data and leaves the holes unallocated. False on a failed copy.
bool CopySparse(int from, int to, off_t size);

}  // namespace vdrive
