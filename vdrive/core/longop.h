// Starting a long operation: busy until it ends, in the background with Immed.
#pragma once

#include "core/drive.h"
#include "core/timing.h"

namespace vdrive {

// The operation runs for simSeconds of drive time from start (real seconds).
inline void StartLongOperation(Ctx& c, Busy kind, double start, double simSeconds, bool immed) {
  DriveState& s = c.st;
  s.busy = kind;
  s.busyStart = c.now;
  s.busyEnd = start + Scaled(s, simSeconds);
  c.dirty = true;
  if (!immed) c.waitUntil = s.busyEnd;
}

}  // namespace vdrive
