// WRITE (10), SYNCHRONIZE CACHE, READ BUFFER CAPACITY, SET CD SPEED, SET STREAMING, SEND OPC.
#include <algorithm>

#include "core/bytes.h"
#include "core/commands.h"
#include "core/store.h"
#include "core/timing.h"

namespace vdrive {

namespace {

constexpr Sense kEndOfUserArea = MakeSense(0x05, 0x63, 0x00);

// Finds where a sequential write lands; the refusal when it may not. A test write goes on
// testWritten blocks past what the track holds. *dropped: the blocks of a cue sheet's first
// pregap, which the host sends and the disc does not keep.
Sense PlaceSequential(Disc& d, uint32_t lba, uint32_t count, bool test, uint32_t** grow,
                      uint32_t* dropped) {
  if (d.closed) return sense::kInvalidAddressForWrite;
  uint32_t ahead = test ? d.testWritten : 0;
  for (Track& t : d.tracks) {
    if (t.state != TrackState::Reserved || lba != t.start + t.written + ahead) continue;
    if (t.written + ahead + uint64_t(count) > t.reserved) return kEndOfUserArea;
    *grow = &t.written;
    return sense::kNone;
  }
  if (lba != d.InvisibleNwa() + ahead) return sense::kInvalidAddressForWrite;
  uint32_t start = d.InvisibleStart();
  if (d.cue.Active() && d.openWritten == 0 && !test)
    *dropped = std::min(count, start - lba);  // modulo 2^32: the pregap may start below 0
  uint32_t limit = d.cue.Active() ? d.cue.leadOut : d.capacity;
  if (*dropped < count && uint64_t(lba + *dropped) + (count - *dropped) > limit)
    return sense::kInvalidAddress;
  // The first block of a new track: a CD's table of contents has room for 99.
  if (d.Info().cd && d.openWritten == 0 && d.tracks.size() >= kCdMaxTracks)
    return sense::kProgramMemoryAreaFull;
  *grow = &d.openWritten;
  return sense::kNone;
}

// The sector as a bad medium gives it back: every byte changed, the write still reported good.
void CorruptBlock(int image, uint32_t lba) {
  uint8_t block[kBlock];
  if (!ReadBlocks(image, lba, 1, block)) return;
  for (uint8_t& byte : block) byte ^= 0xFF;
  WriteBlocks(image, lba, 1, block);
}

Sense PlaceOverwrite(const Disc& d, uint32_t lba, uint32_t count) {
  if (d.kind == Kind::DvdPlusRw && !d.formatted) return sense::kMediumNotFormatted;
  if (d.kind == Kind::DvdRwRo && lba % 16) return sense::kOutOfSequence;
  if (uint64_t(lba) + count > d.capacity) return sense::kInvalidAddress;
  return sense::kNone;
}

// Disc at once on DVD-R and DVD-RW: once the reserved tracks are written up to their last ECC
// block and flushed, the drive pads them and closes the session.
bool FinishDiscAtOnce(DriveState& s) {
  Disc& d = s.disc;
  if (d.Info().cd || !d.Sequential() || d.kind == Kind::DvdPlusR || d.closed ||
      (s.writeParams[2] & 0x0F) != 2 || TestWriteActive(s))
    return false;
  bool any = false;
  for (const Track& t : d.tracks) {
    if (t.state != TrackState::Reserved || t.session != d.CurrentSession()) continue;
    if (t.written == 0 || AlignUp16(t.written) < t.reserved) return false;
    any = true;
  }
  if (any) d.CloseSession(NextSessionAllowed(s));
  return any;
}

}  // namespace

Sense Write10(Ctx& c) {
  DriveState& s = c.st;
  Disc& d = s.disc;
  uint32_t lba = Get32(&c.cdb[2]), count = Get16(&c.cdb[7]);
  if (count == 0) return sense::kNone;
  if (uint64_t(count) * kBlock > c.outLen) return sense::kInvalidFieldInCdb;
  if (d.Info().pressed) return sense::kCannotWriteIncompatible;
  if (d.kind == Kind::DvdRwSeq && d.minimalBlank && (s.writeParams[2] & 0x0F) == 0)
    return sense::kIllegalModeForTrack;
  if (d.Info().cd) {
    // Raw blocks are not modelled, and session at once needs its cue sheet first.
    int type = s.writeParams[2] & 0x0F;
    if (type == 3) return sense::kIllegalModeForTrack;
    if (type == 2 && !d.cue.Active()) return sense::kOutOfSequence;
  }
  bool test = TestWriteActive(s);
  uint32_t* grow = nullptr;
  uint32_t dropped = 0;
  Sense placed = d.Sequential() ? PlaceSequential(d, lba, count, test, &grow, &dropped)
                                : PlaceOverwrite(d, lba, count);
  if (placed.key) return placed;
  int64_t bad = s.faults.mediumErrorLba;
  if (bad >= int64_t(lba) && bad < int64_t(lba) + count) {
    Sense e = sense::kWriteError;
    e.valid = true;
    e.info = uint32_t(bad);
    return e;
  }
  if (s.timeScale > 0) {
    double bytes = double(count) * kBlock;
    double fill = BufferFill(s, c.now);
    double at = c.now;
    if (fill + bytes > kBufferBytes) {
      if (s.bufferFull == BufferFullStyle::Busy) return sense::kLongWriteInProgress;
      // The drive holds the command until the drain has made room; the data goes in then.
      fill = std::max(0.0, kBufferBytes - bytes);
      at = BufferDrainedTo(s, c.now, fill);
      c.waitUntil = at;
    }
    s.bufferFill = fill + bytes;
    s.bufferTime = at;
    c.progress = true;
  }
  if (test) {
    // Nothing reaches the medium; only the simulated position moves.
    d.testWritten += count;
    c.dirty = true;
    return sense::kNone;
  }
  if (dropped) {
    d.cue.pregapWritten += dropped;
    c.dirty = true;
  }
  lba += dropped;
  count -= dropped;
  if (count == 0) return sense::kNone;
  if (!WriteBlocks(c.image, lba, count, c.out + size_t(dropped) * kBlock))
    return sense::kWriteError;
  if (int64_t bad = s.faults.corruptLba; bad >= int64_t(lba) && bad < int64_t(lba) + count)
    CorruptBlock(c.image, uint32_t(bad));
  if (grow) *grow += count;
  d.highWater = std::max(d.highWater, lba + count);
  c.progress = true;
  return sense::kNone;
}

Sense SynchronizeCache(Ctx& c) {
  DriveState& s = c.st;
  if (s.disc.testWritten) {
    s.disc.testWritten = 0;  // the simulated track ends with the flush
    c.dirty = true;
  }
  double emptyAt = BufferEmptyAt(s, c.now);
  if (emptyAt > c.now) {
    if (c.cdb[1] & 0x02) {
      s.busy = Busy::Flush;
      s.busyStart = c.now;
      s.busyEnd = emptyAt;
      c.dirty = true;
    } else {
      c.waitUntil = emptyAt;
    }
  }
  // Session at once ends with the flush of its last block: lead-in, lead-out, closed session.
  if (s.disc.CueSheetFilled()) {
    s.disc.CloseSession(NextSessionAllowed(s));
    c.dirty = true;
  }
  if (FinishDiscAtOnce(s)) c.dirty = true;
  // A TAO track on CD ends with the flush.
  if (s.disc.Info().cd && (s.writeParams[2] & 0x0F) == 1 && !TestWriteActive(s) &&
      s.disc.CloseOpenTrack())
    c.dirty = true;
  return sense::kNone;
}

Sense ReadBufferCapacity(Ctx& c) {
  bool blocks = c.cdb[1] & 0x01;
  // A write larger than the whole buffer can leave more than it holds.
  uint32_t free = kBufferBytes - uint32_t(std::min<double>(kBufferBytes, BufferFill(c.st, c.now)));
  std::vector<uint8_t> a(12, 0);
  Put16(&a[0], 10);
  if (blocks) {
    a[3] = 0x01;
    Put32(&a[8], free / kBlock);
  } else {
    Put32(&a[4], kBufferBytes);
    Put32(&a[8], free);
  }
  c.Reply(std::move(a), Get16(&c.cdb[7]));
  return sense::kNone;
}

Sense SetCdSpeed(Ctx& c) {
  c.st.readSpeedRequest = Get16(&c.cdb[2]);
  c.st.writeSpeedRequest = SnapWriteSpeed(c.disc(), Get16(&c.cdb[4]));
  c.dirty = true;
  return sense::kNone;
}

Sense SetStreaming(Ctx& c) {
  uint32_t length = Get16(&c.cdb[9]);
  if (c.cdb[8] != 0) return sense::kInvalidFieldInCdb;
  if (length < 28 || length > c.outLen) return sense::kParameterLengthError;
  const uint8_t* p = c.out;
  uint32_t readSize = Get32(&p[12]), readTime = Get32(&p[16]);
  uint32_t writeSize = Get32(&p[20]), writeTime = Get32(&p[24]);
  if (readTime)
    c.st.readSpeedRequest = uint32_t(std::min<uint64_t>(0xFFFF, readSize * 1000ull / readTime));
  if (writeTime)
    c.st.writeSpeedRequest = SnapWriteSpeed(
        c.disc(), uint32_t(std::min<uint64_t>(0xFFFF, writeSize * 1000ull / writeTime)));
  c.dirty = true;
  return sense::kNone;
}

Sense SendOpcInformation(Ctx&) {
  return sense::kNone;
}

}  // namespace vdrive
