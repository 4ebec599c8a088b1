// Every blank medium: profile, disc information, track 1, capacities, configuration features.
#include <unistd.h>

#include "vdrive_fixture.h"

namespace vdtest {
namespace {

// Puts one disc after another into drive 0 and compares the drive's replies with fixed byte
// offsets and values. Four of the five tests loop over a table. Each row loads its own disc first,
// so it does not lean on the row before, and SCOPED_TRACE names the row in a failure. Commands go
// out as raw CDBs, so the allocation length inside a CDB and the buffer size passed beside it have
// to be kept in step by hand.
class Media : public VdriveTest {};

struct MediumRow {
  const char* kind;
  uint16_t profile;
  // Bit 4 is erasable, bits 3-2 the state of the last session, bits 1-0 the disc status. 0x1E is
  // thus erasable, last session complete, disc complete; 0x10 is erasable and empty.
  uint8_t discByte2;
  uint32_t trackSize;  // track 1 size in READ TRACK INFORMATION
  // The last address, not a count: 2236703 for the 2236704 blocks of DVD-RAM. Blank sequential
  // media and the unformatted DVD+RW give 0.
  uint32_t lastLba;    // READ CAPACITY
  bool plusRwFeature, dashFeature;
};

TEST_F(Media, BlankMediaAnswerAsRealOnes) {
  const MediumRow rows[] = {
      {"cd-r", 0x0009, 0x00, 359849, 0, false, false},
      {"cd-rw", 0x000A, 0x10, 359849, 0, false, false},
      {"dvd-r", 0x0011, 0x00, 2298496, 0, false, true},
      {"dvd-rw-seq", 0x0014, 0x10, 2297888, 0, false, true},
      {"dvd-rw-ro", 0x0013, 0x1E, 2297888, 2297887, false, true},
      {"dvd+r", 0x001B, 0x00, 2295104, 0, false, false},
      {"dvd+rw", 0x001A, 0x10, 2295104, 0, true, false},
      {"dvd-ram", 0x0012, 0x1F, 2236704, 2236703, false, false},
  };
  for (const MediumRow& r : rows) {
    SCOPED_TRACE(r.kind);
    Insert(0, r.kind);
    Answer conf = Cmd(0, {0x46, 0, 0, 0, 0, 0, 0, 0, 0x72, 0}, 0x72);
    ASSERT_TRUE(conf.Good());
    EXPECT_EQ(conf.U16(6), r.profile);
    EXPECT_EQ(DiscInfo(0).data[2], r.discByte2);
    EXPECT_EQ(TrackInfo(0, 1).U32(24), r.trackSize);
    EXPECT_EQ(Cmd(0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).U32(0), r.lastLba);
    // RT=2 asks for one feature: the header alone when the drive lacks it or it is not current.
    Answer plus = Cmd(0, {0x46, 2, 0, 0x2A, 0, 0, 0, 0, 16, 0}, 16);
    ASSERT_EQ(plus.data.size(), 16u);
    // The length leaves out its own four bytes: 4 more of header plus an 8-byte descriptor make
    // 12. It is expected on every row, so only bit 0 of byte 10 tells a current feature from one
    // that is not.
    EXPECT_EQ(plus.U32(0), 12u);
    EXPECT_EQ(plus.data[10], r.plusRwFeature ? 0x05 : 0x04);  // version 1, current
    EXPECT_EQ(plus.data[12], 0x01);
    Answer dash = Cmd(0, {0x46, 2, 0, 0x2F, 0, 0, 0, 0, 16, 0}, 16);
    EXPECT_EQ(dash.data[10], r.dashFeature ? 0x05 : 0x04);
    EXPECT_EQ(dash.data[12], 0x46);
  }
}

// Features current with each medium (RT=1), and the link size of incremental recording.
TEST_F(Media, CurrentFeaturesFollowTheMedium) {
  using Codes = std::vector<uint16_t>;
  const Codes common{0x0000, 0x0001, 0x0003, 0x0107};
  struct Row {
    const char* kind;
    Codes write;  // current besides the common ones and the read features
    uint8_t link;
  } rows[] = {
      {"cd-r", {0x0021, 0x002D, 0x002E}, 7},
      {"cd-rw", {0x0021, 0x002D, 0x002E}, 7},
      {"dvd-r", {0x0021, 0x002F}, 16},
      {"dvd-rw-seq", {0x0021, 0x0023, 0x002F}, 16},
      {"dvd-rw-ro", {0x0023, 0x0026, 0x002F}, 0},
      {"dvd+r", {0x002B}, 0},
      {"dvd+rw", {0x0023, 0x002A}, 0},
      {"dvd-ram", {0x0020, 0x0023, 0x0024}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    Insert(0, r.kind);
    Answer conf = Cmd(0, {0x46, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 0xFF);
    ASSERT_TRUE(conf.Good());
    Codes found;
    // A descriptor is 4 bytes plus the additional length in its fourth byte, and the first one
    // follows the 8-byte header.
    for (size_t at = 8; at + 4 <= conf.data.size(); at += 4 + conf.data[at + 3]) {
      uint16_t code = uint16_t(conf.U16(at));
      // Leaves out the read features below 0x20 and the codes from 0x100 up. The vectors are
      // compared in order, so the drive must list features by ascending code.
      if (code >= 0x0020 && code < 0x0100) found.push_back(code);
      if (code == 0x0021) {
        EXPECT_EQ(conf.data[at + 8], r.link);
      }
      EXPECT_EQ(conf.data[at + 2] & 1, 1) << code;
    }
    EXPECT_EQ(found, r.write);
    for (uint16_t code : common) {
      Answer one = Cmd(0, {0x46, 2, uint8_t(code >> 8), uint8_t(code), 0, 0, 0, 0, 12, 0}, 12);
      // A header alone gives length 4, so more than 4 means that a descriptor came back.
      EXPECT_GT(one.U32(0), 4u) << code;
    }
  }
  // After a minimal blank a DVD-RW takes only disc at once.
  Insert(0, "dvd-rw-seq");
  ASSERT_TRUE(Cmd(0, {0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  // RT=1 lists current features from 0x21 upwards. Bytes 8-9 hold the first code listed, and 0x23
  // there shows that 0x21 was skipped.
  EXPECT_EQ(Cmd(0, {0x46, 1, 0, 0x21, 0, 0, 0, 0, 16, 0}, 16).U16(8), 0x0023u);  // 21h left out
  Answer after = Cmd(0, {0x46, 2, 0, 0x21, 0, 0, 0, 0, 16, 0}, 16);
  EXPECT_EQ(after.data[10] & 1, 0);
}

TEST_F(Media, ProfileListMarksOneCurrent) {
  Insert(0, "dvd+r");
  Answer conf = Cmd(0, {0x46, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
  ASSERT_TRUE(conf.Good());
  EXPECT_EQ(conf.U16(8), 0x0000);
  // 48 bytes are 12 profiles of 4 bytes each, which is why the loop runs from offset 12 to 60.
  EXPECT_EQ(conf.data[11], 48);
  int current = 0;
  for (size_t at = 12; at < 60; at += 4)
    if (conf.data[at + 2] & 1) {
      ++current;
      EXPECT_EQ(conf.U16(at), 0x001B);
    }
  EXPECT_EQ(current, 1);
  ASSERT_EQ(vdrive_eject(0), 0);
  EXPECT_EQ(Cmd(0, {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8).U16(6), 0x0000);
}

TEST_F(Media, FormatCapacitiesPutTheEnginesDescriptorFirst) {
  struct Row {
    const char* kind;
    uint8_t currentType, firstType;
    uint32_t firstParam;
  } rows[] = {
      {"dvd+rw", 0x01, 0x98, 0}, {"dvd-ram", 0x02, 0x00, 2048}, {"dvd-rw-seq", 0x01, 0x00, 2048}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    Insert(0, r.kind);
    Answer a = Cmd(0, {0x23, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0}, 0xF8);
    ASSERT_TRUE(a.Good());
    // The 4-byte header is followed by 8-byte descriptors: the current one at 4, with its type in
    // byte 8, and the first formattable one at 12, with its type in byte 16.
    EXPECT_EQ(a.data[8], r.currentType);
    EXPECT_EQ(a.data[16], r.firstType);
    // The mask drops the type byte, leaving the 24-bit parameter.
    EXPECT_EQ(a.U32(16) & 0xFFFFFF, r.firstParam);
  }
}

TEST_F(Media, PressedImageIsReadOnlyAndComplete) {
  // 40 recorded blocks; a longer image ends in a hole. More than 360,000 blocks is a DVD.
  const struct {
    uint32_t blocks;
    uint16_t profile;
  } rows[] = {{40, 0x0008}, {360001, 0x0010}};
  std::string iso = dir_ + "/in.iso";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.blocks);
    {
      std::vector<uint8_t> data = Blocks(40, 9);
      FILE* f = fopen(iso.c_str(), "wb");
      ASSERT_TRUE(f);
      fwrite(data.data(), 1, data.size(), f);
      // Extends the file without writing: 360001 blocks are promised while 40 hold data. For the
      // 40-block row the length stays as it is.
      ASSERT_EQ(ftruncate(fileno(f), off_t(r.blocks) * 2048), 0);
      fclose(f);
    }
    ASSERT_EQ(vdrive_insert_pressed(0, iso.c_str()), 0);
    // The first command after the insertion takes the unit attention, so the commands below get
    // real answers.
    EXPECT_EQ(Tur(0).Code(), Sk(6, 0x28, 0));
    EXPECT_EQ(Cmd(0, {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8).U16(6), r.profile);
    EXPECT_EQ(DiscInfo(0).data[2], 0x0E);
    Answer track = TrackInfo(0, 1);
    EXPECT_EQ(track.data[5] & 0x0F, 4);  // data, uninterrupted
    EXPECT_EQ(track.U32(24), r.blocks);
    EXPECT_EQ(Cmd(0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).U32(0), r.blocks - 1);
    EXPECT_EQ(Read(0, 0, 40).data, Blocks(40, 9));
    EXPECT_EQ(Write(0, 0, 1).Code(), Sk(5, 0x30, 5));
  }
  EXPECT_EQ(vdrive_insert_pressed(0, (dir_ + "/missing.iso").c_str()), -1);
}

}  // namespace
}  // namespace vdtest
