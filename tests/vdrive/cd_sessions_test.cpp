// CD-R and CD-RW: tracks, sessions and the addresses real drives report around them.
#include "vdrive_fixture.h"

namespace vdtest {
namespace {

class CdSessions : public VdriveTest {
 protected:
  // SEND CUE SHEET with a parameter list of entries.
  Answer CueSheet(const std::vector<uint8_t>& entries) {
    return Out(0, {0x5D, 0, 0, 0, 0, 0, 0, 0, uint8_t(entries.size()), 0}, entries);
  }
};

struct DiscRow {
  uint8_t byte2;
  int sessions, firstTrack, lastTrack;
};

void ExpectDisc(const Answer& a, DiscRow r) {
  ASSERT_TRUE(a.Good());
  EXPECT_EQ(a.U16(0), 0x20);
  EXPECT_EQ(a.data[2], r.byte2);
  EXPECT_EQ(a.data[4], r.sessions);
  EXPECT_EQ(a.data[5], r.firstTrack);
  EXPECT_EQ(a.data[6], r.lastTrack);
}

TEST_F(CdSessions, AppendsSessionsWithRealGapsThenFinalizes) {
  Insert(0, "cd-r");
  ExpectDisc(DiscInfo(0), {0x00, 1, 1, 1});
  Answer blank = TrackInfo(0, 1);
  EXPECT_EQ(blank.data[6] & 0x40, 0x40);  // blank
  EXPECT_EQ(blank.data[7], 1);
  EXPECT_EQ(Nwa(blank), 0u);
  EXPECT_EQ(blank.U32(16), 359849u);
  EXPECT_EQ(blank.U32(24), 359849u);
  EXPECT_EQ(Cmd(0, {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12).Code(), Sk(5, 0x24, 0));

  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Write(0, 0, 300).Good());
  EXPECT_EQ(Write(0, 310, 1).Code(), Sk(5, 0x21, 2));
  ExpectDisc(DiscInfo(0), {0x05, 1, 1, 1});
  ASSERT_TRUE(Close(0, 1, 1).Good());
  ExpectDisc(DiscInfo(0), {0x05, 1, 1, 2});
  EXPECT_EQ(Nwa(TrackInfo(0, 2)), 450u);  // 150-block pregap inside the session

  // Session 1 ends at 300: the next track starts 11,400 later, later ones 6,900 later.
  ASSERT_TRUE(Close(0, 2).Good());
  ExpectDisc(DiscInfo(0), {0x01, 2, 2, 2});
  EXPECT_EQ(DiscInfo(0).U32(16), 0x00012400u);  // lead-in at 300 + 6,750: 01:36:00
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), 11700u);
  Answer closed = TrackInfo(0, 1);
  EXPECT_EQ(closed.data[7], 0);
  EXPECT_EQ(closed.U32(24), 300u);
  ASSERT_TRUE(Write(0, 11700, 300).Good());
  ASSERT_TRUE(Close(0, 2).Good());
  EXPECT_EQ(Nwa(TrackInfo(0, 3)), 12000u + 6900u);
  ExpectDisc(DiscInfo(0), {0x01, 3, 3, 3});

