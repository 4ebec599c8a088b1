// RESERVE TRACK, CLOSE TRACK/SESSION, SEND DVD STRUCTURE.
#include "core/bytes.h"
#include "core/commands.h"
#include "core/longop.h"

namespace vdrive {

namespace {

constexpr double kCloseTrackSeconds = 2;
constexpr double kCloseSessionSeconds = 30;

// 0xFF and the number equal to TrackCount() both mean the open track. Other numbers are one-based
// indexes into d.tracks, and closing a track that is already closed succeeds without a change.
Sense CloseTrack(Disc& d, uint32_t number) {
  if (number == 0xFF || int(number) == d.TrackCount()) {
    d.CloseOpenTrack();  // an empty invisible track has nothing to close
    return sense::kNone;
  }
  if (number == 0 || number > d.tracks.size()) return sense::kInvalidFieldInCdb;
  Track& t = d.tracks[number - 1];
  if (t.state == TrackState::Reserved) {
    if (t.written == 0 && d.kind != Kind::DvdPlusR) return sense::kEmptyReservedTrack;
    // The track now counts as full: with 1600 blocks reserved and 1000 written, written becomes
    // 1600. The image itself is not touched.
    t.written = t.reserved;  // the drive pads the rest of the reservation
    t.state = TrackState::Closed;
  }
  return sense::kNone;
}

// Closes on sequential media; false for a function the medium does not have.
bool CloseSequential(Ctx& c, int function, uint32_t number, Sense& result) {
  Disc& d = c.disc();
  bool plusR = d.kind == Kind::DvdPlusR;
  // On a closed disc the supported functions succeed and change nothing. A refusal by CloseTrack
  // travels in result, while the return value only says whether the function exists.
  if (function == 1) {
    result = d.closed ? sense::kNone : CloseTrack(d, number);
  } else if (function == 2) {
    if (!d.closed) d.CloseSession(NextSessionAllowed(c.st));
  } else if (plusR && (function == 5 || function == 6)) {
    // Passing false rules out a further session, whereas function 2 on DVD+R leaves room for one.
    if (!d.closed) d.CloseSession(false);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool NextSessionAllowed(const DriveState& s) {
  if (s.disc.kind == Kind::DvdPlusR) return true;
  // The top two bits of byte 3 must both be set: 0xC0 >> 6 is 3.
  return (s.writeParams[3] >> 6) == 3;
}

Sense ReserveTrack(Ctx& c) {
  Disc& d = c.disc();
  if (c.cdb[1] & 0x01) return sense::kInvalidFieldInCdb;
  if (!d.Sequential()) return sense::kIncompatibleMedium;
  // A reservation takes its space from the start of the invisible track, so it must come before
  // data or a test write has gone there.
  if (d.closed || d.openWritten || d.testWritten) return sense::kOutOfSequence;
  if (d.Info().cd && d.tracks.size() >= kCdMaxTracks) return sense::kNoMoreTrackReservations;
  uint32_t size = Get32(&c.cdb[5]);
  // Rounded before the range check, so the rounded size has to fit: 1000 blocks become 1008.
  if (!d.Info().cd) size = AlignUp16(size);
  uint32_t start = d.InvisibleStart();
  if (size == 0 || uint64_t(start) + size > d.capacity) return sense::kInvalidAddress;
  // Comes after the checks, so a simulated reservation is refused for the same reasons as a real
  // one.
  if (TestWriteActive(c.st)) return sense::kNone;  // simulated in the invisible track
  d.tracks.push_back({start, 0, size, d.CurrentSession(), TrackState::Reserved});
  c.dirty = true;
  return sense::kNone;
}

Sense CloseTrackSession(Ctx& c) {
  DriveState& s = c.st;
  Disc& d = s.disc;
  bool immed = c.cdb[1] & 0x01;
  int function = c.cdb[2] & 0x07;
  uint32_t number = Get16(&c.cdb[4]);
  Sense result = sense::kNone;
  if (d.Sequential()) {
    if (TestWriteActive(s)) {  // a test write leaves the disc as it was
      if (d.testWritten) c.dirty = true;
      d.testWritten = 0;
      return sense::kNone;
    }
    if (!CloseSequential(c, function, number, result)) return sense::kInvalidFieldInCdb;
  } else if (d.kind == Kind::DvdPlusRw && (function == 0 || function == 2 || function == 3)) {
    // Status 2 is a background format still running; in other states the command leaves the format
    // fields alone.
    if (d.BackgroundFormatStatus(c.now) == 2) {
      if (function == 0)
        d.formatStopped = true;
      else
        d.formatEnd = c.now;  // stopping with a lead-out leaves a complete disc
    }
  } else if (d.kind == Kind::DvdRwRo && (function == 2 || function == 3)) {
    d.roIntermediate = false;
  } else {
    return sense::kInvalidFieldInCdb;
  }
  // A refused close returns before the drive is made busy.
  if (result.key) return result;
  double seconds = function == 1 ? kCloseTrackSeconds : kCloseSessionSeconds;
  // Closing starts when the buffer has drained, not at once, because the buffered data has to
  // reach the disc first.
  StartLongOperation(c, Busy::Close, BufferEmptyAt(s, c.now), seconds, immed);
  return sense::kNone;
}

Sense SendDvdStructure(Ctx& c) {
  Kind k = c.disc().kind;
  // The command is only checked: the structure the host sends is not stored.
  if (c.cdb[7] != 0x0F || (k != Kind::DvdR && k != Kind::DvdRwSeq))
    return sense::kInvalidFieldInCdb;
  if (Get16(&c.cdb[8]) > c.outLen) return sense::kParameterLengthError;
  return sense::kNone;
}

}  // namespace vdrive
