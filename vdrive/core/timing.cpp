/*
 * Works out times, buffer levels and speeds from a drive state and the caller's clock reading,
 * without changing the state. A requested speed is fitted to the medium's table, the recording
 * rate follows from that, and the buffer is taken to drain at this rate from bufferTime on. With a
 * time scale of 0 the buffer counts as empty.
 */
#include "core/timing.h"

#include <time.h>

#include <algorithm>
#include <array>

namespace vdrive {

namespace {
// SnapWriteSpeed needs descending order: a request of 5000 gives 4234, and one of 100 gives the
// last entry, 706.
constexpr std::array<uint16_t, 7> kCdWrite{8467, 7056, 5645, 4234, 2822, 1764, 706};
constexpr std::array<uint16_t, 6> kDvdWrite{22160, 16620, 11080, 5540, 3324, 2770};
constexpr double kCdRawSector = 2352;
}  // namespace

double RealNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool TimeScaleAccepted(double scale) {
  return scale == 0 || (scale >= kMinTimeScale && scale <= kMaxTimeScale);
}

double Scaled(const DriveState& s, double simSeconds) {
  return std::max(0.0, s.timeScale) * simSeconds;
}

namespace {
// Bytes per real second the buffer drains at (time scale above 0).
double DrainRate(const DriveState& s) {
  // A scale of 0.5 halves durations, so the buffer drains twice as fast.
  return RecordingRate(s) / s.timeScale;
}
}  // namespace

double BufferFill(const DriveState& s, double now) {
  if (s.timeScale <= 0) return 0;
  return std::max(0.0, s.bufferFill - std::max(0.0, now - s.bufferTime) * DrainRate(s));
}

double BufferDrainedTo(const DriveState& s, double now, double bytes) {
  if (s.timeScale <= 0) return now;
  return std::max(now, s.bufferTime + (s.bufferFill - bytes) / DrainRate(s));
}

std::span<const uint16_t> WriteSpeeds(const Disc& d) {
  if (d.Present() && !d.Info().cd) return kDvdWrite;
  return kCdWrite;
}

uint16_t MaxReadSpeed(const Disc& d) {
  return d.Present() && !d.Info().cd ? 22160 : 8467;
}

uint16_t SnapWriteSpeed(const Disc& d, uint32_t requested) {
  auto speeds = WriteSpeeds(d);
  for (uint16_t v : speeds)
    if (v <= requested) return v;
  return speeds.back();
}

uint16_t CurrentWriteSpeed(const DriveState& s) {
  return SnapWriteSpeed(s.disc, s.writeSpeedRequest);
}

double RecordingRate(const DriveState& s) {
  double bytes = CurrentWriteSpeed(s) * 1000.0;
  bool dvd = s.disc.Present() && !s.disc.Info().cd;
  // At 7056 KB/s a CD takes 3000 raw sectors a second, which is 6144000 user bytes.
  return dvd ? bytes : bytes * kBlock / kCdRawSector;
}

uint16_t CurrentReadSpeed(const DriveState& s) {
  uint32_t max = MaxReadSpeed(s.disc);
  return uint16_t(std::clamp<uint32_t>(s.readSpeedRequest, 176, max));
}

// Halfway gives 32768; an empty interval counts as finished.
uint16_t Progress(double start, double end, double now) {
  if (end <= start || now >= end) return 0xFFFF;
  double f = std::max(0.0, (now - start) / (end - start));
  return uint16_t(std::min(65535.0, f * 65536.0));
}

}  // namespace vdrive
