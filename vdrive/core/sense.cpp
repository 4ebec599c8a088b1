#include "core/sense.h"

#include "core/bytes.h"

namespace vdrive {

SenseBytes EncodeSense(const Sense& s) {
  SenseBytes b{};
  // VALID only with an LBA: the engine reads F0h as "not ready" while polling.
  b[0] = s.valid ? 0xF0 : 0x70;
  b[2] = s.key & 0x0F;
  Put32(&b[3], s.info);
  b[7] = 0x0A;
  b[12] = s.asc;
  b[13] = s.ascq;
  if (s.progressValid) {
    b[15] = 0x80;
    Put16(&b[16], s.progress);
  }
  return b;
}

}  // namespace vdrive
