// READ FORMAT CAPACITIES, READ CAPACITY, READ (10).
#include <algorithm>

#include "core/bytes.h"
#include "core/commands.h"
#include "core/store.h"

namespace vdrive {

namespace {

// Appends one 8-byte descriptor: a 4-byte block count, the type byte and a 3-byte parameter. The
// position is kept as an index because resize may move the storage.
void PutDescriptor(std::vector<uint8_t>& a, uint32_t blocks, uint8_t typeByte, uint32_t param) {
  size_t at = a.size();
  a.resize(at + 8);
  Put32(&a[at], blocks);
  a[at + 4] = typeByte;
  Put24(&a[at + 5], param);
}

// Blocks a reader may read: the last LBA + 1.
uint32_t ReadableEnd(const Disc& d) {
  // Data in a session that is not yet complete does not count here.
  if (d.Sequential()) return d.LastCompleteLeadOut();
  if (d.kind == Kind::DvdPlusRw && !d.formatted) return 0;
  return d.capacity;
}

}  // namespace

Sense ReadFormatCapacities(Ctx& c) {
  const Disc& d = c.disc();
  std::vector<uint8_t> a(4, 0);
  if (c.st.trayOpen || !d.Present()) {
    // A missing disc or open tray still gets an answer here, with an all-ones block count.
    PutDescriptor(a, 0xFFFFFFFF, 0x03, kBlock);
  } else {
    switch (d.kind) {
      case Kind::DvdPlusRw:
        PutDescriptor(a, d.capacity, d.formatted ? 0x02 : 0x01, kBlock);
        // The format type sits in the upper six bits, where FormatUnit reads it back with >> 2;
        // 0x26 is sent as 0x98.
        PutDescriptor(a, d.capacity, 0x26 << 2, 0);
        break;
      case Kind::DvdRwSeq:
      case Kind::DvdRwRo: {
        // Blank: maximum size; restricted overwrite: formatted, or intermediate after a
        // quick format until CLOSE SESSION.
        uint8_t current = d.kind == Kind::DvdRwSeq ? 0x01 : d.roIntermediate ? 0x03 : 0x02;
        PutDescriptor(a, d.capacity, current, kBlock);
        PutDescriptor(a, d.capacity, 0x00, kBlock);
        PutDescriptor(a, d.capacity, 0x10 << 2, 16);
        PutDescriptor(a, d.capacity, 0x15 << 2, 16);
        break;
      }
      case Kind::DvdRam:
        PutDescriptor(a, d.capacity, 0x02, kBlock);
        PutDescriptor(a, d.capacity, 0x00, kBlock);
        break;
      default:
        PutDescriptor(a, d.capacity, d.Info().pressed ? 0x02 : 0x01, kBlock);
    }
  }
  // Length of the descriptors without the 4-byte header: four descriptors give 36 - 4 = 32.
  a[3] = uint8_t(a.size() - 4);
  c.Reply(std::move(a), Get16(&c.cdb[7]));
  return sense::kNone;
}

Sense ReadCapacity(Ctx& c) {
  uint32_t end = ReadableEnd(c.disc());
  std::vector<uint8_t> a(8, 0);
  // The answer is the last address, not the count: an end of 1000 gives 999. An end of 0 would
  // wrap to 0xFFFFFFFF, so it is sent as 0, the same as for a single block.
  Put32(&a[0], end ? end - 1 : 0);
  Put32(&a[4], kBlock);
  c.Reply(std::move(a), 8);
  return sense::kNone;
}

Sense Read10(Ctx& c) {
  uint32_t lba = Get32(&c.cdb[2]), count = Get16(&c.cdb[7]);
  const Disc& d = c.disc();
  // Reading nothing succeeds before the format and address checks.
  if (count == 0) return sense::kNone;
  if (d.kind == Kind::DvdPlusRw && !d.formatted) return sense::kMediumNotFormatted;
  if (!d.Readable(lba, count)) return sense::kInvalidAddress;
  // A negative address means no fault is set. The sums are 64-bit so the end of the range cannot
  // wrap. With lba 100 and count 10, a fault at 105 refuses the whole command and info carries
  // 105; if both faults lie in the range, mediumErrorLba is the one reported.
  for (int64_t bad : {c.st.faults.mediumErrorLba, c.st.faults.readErrorLba}) {
    if (bad >= 0 && bad >= int64_t(lba) && bad < int64_t(lba) + count) {
      Sense s = sense::kUnrecoveredReadError;
      s.valid = true;
      s.info = uint32_t(bad);
      return s;
    }
  }
  // Shortened only after the address and fault checks, which therefore cover all the blocks asked
  // for. The division drops a partial block, and a result of 0 skips the read.
  count = std::min(count, c.inLen / kBlock);  // never past the host's buffer
  if (count && !ReadBlocks(c.image, lba, count, c.in)) return sense::kUnrecoveredReadError;
  c.placed = count * kBlock;
  return sense::kNone;
}

}  // namespace vdrive
