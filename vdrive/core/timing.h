// Simulated time: scaled durations, the drive buffer's drain, progress of long operations,
// and the write and read speeds the drive offers for its medium.
#pragma once

#include <cstdint>
#include <span>

#include "core/state.h"

namespace vdrive {

double RealNow();

// Time scales a drive takes: 0 (instant) or kMinTimeScale to kMaxTimeScale. Outside that a
// long operation's end, a drain rate or a sleep stops being a number a clock can hold.
inline constexpr double kMinTimeScale = 1e-6;
inline constexpr double kMaxTimeScale = 100;
bool TimeScaleAccepted(double scale);
// Longer than any operation lasts at the slowest time scale: a wait past it is a damaged state.
inline constexpr double kLongestWait = 1e6;
// Real seconds a drive operation of simSeconds takes at the drive's time scale.
double Scaled(const DriveState& s, double simSeconds);

inline constexpr uint32_t kBufferBytes = 2 * 1024 * 1024;
double BufferFill(const DriveState& s, double now);
// Real time at which the buffer will hold no more than bytes.
double BufferDrainedTo(const DriveState& s, double now, double bytes);
inline double BufferEmptyAt(const DriveState& s, double now) {
  return BufferDrainedTo(s, now, 0);
}

// Write speeds, fastest first, KB/s.
std::span<const uint16_t> WriteSpeeds(const Disc& d);
uint16_t MaxReadSpeed(const Disc& d);
// Rounds down to the table and clamps to the slowest; FFFFh is the fastest.
uint16_t SnapWriteSpeed(const Disc& d, uint32_t requested);
uint16_t CurrentWriteSpeed(const DriveState& s);
// User bytes a second the drive records at its current write speed, in drive time. A CD "x"
// counts 2352-byte raw sectors, of which a data block carries 2048; DVD speeds are user data.
double RecordingRate(const DriveState& s);
uint16_t CurrentReadSpeed(const DriveState& s);

// Progress of [start, end) at now as a fraction of 65536.
uint16_t Progress(double start, double end, double now);

}  // namespace vdrive