  Answer toc = Cmd(0, {0x43, 0, 0, 0, 0, 0, 0, 0, 100, 0}, 100);
  std::vector<uint8_t> want{0, 0x1A, 1, 2, 0,    0x14, 1, 0,    0,    0, 0, 0, 0,    0x14,
                            2, 0,    0, 0, 0x2D, 0xB4, 0, 0x14, 0xAA, 0, 0, 0, 0x2E, 0xE0};
  EXPECT_EQ(toc.data, want);
  Answer sessions = Cmd(0, {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12);
  std::vector<uint8_t> want1{0, 0x0A, 1, 2, 0, 0x14, 2, 0, 0, 0, 0x2D, 0xB4};
  EXPECT_EQ(sessions.data, want1);
  Answer msf = Cmd(0, {0x43, 2, 0, 0, 0, 0, 0xAA, 0, 12, 0}, 12);
  EXPECT_EQ(msf.U32(8), 0x00022A00u);  // lead-out 12,000 is 02:42:00
  // Full TOC: per session A0-A2 and its track, B0 with the next program area (its pregap) and
  // the outermost lead-out 79:59:74, C0 with the disc's lead-in 97:15:35.
  Answer full = Cmd(0, {0x43, 0x02, 0x02, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
  std::vector<std::vector<uint8_t>> entries{
      {1, 0x14, 0, 0xA0, 0, 0, 0, 0, 1, 0, 0},     {1, 0x14, 0, 0xA1, 0, 0, 0, 0, 1, 0, 0},
      {1, 0x14, 0, 0xA2, 0, 0, 0, 0, 0, 6, 0},     {1, 0x14, 0, 1, 0, 0, 0, 0, 0, 2, 0},
      {1, 0x54, 0, 0xB0, 2, 36, 0, 2, 79, 59, 74}, {1, 0x54, 0, 0xC0, 0xD2, 0, 0, 0, 97, 15, 35},
      {2, 0x14, 0, 0xA0, 0, 0, 0, 0, 2, 0, 0},     {2, 0x14, 0, 0xA1, 0, 0, 0, 0, 2, 0, 0},
      {2, 0x14, 0, 0xA2, 0, 0, 0, 0, 2, 42, 0},    {2, 0x14, 0, 2, 0, 0, 0, 0, 2, 38, 0},
      {2, 0x54, 0, 0xB0, 4, 12, 0, 1, 79, 59, 74},
  };
  std::vector<uint8_t> wantFull{0, uint8_t(2 + 11 * entries.size()), 1, 2};
  for (const auto& e : entries) wantFull.insert(wantFull.end(), e.begin(), e.end());
  EXPECT_EQ(full.data, wantFull);
  // No PMA entries and no CD-TEXT: the header alone.
  for (uint8_t format : {3, 5})
    EXPECT_EQ(Cmd(0, {0x43, 0, format, 0, 0, 0, 0, 0, 12, 0}, 12).data,
              (std::vector<uint8_t>{0, 2, 0, 0}));
  Answer capacity = Cmd(0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  EXPECT_EQ(capacity.U32(0), 11999u);
  EXPECT_EQ(capacity.U32(4), 2048u);

  // Multi-session 00b finalizes: no invisible track, no more writes.
  ASSERT_TRUE(WriteParams(0, 1, 0).Good());
  ASSERT_TRUE(Write(0, 18900, 300).Good());
  ASSERT_TRUE(Close(0, 2).Good());
  ExpectDisc(DiscInfo(0), {0x0E, 3, 3, 3});
  EXPECT_EQ(DiscInfo(0).U32(16), 0xFFFFFFFFu);
  EXPECT_EQ(TrackInfo(0, 0xFF).Code(), Sk(5, 0x24, 0));
  EXPECT_EQ(TrackInfo(0, 4).Code(), Sk(5, 0x24, 0));
  EXPECT_EQ(Write(0, 19200, 16).Code(), Sk(5, 0x21, 2));
  // A finalized disc has no B0 in its last session.
  Answer last = Cmd(0, {0x43, 0x02, 0x02, 0, 0, 0, 3, 0, 0xFF, 0}, 0xFF);
  ASSERT_TRUE(last.Good());
  EXPECT_EQ(last.data.size(), 4u + 4 * 11);
}

TEST_F(CdSessions, DataReadBackAsWrittenAndOnlyWhereRecorded) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  for (uint32_t lba = 0; lba < 324; lba += 27) ASSERT_TRUE(Write(0, lba, 27, uint8_t(lba)).Good());
  Answer back = Read(0, 27, 27);
  ASSERT_TRUE(back.Good());
  EXPECT_EQ(back.data, Blocks(27, 27));
  EXPECT_EQ(Read(0, 320, 8).Code(), Sk(5, 0x21, 0));
}

TEST_F(CdSessions, TestWriteRecordsNothing) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3, true).Good());
  ASSERT_TRUE(Write(0, 0, 32).Good());
  ASSERT_TRUE(Close(0, 2).Good());
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), 0u);
  EXPECT_EQ(DiscInfo(0).data[2], 0x00);
}

