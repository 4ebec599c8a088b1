// GET EVENT STATUS NOTIFICATION, GET PERFORMANCE, READ DVD STRUCTURE.
#include <algorithm>
#include <utility>

#include "core/bytes.h"
#include "core/commands.h"
#include "core/timing.h"

namespace vdrive {

namespace {

constexpr uint8_t kMediaClass = 4;
constexpr Sense kIncompatibleFormat = MakeSense(0x05, 0x30, 0x02);  // cannot read: a CD

void Finish(Ctx& c, std::vector<uint8_t> a, uint32_t allocLen, size_t lengthBytes) {
  if (lengthBytes == 2)
    Put16(&a[0], uint32_t(a.size() - 2));
  else
    Put32(&a[0], uint32_t(a.size() - 4));
  c.Reply(std::move(a), allocLen);
}

// DVD book type of the physical format information.
uint8_t BookType(Kind k) {
  switch (k) {
    case Kind::DvdRam:
      return 0x1;
    case Kind::DvdR:
      return 0x2;
    case Kind::DvdRwSeq:
    case Kind::DvdRwRo:
      return 0x3;
    case Kind::DvdPlusRw:
      return 0x9;
    case Kind::DvdPlusR:
      return 0xA;
    default:
      return 0x0;
  }
}

}  // namespace

// Polled only; the media class tells whether a disc is in and the tray open. Medium changes
// reach the host as unit attentions, so no media event is ever pending.
Sense GetEventStatusNotification(Ctx& c) {
  if (!(c.cdb[1] & 0x01)) return sense::kInvalidFieldInCdb;  // asynchronous: not offered
  std::vector<uint8_t> a(4, 0);
  a[3] = 1 << kMediaClass;
  if (c.cdb[4] & (1 << kMediaClass)) {
    a[2] = kMediaClass;
    bool present = !c.st.trayOpen && c.disc().Present();
    a.insert(a.end(), {0x00, uint8_t((present ? 0x02 : 0) | (c.st.trayOpen ? 0x01 : 0)), 0, 0});
  } else {
    a[2] = 0x80;  // no event available
  }
  Finish(c, std::move(a), Get16(&c.cdb[7]), 2);
  return sense::kNone;
}

// Type 00h: the nominal read or write performance over the disc; type 03h: the write speeds.
Sense GetPerformance(Ctx& c) {
  const Disc& d = c.disc();
  uint8_t type = c.cdb[10];
  uint32_t maxDescriptors = Get16(&c.cdb[8]);
  bool write = c.cdb[1] & 0x04;
  uint32_t last = d.capacity ? d.capacity - 1 : 0;
  std::vector<uint8_t> a(8, 0);
  auto add = [&](uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    if ((a.size() - 8) / 16 >= maxDescriptors) return;
    size_t at = a.size();
    a.resize(at + 16, 0);
    Put32(&a[at], w0);
    Put32(&a[at + 4], w1);
    Put32(&a[at + 8], w2);
    Put32(&a[at + 12], w3);
  };
  if (type == 0x00) {
    if ((c.cdb[1] & 0x18) != 0x10) return sense::kInvalidFieldInCdb;  // tolerance 10% only
    a[4] = write ? 0x02 : 0x00;
    uint32_t speed = write ? CurrentWriteSpeed(c.st) : MaxReadSpeed(d);
    add(0, speed, last, speed);
  } else if (type == 0x03) {
    for (uint16_t speed : WriteSpeeds(d)) add(0, last, MaxReadSpeed(d), speed);  // CLV
  } else {
    return sense::kInvalidFieldInCdb;
  }
  uint32_t size = uint32_t(a.size());  // bounded by the number of descriptors asked for
  Finish(c, std::move(a), size, 4);
  return sense::kNone;
}

// Formats 00h (physical format), 01h (copyright) and FFh (the list); a CD has none of them.
Sense ReadDvdStructure(Ctx& c) {
  const Disc& d = c.disc();
  if (d.Info().cd) return kIncompatibleFormat;
  if (c.cdb[6] != 0 && c.cdb[7] != 0xFF) return sense::kInvalidFieldInCdb;  // one layer
  uint32_t allocLen = Get16(&c.cdb[8]);
  std::vector<uint8_t> a(4, 0);
  switch (c.cdb[7]) {
    case 0x00: {
      a.resize(4 + 2048, 0);
      a[4] = uint8_t(BookType(d.kind) << 4);
      a[5] = 0x0F;  // 120 mm, maximum rate not given
      bool rewritable = d.Info().erasable;
      a[6] = uint8_t(d.Info().pressed ? 0x01 : rewritable ? 0x04 : 0x02);
      a[7] = 0x10;  // 0.267 um/bit, 0.74 um/track
      Put32(&a[8], 0x030000);
      Put32(&a[12], 0x030000 + d.capacity - 1);
      break;
    }
    case 0x01:
      a.resize(8, 0);  // no copy protection, every region
      break;
    case 0xFF:
      // Each readable format with the length of its answer.
      for (auto [format, length] :
           {std::pair<uint8_t, uint16_t>{0x00, 2052}, {0x01, 8}, {0xFF, 16}})
        a.insert(a.end(), {format, 0x40, uint8_t(length >> 8), uint8_t(length)});
      break;
    default:
      return sense::kInvalidFieldInCdb;
  }
  Finish(c, std::move(a), allocLen, 2);
  return sense::kNone;
}

}  // namespace vdrive
