// BLANK and FORMAT UNIT.
#include <unistd.h>

#include "core/bytes.h"
#include "core/commands.h"
#include "core/longop.h"

namespace vdrive {

namespace {

// Durations in seconds. Blank and FormatUnit hand them to StartLongOperation as they are, except
// kDvdPlusRwBackground, which goes through Scaled because it becomes an absolute end time in
// formatEnd.
constexpr double kMinimalBlankSeconds = 90;
constexpr double kDvdPlusRwForeground = 40;  // de-icing before the disc is usable
constexpr double kDvdPlusRwBackground = 900;
constexpr double kQuickFormatSeconds = 120;
constexpr double kDvdRamFormatSeconds = 600;

// Seconds to pass over the whole medium at the current write speed.
double FullPass(const DriveState& s) {
  // The cast comes first so the product is floating point; the byte count of a DVD does not fit in
  // 32 bits.
  return double(s.disc.capacity) * kBlock / RecordingRate(s);
}

// Drops the recorded sectors; false when the image cannot be cut.
bool Wipe(Ctx& c) {
  // Reset before the cut, so it is zero even when ftruncate fails.
  c.disc().highWater = 0;
  return ftruncate(c.image, 0) == 0;
}

}  // namespace

Sense Blank(Ctx& c) {
  Disc& d = c.disc();
  bool immed = c.cdb[1] & 0x10;
  int type = c.cdb[1] & 0x07;
  if (d.kind != Kind::CdRw && d.kind != Kind::DvdRwSeq && d.kind != Kind::DvdRwRo)
    return sense::kCannotFormatIncompatible;
  // Type 0 blanks the whole disc and type 1 is the minimal blank. Other types are refused before
  // the disc is touched.
  if (type != 0 && type != 1) return sense::kInvalidFieldInCdb;
  bool dvd = d.kind != Kind::CdRw;
  d.Blank();
  // Write10 refuses a sequential DVD-RW in this state while the low four bits of writeParams[2]
  // are 0. A CD-RW never gets the flag.
  d.minimalBlank = dvd && type == 1;
  // Set before Wipe, so the changed disc state stays flagged even when the command ends in a write
  // error.
  c.dirty = true;
  if (!Wipe(c)) return sense::kWriteError;
  double seconds = type == 1 ? kMinimalBlankSeconds : FullPass(c.st);
  StartLongOperation(c, Busy::Blank, c.now, seconds, immed);
  return sense::kNone;
}

Sense FormatUnit(Ctx& c) {
  Disc& d = c.disc();
  if (!(c.cdb[1] & 0x10)) return sense::kInvalidFieldInCdb;  // no parameter list
  // A 4-byte header and one 8-byte descriptor make the 12 bytes; the header's own length field
  // must say 8.
  if (c.outLen < 12 || Get16(&c.out[2]) != 8) return sense::kParameterLengthError;
  bool immed = c.out[1] & 0x02;
  const uint8_t* desc = c.out + 4;
  // The format type is the upper six bits of this byte: 0x98 >> 2 gives 0x26.
  int type = desc[4] >> 2;
  double seconds = 0;
  switch (d.kind) {
    case Kind::DvdPlusRw: {
      if (type != 0x26) return sense::kInvalidFieldInParameters;
      // A restart resumes a format that CLOSE TRACK/SESSION function 0 stopped. It keeps the
      // recorded data and the old formatStart and formatEnd, and takes 1 second instead of the
      // foreground time.
      bool restart = (desc[7] & 0x01) && d.formatted && d.formatStopped;
      if (!restart) {
        if (!Wipe(c)) return sense::kWriteError;
        d.formatted = true;
        d.formatStart = c.now;
        d.formatEnd = c.now + Scaled(c.st, kDvdPlusRwBackground);
      }
      d.formatStopped = false;
      seconds = restart ? 1 : kDvdPlusRwForeground;
      break;
    }
    case Kind::DvdRwSeq:
    case Kind::DvdRwRo:
      if (type == 0x00 || type == 0x10 || type == 0x15) {
        if (!Wipe(c)) return sense::kWriteError;
        // Replaces the whole disc state, so roIntermediate must be set afterwards.
        d = NewDisc(Kind::DvdRwRo);
        d.roIntermediate = type == 0x15;
        seconds = type == 0x15 ? kQuickFormatSeconds : FullPass(c.st);
      } else if (type == 0x13 && d.kind == Kind::DvdRwRo) {
        // Type 0x13 wipes nothing: the disc stays as recorded and only becomes intermediate again,
        // until CLOSE SESSION clears the flag.
        d.roIntermediate = true;
        seconds = kQuickFormatSeconds;
      } else {
        return sense::kInvalidFieldInParameters;
      }
      break;
    case Kind::DvdRam:
      if (type != 0x00 && type != 0x01) return sense::kInvalidFieldInParameters;
      if (!Wipe(c)) return sense::kWriteError;
      seconds = kDvdRamFormatSeconds;
      break;
    default:
      return sense::kCannotFormatIncompatible;
  }
  StartLongOperation(c, Busy::Format, c.now, seconds, immed);
  return sense::kNone;
}

}  // namespace vdrive
