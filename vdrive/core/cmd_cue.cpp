// SEND CUE SHEET: session at once on CD, for data tracks of 2048-byte blocks.
#include <map>
#include <optional>

#include "core/bytes.h"
#include "core/commands.h"

namespace vdrive {

namespace {

constexpr uint8_t kLeadOut = 0xAA;
constexpr uint8_t kMode1Data = 0x10;  // CD-ROM mode 1, the host sends the 2048 user bytes

int FromBcd(uint8_t v) {
  return (v >> 4) * 10 + (v & 0x0F);
}

// Absolute time of an entry (binary M, S, F) as an LBA.
int64_t EntryLba(const uint8_t* e) {
  return int64_t(e[5]) * 4500 + e[6] * 75 + e[7] - 150;
}

struct Indexes {
  std::optional<int64_t> pregap;  // index 00
  std::optional<int64_t> start;   // index 01
};

}  // namespace

Sense SendCueSheet(Ctx& c) {
  DriveState& s = c.st;
  Disc& d = s.disc;
  uint32_t length = Get24(&c.cdb[6]);
  if (length == 0 || length % 8 || length > c.outLen) return sense::kParameterLengthError;
  if (!d.Info().cd || !d.Sequential()) return sense::kIncompatibleMedium;
  if ((s.writeParams[2] & 0x0F) != 2) return sense::kOutOfSequence;  // not session at once
  if (d.closed || !d.CurrentSessionEmpty() || d.cue.Active()) return sense::kOutOfSequence;

  std::map<int, Indexes> found;
  int64_t leadOut = -1;
  for (uint32_t at = 0; at < length; at += 8) {
    const uint8_t* e = c.out + at;
    if ((e[0] & 0x0F) != 1 || e[1] == 0) continue;  // catalogue, ISRC and lead-in entries
    if (e[1] == kLeadOut) {
      leadOut = EntryLba(e);
      continue;
    }
    int tno = FromBcd(e[1]), index = FromBcd(e[2]);
    // Only data tracks of 2048-byte blocks are modelled; audio and raw forms are refused.
    if (tno < 1 || tno > 99 || !(e[0] & 0x40) || e[3] != kMode1Data)
      return sense::kInvalidFieldInParameters;
    if (index == 0) found[tno].pregap = EntryLba(e);
    if (index == 1) found[tno].start = EntryLba(e);
  }

  // Tracks numbered on from the disc's, the first at the session's first address, each after
  // the one before, all before the lead-out and on the disc.
  CueSheet cue;
  int number = int(d.tracks.size()) + 1;
  int64_t from = d.InvisibleStart();
  for (const auto& [tno, ix] : found) {
    if (!ix.start) return sense::kInvalidFieldInParameters;
    int64_t start = *ix.start, pregap = ix.pregap ? start - *ix.pregap : 0;
    bool first = cue.tracks.empty();
    if (tno != number++ || start < 0 || pregap < 0 || (first && start != from) ||
        (!first && start - pregap <= from))
      return sense::kInvalidFieldInParameters;
    cue.tracks.push_back({uint32_t(start), uint32_t(pregap)});
    from = start;
  }
  if (cue.tracks.empty() || leadOut <= from || leadOut > int64_t(d.capacity))
    return sense::kInvalidFieldInParameters;
  cue.leadOut = uint32_t(leadOut);
  if (TestWriteActive(s)) return sense::kNone;  // a simulation lays nothing out
  d.cue = std::move(cue);
  c.dirty = true;
  return sense::kNone;
}

}  // namespace vdrive
