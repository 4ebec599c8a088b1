// The part of a drive's state that every WRITE moves (the buffer and the blocks written), kept
// in a small record beside the metadata file and rewritten in place, so that a recording does
// not replace the metadata file for every command.
#pragma once

#include <cstdint>

#include "core/state.h"

namespace vdrive {

inline constexpr uint32_t kLiveTracks = 128;

struct LiveRecord {
  uint32_t replacing = 0;  // set while the metadata file is being replaced
  uint32_t magic = 0;
  Stamp stamp;  // the metadata this record continues
  double bufferFill = 0;
  double bufferTime = 0;
  uint32_t openWritten = 0;
  uint32_t highWater = 0;
  uint32_t trackCount = 0;
  uint32_t written[kLiveTracks] = {};
};

// False when the state has more tracks than the record holds.
bool Capture(const DriveState& s, LiveRecord& out);
// Applies the record when it continues the state's metadata; false when it does not.
bool Apply(const LiveRecord& r, DriveState& s);

}  // namespace vdrive
