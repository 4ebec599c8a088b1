// Device-level commands: identity, readiness, the tray and its lock, capabilities and speeds.
#include "vdrive_fixture.h"

namespace vdtest {
namespace {

// Adds nothing to the fixture. The tests send raw CDBs and compare sense or reply bytes at fixed
// offsets. TrayAndLock and SetCdSpeedSnapsDownToTheTable insert nothing, so they rely on the
// medium drive 0 starts with.
class Device : public VdriveTest {};

// INQUIRY holds vendor, product and revision in fields of 8, 16 and 4 bytes from byte 8 on.
// "PIONEER" gets one space to fill 8, the 15-character product gets one to fill 16, and the 28
// bytes end at 36.
TEST_F(Device, IdentityIsSettableAndPadded) {
  ASSERT_EQ(vdrive_set_identity(0, "PIONEER", "DVD-RW  DVR-104", "1.22"), 0);
  Answer inq = Cmd(0, {0x12, 0, 0, 0, 0x80, 0}, 0x80);
  // 128 bytes were allowed but the drive has only 96 to give; the 36-byte request below is cut to
  // its allocation length instead.
  ASSERT_EQ(inq.data.size(), 96u);
  EXPECT_EQ(std::string(inq.data.begin() + 8, inq.data.begin() + 36),
            "PIONEER DVD-RW  DVR-104 1.22");
  EXPECT_EQ(Cmd(0, {0x12, 0, 0, 0, 36, 0}, 36).data.size(), 36u);
  EXPECT_EQ(vdrive_set_identity(0, "TWO\nLINES", "X", "1"), -1);
  EXPECT_EQ(vdrive_set_identity(0, nullptr, "X", "1"), -1);
  // Neither the accepted identity nor the two refused ones may leave a unit attention behind.
  EXPECT_TRUE(Tur(0).Good());
}

// A page 05h list with one byte changed.
std::vector<uint8_t> WriteParamsWith(size_t at, uint8_t value) {
  // The list is an 8-byte mode header followed by the page, so index 8 is the page code and index
  // 9 the page length. Value 85h at 8 is page 05h with the PS bit; 40h at 9 claims 64 bytes, and 8
  // + 2 + 64 = 74 overruns the 60 sent.
  std::vector<uint8_t> list = WriteParamsList(1, 0);
  list.at(at) = value;
  return list;
}

// Each row brings drive 0 into a state, sends one command that must fail, and checks the status,
// the sense returned with it and what REQUEST SENSE says afterwards. The lock and the faults are
// undone at the end of a row, because all rows share the drive.
TEST_F(Device, RefusalsCarryRealSense) {
  const std::vector<uint8_t> modeSelect{0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0};
  struct Row {
    const char* what;
    const char* kind;  // loaded first; nullptr leaves the tray empty
    std::vector<uint8_t> cdb;
    // Sense key, ASC and ASCQ as packed by Sk(), comparable with Answer::Code().
    uint32_t code;
    std::vector<uint8_t> param = {};  // parameter list sent with the command
    bool locked = false;              // PREVENT first
    int64_t badLba = -1;              // injected medium error
  } rows[] = {
      {"unknown opcode", "cd-r", {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Sk(5, 0x20, 0)},
      {"short CDB", "cd-r", {0x28, 0, 0, 0}, Sk(5, 0x24, 0)},
      {"saved mode values", "cd-r", {0x5A, 0, 0xC5, 0, 0, 0, 0, 0, 60, 0}, Sk(5, 0x39, 0)},
      {"absent mode page 30h", "cd-r", {0x5A, 0, 0x30, 0, 0, 0, 0, 0, 60, 0}, Sk(5, 0x24, 0)},
      {"track past the end", "cd-r", {0x52, 1, 0, 0, 0, 9, 0, 0, 36, 0}, Sk(5, 0x24, 0)},
      {"blank of a write-once disc",
       "cd-r",
       {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       Sk(5, 0x30, 6)},
      {"read beyond the recorded area",
       "cd-r",
       {0x28, 0, 0, 0, 0x10, 0, 0, 0, 1, 0},
       Sk(5, 0x21, 0)},
      {.what = "unreadable sector",
       .kind = "dvd-ram",
       .cdb = {0x28, 0, 0, 0, 0, 4, 0, 0, 2, 0},
       .code = Sk(3, 0x11, 0),
       .badLba = 5},
      {.what = "eject while locked, no medium",
       .kind = nullptr,
       .cdb = {0x1B, 0, 0, 0, 0x02, 0},
       .code = Sk(2, 0x53, 2),
       .locked = true},
      {"reserve on overwritable media",
       "dvd+rw",
       {0x53, 0, 0, 0, 0, 0, 0, 0x10, 0, 0},
       Sk(5, 0x30, 0)},
      {"mode page with PS set", "cd-r", modeSelect, Sk(5, 0x26, 0), WriteParamsWith(8, 0x85)},
      {"mode page past the list", "cd-r", modeSelect, Sk(5, 0x1A, 0), WriteParamsWith(9, 0x40)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.kind) {
      Insert(0, r.kind);
    } else {
      ASSERT_EQ(vdrive_eject(0), 0);
      // Taking the disc out leaves a unit attention pending. It is consumed here, or the row's
      // command would report it in place of its own refusal.
      ASSERT_EQ(Tur(0).Code(), Sk(6, 0x28, 0));
    }
    // Locking comes after the tray is emptied, since vdrive_eject fails while the door is locked.
    if (r.locked) {
      ASSERT_TRUE(Cmd(0, {0x1E, 0, 0, 0, 1, 0}).Good());
    }
    // The row reads two blocks from LBA 4 and the fault sits on 5, so INFORMATION has to name the
    // failing block and not the start of the request.
    if (r.badLba >= 0) {
      ASSERT_EQ(vdrive_fault_medium_error(0, uint32_t(r.badLba)), 0);
    }
    // Rows with a parameter list send data out; the others offer room for 64 bytes in.
    Answer a = r.param.empty() ? Cmd(0, r.cdb, 64) : Out(0, r.cdb, r.param);
    EXPECT_EQ(a.status, 2);
    EXPECT_EQ(a.Code(), r.code);
    EXPECT_EQ(a.sense[0], r.badLba >= 0 ? 0xF0 : 0x70);  // VALID: INFORMATION holds the LBA
    if (r.badLba >= 0) {
      EXPECT_EQ(SenseInfo(a.sense), uint32_t(r.badLba));
    }
    // Additional sense length: 10 bytes follow the first 8, which makes 18 in all.
    EXPECT_EQ(a.sense[7], 0x0A);
    // The sense went back with the refusal; REQUEST SENSE tells the present condition.
    Answer rs = RequestSense(0);
    ASSERT_TRUE(rs.Good());
    EXPECT_EQ(SenseCode(rs.data), r.kind ? 0u : Sk(2, 0x3A, 1));
    // Without the unlock the next row could not change the medium.
    ASSERT_TRUE(Cmd(0, {0x1E, 0, 0, 0, 0, 0}).Good());
    ASSERT_EQ(vdrive_fault_clear(0), 0);
  }
}

TEST_F(Device, TrayAndLock) {
  // Bit 1 of byte 4 moves the tray and bit 0 gives the direction: 02h ejects, 03h loads.
  auto startStop = [&](uint8_t b4) { return Cmd(0, {0x1B, 0, 0, 0, b4, 0}); };
  auto prevent = [&](uint8_t b4) { return Cmd(0, {0x1E, 0, 0, 0, b4, 0}); };
  ASSERT_TRUE(prevent(1).Good());
  // The key depends on the medium: illegal request (5) with a disc inside, not ready (2) for the
  // same eject from an empty drive, as the table above has it.
  EXPECT_EQ(startStop(0x02).Code(), Sk(5, 0x53, 2));
  EXPECT_EQ(vdrive_eject(0), -1);  // the door is locked
  Answer caps = Cmd(0, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
  EXPECT_EQ(caps.data[8 + 6] & 0x02, 0x02);
  ASSERT_TRUE(prevent(0).Good());
  ASSERT_TRUE(startStop(0x02).Good());
  // ASCQ 2 means the tray is open; after vdrive_eject below it is 1, no medium behind a closed
  // tray.
  EXPECT_EQ(Tur(0).Code(), Sk(2, 0x3A, 2));
  ASSERT_TRUE(startStop(0x03).Good());
  // A load is announced once as a unit attention, and the next command finds the drive ready.
  EXPECT_EQ(Tur(0).Code(), Sk(6, 0x28, 0));
  EXPECT_TRUE(Tur(0).Good());
  ASSERT_EQ(vdrive_eject(0), 0);
  EXPECT_EQ(Tur(0).Code(), Sk(6, 0x28, 0));
  EXPECT_EQ(Tur(0).Code(), Sk(2, 0x3A, 1));
  EXPECT_EQ(SenseCode(RequestSense(0).data), Sk(2, 0x3A, 1));
  EXPECT_EQ(Cmd(0, {0x51, 0, 0, 0, 0, 0, 0, 0, 0x38, 0}, 0x38).Code(), Sk(2, 0x3A, 1));
  // INQUIRY has to work without a medium.
  EXPECT_TRUE(Cmd(0, {0x12, 0, 0, 0, 36, 0}, 36).Good());
}

TEST_F(Device, CapabilitiesPageFollowsTheMedium) {
  struct Row {
    const char* kind;
    uint16_t maxRead, maxWrite, descriptors;
  } rows[] = {{"cd-rw", 8467, 8467, 7}, {"dvd+rw", 22160, 22160, 6}};
  for (const Row& r : rows) {
    Insert(0, r.kind);
    Answer a = Cmd(0, {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
    ASSERT_TRUE(a.Good());
    EXPECT_EQ(a.U16(6), 0);  // no block descriptors: the page starts at byte 8
    EXPECT_EQ(a.data[8], 0x2A);
    // The page length leaves out its own two header bytes: 30 fixed bytes plus 4 for each speed
    // descriptor, so 7 descriptors give 58. The whole reply is then 8 + 2 + 58 = 68 bytes, and the
    // mode data length checked next is 66.
    EXPECT_EQ(a.data[9], 30 + 4 * r.descriptors);
    EXPECT_EQ(a.U16(0), a.data.size() - 2);
    EXPECT_EQ(a.U16(8 + 8), r.maxRead);
    EXPECT_EQ(a.U16(8 + 12), 2048);  // buffer KB
    EXPECT_EQ(a.U16(8 + 18), r.maxWrite);
    EXPECT_EQ(a.U16(8 + 30), r.descriptors);
  }
}

// A speed between two table entries takes the lower one, so 8000 gives 7056. A request under the
// smallest entry takes that entry, so 2 gives 706, and FFFFh gives the maximum.
TEST_F(Device, SetCdSpeedSnapsDownToTheTable) {
  struct Row {
    uint16_t asked, chosen;
  } rows[] = {{0xFFFF, 8467}, {8000, 7056}, {7056, 7056}, {4300, 4234}, {2, 706}, {1800, 1764}};
  for (const Row& r : rows) {
    ASSERT_TRUE(
        Cmd(0, {0xBB, 0, 0xFF, 0xFF, uint8_t(r.asked >> 8), uint8_t(r.asked), 0, 0, 0, 0, 0, 0})
            .Good());
    Answer a = Cmd(0, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
    // The page carries the current write speed at offsets 20 and 28, and both must follow the
    // command.
    EXPECT_EQ(a.U16(8 + 20), r.chosen) << r.asked;
    EXPECT_EQ(a.U16(8 + 28), r.chosen) << r.asked;
  }
}

TEST_F(Device, SetStreamingSetsTheWriteSpeed) {
  Insert(1, "dvd-r");
  // One 28-byte performance descriptor. The start LBA in bytes 4 to 7 stays zero.
  std::vector<uint8_t> d(28, 0);
  d[8] = 0x00, d[9] = 0x23, d[10] = 0x1A, d[11] = 0x7F;  // end LBA
  d[12] = 0, d[13] = 0, d[14] = 0xAB, d[15] = 0xBD;      // read 43,965 KB
  // Sizes are given per time span; with 1000 ms the KB figure is the speed per second itself.
  d[18] = 0x03, d[19] = 0xE8;                            // per 1000 ms
  d[22] = 0x15, d[23] = 0xA4;                            // write 5,540 KB
  d[26] = 0x03, d[27] = 0xE8;
  ASSERT_TRUE(Out(1, {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}, d).Good());
  EXPECT_EQ(Cmd(1, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF).U16(8 + 20), 5540);
  // The CDB announces 40 bytes but only 28 are sent.
  EXPECT_EQ(Out(1, {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0}, d).Code(), Sk(5, 0x1A, 0));
}

TEST_F(Device, WriteParametersPageIsCheckedPerMedium) {
  Insert(0, "cd-r");
  EXPECT_TRUE(WriteParams(0, 1, 3).Good());  // TAO
  EXPECT_TRUE(WriteParams(0, 2, 0).Good());  // SAO
  EXPECT_EQ(WriteParams(0, 7, 0).Code(), Sk(5, 0x26, 0));
  // The refused write type 7 must leave the page as it was, still with type 2 from the SAO call.
  Answer back = Cmd(0, {0x5A, 0, 0x05, 0, 0, 0, 0, 0, 60, 0}, 60);
  EXPECT_EQ(back.data[8 + 2] & 0x0F, 2);
  Insert(0, "dvd-r");
  EXPECT_TRUE(WriteParams(0, 0, 3).Good());                // incremental
  EXPECT_EQ(WriteParams(0, 1, 0).Code(), Sk(5, 0x26, 0));  // no TAO on DVD
}

// What tools poll around a recording: events, performance, DVD structures, error recovery.
TEST_F(Device, PolledStatusAnswersAsAWriterDoes) {
  Insert(0, "cd-r");
  Insert(1, "dvd-r");
  // Byte 1 bit 0 asks for a polled answer, and byte 4 is a bit mask of event classes, where 10h is
  // the media class. Without the polled bit the request is refused, as checked below.
  Answer event = Cmd(0, {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8);
  EXPECT_EQ(event.data, (std::vector<uint8_t>{0, 6, 4, 0x10, 0, 0x02, 0, 0}));  // media present
  EXPECT_EQ(Cmd(0, {0x4A, 0x01, 0, 0, 0x40, 0, 0, 0, 8, 0}, 8).data,
            (std::vector<uint8_t>{0, 2, 0x80, 0x10}));  // no event of that class
  EXPECT_EQ(Cmd(0, {0x4A, 0x00, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8).Code(), Sk(5, 0x24, 0));
  ASSERT_EQ(vdrive_fault_open_tray(0), 0);
  EXPECT_EQ(Cmd(0, {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8).data[5], 0x01);  // tray open
  Insert(0, "cd-r");

  // Type 3 asks for write speed descriptors, at most 8 of them: an 8-byte header and 16 bytes
  // each.
  Answer speeds = Cmd(1, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0}, 8 + 8 * 16);
  ASSERT_TRUE(speeds.Good());
  ASSERT_GE(speeds.data.size(), 24u);
  EXPECT_EQ(speeds.U32(0) + 4, speeds.data.size());
  EXPECT_EQ(speeds.U32(8 + 4), 2298495u);  // end LBA
  // The first descriptor must agree with the maximum write speed of mode page 2Ah, since tools may
  // read either.
  EXPECT_EQ(speeds.U32(8 + 12), Cmd(1, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 60, 0}, 60).U16(8 + 18));
  Answer perf = Cmd(1, {0xAC, 0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 24);
  ASSERT_TRUE(perf.Good());
  EXPECT_EQ(perf.data[4], 0x02);  // write performance
  EXPECT_EQ(perf.U32(16), 2298495u);
  EXPECT_EQ(Cmd(1, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 0}, 24).Code(), Sk(5, 0x24, 0));

  // A CD has no DVD structures, so the format is reported as incompatible.
  EXPECT_EQ(Cmd(0, {0xAD, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x04, 0, 0}, 2052).Code(), Sk(5, 0x30, 2));
  struct Row {
    const char* kind;
    uint8_t book, layer;
  } rows[] = {{"dvd-r", 0x20, 0x02}, {"dvd+rw", 0x90, 0x04}, {"dvd-ram", 0x10, 0x04}};
  for (const Row& r : rows) {
    Insert(1, r.kind);
    Answer phys = Cmd(1, {0xAD, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x04, 0, 0}, 2052);
    ASSERT_TRUE(phys.Good()) << r.kind;
    // 2052 bytes less the two of the length field.
    EXPECT_EQ(phys.U16(0), 2050u);
    EXPECT_EQ(phys.data[4], r.book) << r.kind;
    EXPECT_EQ(phys.data[6], r.layer) << r.kind;
    // First and last physical sector, both inclusive, hence the + 1, must span exactly the size
    // that track 1 reports.
    EXPECT_EQ(phys.U32(12) - phys.U32(8) + 1, TrackInfo(1, 1).U32(24)) << r.kind;
  }
  EXPECT_EQ(Cmd(1, {0xAD, 0, 0, 0, 0, 0, 0, 0x05, 0, 8, 0, 0}, 8).Code(), Sk(5, 0x24, 0));

  Answer recovery = Cmd(0, {0x5A, 0, 0x01, 0, 0, 0, 0, 0, 20, 0}, 20);
  ASSERT_TRUE(recovery.Good());
  EXPECT_EQ(recovery.data[8], 0x01);
  EXPECT_EQ(recovery.data[9], 0x0A);
}

}  // namespace
}  // namespace vdtest
