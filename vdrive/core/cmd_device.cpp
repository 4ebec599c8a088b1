// TEST UNIT READY, REZERO UNIT, REQUEST SENSE, INQUIRY, START STOP UNIT, PREVENT/ALLOW.
#include <algorithm>

#include "core/bytes.h"
#include "core/commands.h"
#include "core/timing.h"

namespace vdrive {

namespace {

// DVD+RW background format: the drive is usable but still reports it.
std::optional<Sense> BackgroundFormat(const DriveState& s, double now) {
  if (s.disc.BackgroundFormatStatus(now) != 2) return std::nullopt;
  Sense b = MakeSense(0x00, 0x04, 0x04);
  b.progressValid = true;
  b.progress = Progress(s.disc.formatStart, s.disc.formatEnd, now);
  return b;
}

}  // namespace

Sense TestUnitReady(Ctx& c) {
  if (auto nr = NotReady(c.st, c.now)) return *nr;
  return sense::kNone;
}

Sense RezeroUnit(Ctx&) {
  return sense::kNone;
}

// The drive's present condition: a pending medium change, why it is not ready, or the
// progress of a background format.
Sense RequestSense(Ctx& c) {
  Sense s;
  if (c.host.seenGeneration != c.st.generation) {
    c.host.seenGeneration = c.st.generation;
    s = sense::kMediumChanged;
  } else if (auto nr = NotReady(c.st, c.now)) {
    s = *nr;
  } else if (auto bg = BackgroundFormat(c.st, c.now)) {
    s = *bg;
  }
  SenseBytes b = EncodeSense(s);
  c.Reply({b.begin(), b.end()}, c.cdb[4]);
  return sense::kNone;
}

Sense Inquiry(Ctx& c) {
  if (c.cdb[1] & 0x01) return sense::kInvalidFieldInCdb;  // no vital product data pages
  std::vector<uint8_t> a(96, 0);
  a[0] = 0x05;
  a[1] = 0x80;
  a[3] = 0x02;
  a[4] = uint8_t(a.size() - 5);
  PutPadded(&a[8], c.st.vendor, 8);
  PutPadded(&a[16], c.st.product, 16);
  PutPadded(&a[32], c.st.revision, 4);
  c.Reply(std::move(a), Get16(&c.cdb[3]));
  return sense::kNone;
}

Sense StartStopUnit(Ctx& c) {
  bool loej = c.cdb[4] & 0x02, start = c.cdb[4] & 0x01;
  if (!loej) return sense::kNone;
  if (start) {
    if (c.st.trayOpen) {
      c.st.trayOpen = false;
      ++c.st.generation;
      c.dirty = true;
    }
    return sense::kNone;
  }
  if (c.st.locked)
    return c.st.disc.Present() ? sense::kRemovalPrevented : sense::kRemovalPreventedNoMedium;
  // The medium change is reported when the tray closes again.
  c.st.trayOpen = true;
  c.dirty = true;
  return sense::kNone;
}

Sense PreventAllow(Ctx& c) {
  c.st.locked = c.cdb[4] & 0x01;
  c.dirty = true;
  return sense::kNone;
}

}  // namespace vdrive
