/*
 * Moves the few values a write changes between the drive state and a fixed-size record, so they
 * can be kept apart from the full metadata. Capture fills the record and Apply puts it back, but
 * only onto the state with the same stamp and number of tracks.
 */
#include "core/live.h"

#include <cmath>

namespace vdrive {

namespace {
constexpr uint32_t kMagic = 0x4C565256;  // "VRVL"
}  // namespace

bool Capture(const DriveState& s, LiveRecord& out) {
  const Disc& d = s.disc;
  // The record has a fixed number of track slots; out is left untouched when they do not suffice.
  if (d.tracks.size() > kLiveTracks) return false;
  out = LiveRecord{};
  out.magic = kMagic;
  out.stamp = s.stamp;
  out.bufferFill = s.bufferFill;
  out.bufferTime = s.bufferTime;
  out.openWritten = d.openWritten;
  out.highWater = d.highWater;
  out.trackCount = uint32_t(d.tracks.size());
  for (size_t i = 0; i < d.tracks.size(); ++i) out.written[i] = d.tracks[i].written;
  return true;
}

bool Apply(const LiveRecord& r, DriveState& s) {
  Disc& d = s.disc;
  if (r.replacing || r.magic != kMagic || r.stamp.id != s.stamp.id ||
      r.stamp.serial != s.stamp.serial || r.trackCount != d.tracks.size())
    return false;
  // A record that does not fit the medium is not applied: the metadata's state stands.
  if (!std::isfinite(r.bufferFill) || !std::isfinite(r.bufferTime) || r.bufferFill < 0 ||
      r.highWater > d.capacity || r.openWritten > d.capacity)
    return false;
  for (size_t i = 0; i < d.tracks.size(); ++i) {
    const Track& t = d.tracks[i];
    if (uint64_t(t.start) + r.written[i] > d.capacity || (t.reserved && r.written[i] > t.reserved))
      return false;
  }
  // Assignments start only after every check has passed, so a rejected record changes nothing.
  s.bufferFill = r.bufferFill;
  s.bufferTime = r.bufferTime;
  d.openWritten = r.openWritten;
  d.highWater = r.highWater;
  for (size_t i = 0; i < d.tracks.size(); ++i) d.tracks[i].written = r.written[i];
  return true;
}

}  // namespace vdrive
