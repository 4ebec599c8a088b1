// DVD media: reserved tracks, borders, sessions, restricted overwrite, formatting.
#include "vdrive_fixture.h"

namespace vdtest {
namespace {

// CDB builders for the commands that shape a DVD. The tests run on drive 1 and follow the disc
// through READ TRACK and READ DISC INFORMATION after each step.
class Dvd : public VdriveTest {
 protected:
  // The size goes big-endian into bytes 5 to 8: 1000 blocks are 00 00 03 E8.
  Answer Reserve(int drive, uint32_t blocks) {
    return Cmd(drive, {0x53, 0, 0, 0, 0, uint8_t(blocks >> 24), uint8_t(blocks >> 16),
                       uint8_t(blocks >> 8), uint8_t(blocks), 0});
  }
  // A 4-byte header and one 8-byte descriptor. The block count is all ones, and the format type
  // fills the upper six bits of byte 8, so 26h is sent as 98h.
  Answer Format(int drive, uint8_t type, bool immed) {
    std::vector<uint8_t> p{0,    uint8_t(immed ? 0x82 : 0x80), 0, 8, 0xFF, 0xFF, 0xFF,
                           0xFF, uint8_t(type << 2),           0, 0, 0};
    return Out(drive, {0x04, 0x11, 0, 0, 0, 0}, p);
  }
  Answer Blank(int drive, bool minimal) {
    return Cmd(drive, {0xA1, uint8_t(minimal ? 0x01 : 0x00), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  uint16_t Profile(int drive) { return Cmd(drive, {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8).U16(6); }
};

TEST_F(Dvd, ReservedTrackThenDiscAtOnce) {
  Insert(1, "dvd-r");
  ASSERT_TRUE(WriteParams(1, 2, 0).Good());
  ASSERT_TRUE(Reserve(1, 1000).Good());
  Answer reserved = TrackInfo(1, 1);
  EXPECT_EQ(reserved.data[6] & 0xC0, 0xC0);  // reserved and still blank
  EXPECT_EQ(reserved.U32(24), 1008u);        // rounded up to 16 blocks
  // The next track begins right behind the rounded reservation, at 1008 and not at 1000.
  EXPECT_EQ(Nwa(TrackInfo(1, 2)), 1008u);
  EXPECT_EQ(DiscInfo(1).data[6], 2);
  EXPECT_TRUE(Reserve(1, 16).Good());               // the new invisible track may be reserved too
  EXPECT_EQ(Read(1, 0, 1).Code(), Sk(5, 0x21, 0));  // reserved, not yet written
  // One block more than the reservation holds; the request is refused as a whole, so the loop
  // below can still start at LBA 0.
  EXPECT_EQ(Write(1, 0, 1009).Code(), Sk(5, 0x63, 0));
  for (uint32_t lba = 0; lba < 1008; lba += 336)
    ASSERT_TRUE(Write(1, lba, 336, uint8_t(lba)).Good());
  ASSERT_TRUE(Close(1, 1, 1).Good());
  EXPECT_EQ(Close(1, 1, 2).Code(), Sk(5, 0x72, 4));  // nothing was written to track 2
  ASSERT_TRUE(Close(1, 2).Good());
  // Low bits 10b say the disc is finished, the next two bits 11b say its last session is complete.
  EXPECT_EQ(DiscInfo(1).data[2], 0x0E);
  EXPECT_EQ(Read(1, 336, 336).data, Blocks(336, uint8_t(336)));
}

// A reservation of 369 blocks takes 384 (whole ECC blocks); 369 written and flushed finish the
// disc without a CLOSE, as drives do.
TEST_F(Dvd, DiscAtOnceEndsWithTheFlushOfAFullReservation) {
  for (const char* kind : {"dvd-r", "dvd-rw-seq"}) {
    SCOPED_TRACE(kind);
    Insert(1, kind);
    ASSERT_TRUE(WriteParams(1, 2, 0).Good());
    ASSERT_TRUE(Reserve(1, 369).Good());
    EXPECT_EQ(TrackInfo(1, 1).U32(24), 384u);
    ASSERT_TRUE(Write(1, 0, 352).Good());
    ASSERT_TRUE(Cmd(1, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
    EXPECT_EQ(DiscInfo(1).data[2] & 0x0F, 0x05);  // 352 of 384: still open
    // 352 + 17 = 369, the size asked for. The 15 blocks up to 384 are never sent, yet the flush
    // that follows counts the track as full.
    ASSERT_TRUE(Write(1, 352, 17, 3).Good());
    ASSERT_TRUE(Cmd(1, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
    EXPECT_EQ(DiscInfo(1).data[2] & 0x0F, 0x0E);  // complete session, finished disc
    Answer track = TrackInfo(1, 1);
    EXPECT_EQ(track.data[7], 0);  // no next writable address
    EXPECT_EQ(track.U32(16), 0u);
    EXPECT_EQ(track.U32(24), 384u);
    EXPECT_EQ(Read(1, 352, 17).data, Blocks(17, 3));
  }
}

// Write type 0 with 3 as last argument keeps the disc open after CLOSE SESSION, while the
// disc-at-once tests pass 0 and end with a finished disc.
TEST_F(Dvd, SequentialSessionsAfterBorders) {
  struct Row {
    const char* kind;
    uint8_t writeType;
    uint32_t packet;
  } rows[] = {{"dvd-r", 0, 0}, {"dvd-rw-seq", 0, 0}, {"dvd+r", 0, 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    Insert(1, r.kind);
    ASSERT_TRUE(WriteParams(1, r.writeType, 3).Good());
    EXPECT_EQ(TrackInfo(1, 1).U32(20), r.packet);
    ASSERT_TRUE(Write(1, 0, 32).Good());
    ASSERT_TRUE(Close(1, 1, 1).Good());
    ASSERT_TRUE(Close(1, 1, 2).Good());  // the empty invisible track: nothing happens
    ASSERT_TRUE(Close(1, 2).Good());
    EXPECT_EQ(DiscInfo(1).data[2] & 0x0F, 0x01);
    uint32_t next = Nwa(TrackInfo(1, 2));
    // The border takes up space, so the second session starts beyond block 32, again on a 16-block
    // ECC boundary.
    EXPECT_EQ(next % 16, 0u);
    EXPECT_GT(next, 32u);
    // Format 1 of READ TOC returns session information; byte 3 is the last complete session.
    Answer toc1 = Cmd(1, {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12);
    EXPECT_EQ(toc1.data[3], 1);
    ASSERT_TRUE(Write(1, next, 32).Good());
    EXPECT_EQ(DiscInfo(1).data[4], 2);
  }
}

TEST_F(Dvd, PlusRFinalizes) {
  Insert(1, "dvd+r");
  ASSERT_TRUE(Write(1, 0, 16).Good());
  ASSERT_TRUE(Close(1, 5).Good());
  EXPECT_EQ(DiscInfo(1).data[2], 0x0E);
  // Block 16 would have been next, but a finalized disc has no valid address for writing.
  EXPECT_EQ(Write(1, 16, 16).Code(), Sk(5, 0x21, 2));
}

// Nothing is inserted: drive 1 starts out with an unformatted DVD+RW.
TEST_F(Dvd, UnformattedPlusRwNeedsFormat) {
  EXPECT_EQ(Write(1, 0, 16).Code(), Sk(5, 0x30, 0x10));
  EXPECT_EQ(DiscInfo(1).data[2], 0x10);
  ASSERT_TRUE(Format(1, 0x26, true).Good());
  // 10h marks the disc erasable; the added 0Eh is a complete session on a finished disc, though
  // blocks can still be overwritten.
  EXPECT_EQ(DiscInfo(1).data[2], 0x1E);
  EXPECT_EQ(DiscInfo(1).data[7] & 3, 3);
  ASSERT_TRUE(Write(1, 100, 3).Good());  // 2 KiB units are fine
  EXPECT_EQ(Read(1, 100, 3).data, Blocks(3, 1));
  // Formatted blocks that were never written read as zeros.
  EXPECT_EQ(Read(1, 0, 1).data, std::vector<uint8_t>(2048, 0));
  // The disc has 2295104 blocks, so this LBA is the first one outside; READ CAPACITY reports the
  // last valid one.
  EXPECT_EQ(Write(1, 2295104, 1).Code(), Sk(5, 0x21, 0));
  EXPECT_EQ(Cmd(1, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).U32(0), 2295103u);
  EXPECT_EQ(Blank(1, true).Code(), Sk(5, 0x30, 6));
}

// Formatting turns the sequential disc (profile 14h) into restricted overwrite (13h), and blanking
// turns it back.
TEST_F(Dvd, RewritableDashChangesProfileWithBlankAndFormat) {
  Insert(1, "dvd-rw-seq");
  ASSERT_TRUE(Format(1, 0x15, false).Good());
  EXPECT_EQ(Profile(1), 0x0013);
  Answer t = TrackInfo(1, 1);
  EXPECT_EQ(t.data[6] & 0x10, 0x10);  // fixed packets of 16
  EXPECT_EQ(t.U32(20), 16u);
  EXPECT_EQ(t.data[7] & 1, 1);  // quick-formatted: the NWA tells where to go on
  // Byte 8 of READ FORMAT CAPACITIES holds the descriptor type of the current medium.
  auto currentType = [&] { return Cmd(1, {0x23, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0}, 0xF8).data[8]; };
  EXPECT_EQ(currentType(), 0x03);  // intermediate until CLOSE SESSION
  ASSERT_TRUE(Write(1, 0, 32).Good());
  EXPECT_EQ(Nwa(TrackInfo(1, 1)), 32u);
  // The written area ends at 32 and may only grow without a gap, so a start at 40 is out of
  // sequence.
  EXPECT_EQ(Write(1, 40, 16).Code(), Sk(5, 0x2C, 0));
  ASSERT_TRUE(Close(1, 2).Good());
  EXPECT_EQ(TrackInfo(1, 1).data[7] & 1, 0);
  EXPECT_EQ(currentType(), 0x02);
  EXPECT_LT(TrackInfo(1, 1).U32(16), TrackInfo(1, 1).U32(24));  // free < size once written

  ASSERT_TRUE(Blank(1, true).Good());
  EXPECT_EQ(Profile(1), 0x0014);
  EXPECT_EQ(DiscInfo(1).data[2], 0x10);
  ASSERT_TRUE(WriteParams(1, 0, 3).Good());
  EXPECT_EQ(Write(1, 0, 16).Code(), Sk(5, 0x64, 0));  // minimally blanked: DAO only
  ASSERT_TRUE(WriteParams(1, 2, 0).Good());
  EXPECT_TRUE(Write(1, 0, 16).Good());
  // A full blank lifts the limit to disc-at-once, and the incremental write refused above now
  // passes.
  ASSERT_TRUE(Blank(1, false).Good());
  ASSERT_TRUE(WriteParams(1, 0, 3).Good());
  EXPECT_TRUE(Write(1, 0, 16).Good());
}

// Single blocks may be written in any order, here 5000 before 10, with no write parameters set.
TEST_F(Dvd, RamIsRandomAccess) {
  Insert(1, "dvd-ram");
  ASSERT_TRUE(Write(1, 5000, 1).Good());
  ASSERT_TRUE(Write(1, 10, 1, 7).Good());
  EXPECT_EQ(Read(1, 10, 1).data, Blocks(1, 7));
  // Lead-out address: 4 header bytes, 8 for track 1, then 4 into the lead-out descriptor.
  EXPECT_EQ(Cmd(1, {0x43, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 20).U32(16), 2236704u);
}

}  // namespace
}  // namespace vdtest
