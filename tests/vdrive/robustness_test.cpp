// Whatever a CDB says, the drive stays inside the buffers it was given.
#include <random>

#include "vdrive_fixture.h"

namespace vdtest {
namespace {

// Sends 4160 random commands, 40 for each of 26 opcodes on four media, and checks that the drive
// writes only within the lengths it was told. Bytes of 0xA5 behind the data and sense buffers
// reveal an overrun. Whether a command succeeds does not matter.
class Robustness : public VdriveTest {};

TEST_F(Robustness, RandomCdbsNeverOverrunSmallBuffers) {
  const uint8_t opcodes[] = {0x00, 0x01, 0x03, 0x04, 0x12, 0x1B, 0x1E, 0x23, 0x25,
                             0x28, 0x2A, 0x35, 0x43, 0x46, 0x51, 0x52, 0x53, 0x54,
                             0x55, 0x5A, 0x5B, 0x5C, 0xA1, 0xB6, 0xBB, 0xBF};
  const char* kinds[] = {"cd-r", "dvd-rw-seq", "dvd+rw", "dvd-ram"};
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(4);
  for (const char* kind : kinds) {
    ASSERT_EQ(vdrive_insert_blank(0, kind), 0);
    for (uint8_t op : opcodes) {
      for (int round = 0; round < 40; ++round) {
        // The CDB may be shorter than its opcode needs, and the buffer may be empty.
        size_t cdbLen = 1 + rng() % 16, bufLen = rng() % 80;
        std::vector<uint8_t> cdb(cdbLen), buf(bufLen + 16, 0xA5);
        for (uint8_t& b : cdb) b = uint8_t(rng());
        cdb[0] = op;
        for (size_t i = 0; i < bufLen; ++i) buf[i] = uint8_t(rng());
        std::vector<uint8_t> sense(8, 0xA5);
        uint32_t moved = 0;
        int direction = int(rng() % 3);
        // Offers only 4 of the 8 sense bytes; the other four are the guard.
        int status = vdrive_execute(0, cdb.data(), cdb.size(), direction, buf.data(),
                                    uint32_t(bufLen), sense.data(), 4, &moved);
        // GOOD, CHECK CONDITION or BUSY.
        ASSERT_TRUE(status == 0 || status == 2 || status == 8) << int(op);
        EXPECT_LE(moved, bufLen);
        for (size_t i = bufLen; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << int(op);
        for (size_t i = 4; i < sense.size(); ++i) ASSERT_EQ(sense[i], 0xA5) << int(op);
      }
    }
    ASSERT_EQ(vdrive_fault_clear(0), 0);
    Cmd(0, {0x1E, 0, 0, 0, 0, 0});  // unlock, in case a random CDB locked the door
  }
}

}  // namespace
}  // namespace vdtest
