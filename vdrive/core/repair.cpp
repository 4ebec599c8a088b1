// Bringing a drive state read from the folder back into range, so that a damaged or foreign
// state file gives a working drive instead of one that answers nothing.
#include <cmath>

#include "core/state.h"
#include "core/timing.h"

namespace vdrive {

namespace {

bool Finite(double v) {
  return std::isfinite(v);
}

// A real time that a state may hold: finite and not past the longest wait from now.
bool Time(double t, double now) {
  return Finite(t) && t <= now + kLongestWait;
}

// The recorded structure fits the medium: tracks in order inside it, sessions counted up,
// lead-outs inside it.
bool StructureFits(const Disc& d) {
  if (!d.Present()) return d.tracks.empty() && d.leadouts.empty();
  if (d.capacity == 0) return false;
  if (d.highWater > d.capacity || d.testWritten > d.capacity) return false;
  if (!Finite(d.formatStart) || !Finite(d.formatForegroundEnd) || !Finite(d.formatEnd))
    return false;
  uint64_t end = 0;
  int session = 1;
  for (const Track& t : d.tracks) {
    if (t.start < end || t.session < session || t.session > int(d.leadouts.size()) + 1)
      return false;
    if (t.reserved && t.written > t.reserved) return false;
    end = uint64_t(t.start) + t.Size();
    if (end > d.capacity) return false;
    session = t.session;
  }
  uint32_t last = 0;
  for (uint32_t l : d.leadouts) {
    if (l < last || l > d.capacity) return false;
    last = l;
  }
  return d.closed || uint64_t(d.InvisibleStart()) + d.openWritten <= d.capacity;
}

}  // namespace

std::vector<std::string> Repair(DriveState& s, double now) {
  std::vector<std::string> changed;
  if (!TimeScaleAccepted(s.timeScale)) {
    s.timeScale = 1;
    changed.push_back("time scale out of range, set to 1");
  }
  if (s.busy != Busy::None &&
      !(Finite(s.busyStart) && Time(s.busyEnd, now) && s.busyStart <= s.busyEnd)) {
    s.busy = Busy::None;
    changed.push_back("a long operation without a sound end, ended");
  }
  if (!Finite(s.busyStart) || !Finite(s.busyEnd)) s.busyStart = s.busyEnd = 0;
  if (!(Finite(s.bufferFill) && s.bufferFill >= 0 && s.bufferFill <= 1e12) ||
      !Time(s.bufferTime, now)) {
    s.bufferFill = s.bufferTime = 0;
    changed.push_back("drive buffer out of range, emptied");
  }
  Faults& f = s.faults;
  auto lba = [](int64_t v) { return v >= -1 && v <= 0xFFFFFFFFll; };
  if (f.busyCommands < 0 || !lba(f.mediumErrorLba) || !lba(f.readErrorLba) || !lba(f.corruptLba) ||
      !MaxTransferAccepted(f.maxTransfer) || !Time(f.notReadyUntil, now) ||
      !Time(f.holdUntil, now) || f.armedCount < 0 ||
      !(Finite(f.armedValue) && f.armedValue >= 0 && f.armedValue <= kLongestWait)) {
    f = Faults{};
    changed.push_back("faults out of range, cleared");
  }
  if (!StructureFits(s.disc)) {
    s.disc = NewDisc(s.disc.kind == Kind::DvdRwRo ? Kind::DvdRwRo : s.disc.kind);
    if (s.disc.Info().pressed) s.disc = Disc{};  // a pressed disc has no blank form
    s.busy = Busy::None;
    ++s.generation;
    changed.push_back("disc structure does not fit the medium, the disc is blank");
  }
  return changed;
}

}  // namespace vdrive