// A simulated track goes on at consecutive addresses, as on a drive, and the disc keeps nothing
// of it; the flush ends it.
TEST_F(CdSessions, TestWriteTakesAWholeTrackAtConsecutiveAddresses) {
  struct Row {
    int drive;
    const char* kind;
    uint8_t writeType;
    uint8_t reserve;  // blocks reserved first, 0 for none
    uint32_t step;
  } rows[] = {{0, "cd-r", 1, 0, 27}, {1, "dvd-r", 0, 0, 16}, {1, "dvd-r", 2, 160, 32}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + " write type " + std::to_string(r.writeType));
    Insert(r.drive, r.kind);
    ASSERT_TRUE(WriteParams(r.drive, r.writeType, 0, true).Good());
    if (r.reserve) {
      ASSERT_TRUE(Cmd(r.drive, {0x53, 0, 0, 0, 0, 0, 0, 0, r.reserve, 0}).Good());
    }
    for (uint32_t lba = 0; lba < 5 * r.step; lba += r.step)
      ASSERT_TRUE(Write(r.drive, lba, r.step).Good()) << lba;
    EXPECT_EQ(Write(r.drive, 0, r.step).Code(), Sk(5, 0x21, 0x02));
    EXPECT_EQ(Nwa(TrackInfo(r.drive, 1)), 0u);
    ASSERT_TRUE(Cmd(r.drive, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
    EXPECT_EQ(Write(r.drive, 5 * r.step, r.step).Code(), Sk(5, 0x21, 0x02));
    EXPECT_TRUE(Write(r.drive, 0, r.step).Good());  // the next simulation starts afresh
    ASSERT_TRUE(Close(r.drive, 2).Good());
    EXPECT_EQ(DiscInfo(r.drive).data[2], 0x00);  // blank
    EXPECT_EQ(Read(r.drive, 0, 1).Code(), Sk(5, 0x21, 0));
  }
}

// Session at once: writes run from the cue sheet's first pregap (-150 on a blank disc) to its
// lead-out, and the flush of the last block closes the session.
TEST_F(CdSessions, SessionAtOnceFollowsTheCueSheet) {
  Insert(0, "cd-r");
  std::vector<uint8_t> cue{0x41, 0x00, 0x00, 0x14, 0, 0, 0, 0,   // lead-in
                           0x41, 0x01, 0x00, 0x10, 0, 0, 0, 0,   // track 1 pregap at -150
                           0x41, 0x01, 0x01, 0x10, 0, 0, 2, 0,   // track 1 at 0
                           0x41, 0xAA, 0x01, 0x14, 0, 0, 6, 0};  // lead-out at 300
  EXPECT_EQ(CueSheet(cue).Code(), Sk(5, 0x2C, 0));               // TAO selected
  std::vector<uint8_t> raw = WriteParamsList(3, 3);
  raw[12] = 1;  // raw blocks with P and Q subchannels
  ASSERT_TRUE(Out(0, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, raw).Good());
  EXPECT_EQ(Write(0, 0, 16).Code(), Sk(5, 0x64, 0));  // raw blocks are not modelled
  ASSERT_TRUE(WriteParams(0, 2, 3).Good());
  EXPECT_EQ(Write(0, 0, 16).Code(), Sk(5, 0x2C, 0));  // no cue sheet yet
  std::vector<uint8_t> audio = cue;
  audio[11] = 0x00;
  EXPECT_EQ(CueSheet(audio).Code(), Sk(5, 0x26, 0));
  ASSERT_TRUE(CueSheet(cue).Good());
  EXPECT_EQ(CueSheet(cue).Code(), Sk(5, 0x2C, 0));
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), uint32_t(-150));
  EXPECT_EQ(Write(0, 0, 16).Code(), Sk(5, 0x21, 2));
  ASSERT_TRUE(Write(0, uint32_t(-150), 100).Good());
  ASSERT_TRUE(Write(0, uint32_t(-50), 80, 7).Good());  // pregap and the track's first 30
  ASSERT_TRUE(Write(0, 30, 270, 8).Good());
  EXPECT_EQ(Write(0, 300, 1).Code(), Sk(5, 0x21, 0));  // past the lead-out
  ASSERT_TRUE(Cmd(0, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  ExpectDisc(DiscInfo(0), {0x01, 2, 2, 2});
  Answer toc = Cmd(0, {0x43, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 20);
  EXPECT_EQ(toc.U32(8), 0u);
  EXPECT_EQ(toc.U32(16), 300u);
  Answer head = Read(0, 0, 30);
  ASSERT_TRUE(head.Good());
  std::vector<uint8_t> sent = Blocks(80, 7);
  EXPECT_EQ(head.data, std::vector<uint8_t>(sent.begin() + 50 * 2048, sent.end()));
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), 300u + 11400u);
}

TEST_F(CdSessions, AtipTellsCdRFromCdRw) {
  struct Row {
    const char* kind;
    uint8_t byte6;
  } rows[] = {{"cd-r", 0x80}, {"cd-rw", 0xC0}};
  for (const Row& r : rows) {
    Insert(0, r.kind);
    Answer atip = Cmd(0, {0x43, 2, 4, 0, 0, 0, 0, 0, 28, 0}, 28);
    ASSERT_TRUE(atip.Good()) << r.kind;
    EXPECT_EQ(atip.U16(0), 26);
    EXPECT_EQ(atip.data[6] & 0xC0, r.byte6) << r.kind;
    EXPECT_EQ(atip.data[8], 97);  // lead-in 97:15:35
    EXPECT_EQ(atip.data[9], 15);
    EXPECT_EQ(atip.data[10], 35);
    EXPECT_EQ(atip.data[12], 79);  // last possible lead-out 79:59:74
    EXPECT_EQ(atip.data[13], 59);
    EXPECT_EQ(atip.data[14], 74);
  }
  Insert(1, "dvd-r");
  EXPECT_EQ(Cmd(1, {0x43, 2, 4, 0, 0, 0, 0, 0, 28, 0}, 28).Code(), Sk(5, 0x24, 0));
}

}  // namespace
}  // namespace vdtest
