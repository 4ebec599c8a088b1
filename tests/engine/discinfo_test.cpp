/*
 * Checks what the device reports about the disc in the drive: media type, status, session count,
 * used space, capacity and names. Most tests load an emulated disc, in some cases record on it,
 * and then query the burner. The closing tests use ScriptedCd instead, whose hand-built answers
 * force the fallbacks for missing or implausible disc data. Recording relies on buffers filled by
 * earlier calls, namely ModeSelectBuffer, DiscInformation and TrackInformation, so the order of
 * those calls matters.
 */
#include <cstring>
#include <filesystem>
#include <map>

#include "scripted_device.h"
#include "writer_fixture.h"

namespace {

class DiscInfo : public WriterTest {
 protected:
  // One session of Blocks blocks at the next writable address of a sequential DVD. Finalize
  // closes the disc: DVD+R by its close function, the others by a page allowing no next session.
  void RecordDvdSession(uint16_t media, uint32_t blocks, bool finalize) {
    // Must come first: it leaves the page it sent in ModeSelectBuffer, which the finalizing step
    // below changes and sends again.
    ASSERT_TRUE(burner.SetWriteParameters(false, false, media)) << burner.ErrorMessage;
    if (finalize && media != 11) {
      // Byte 3 of the page behind the 8-byte header; its top two bits say whether another session
      // may follow. Clearing them keeps the other settings.
      ModeSelectBuffer[8 + 3] &= 0x3F;
      // The page length counts neither its own two leading bytes nor the 8-byte header, hence the
      // 10.
      ASSERT_TRUE(burner.ModeSelect10(ModeSelectBuffer.data(),
                                      static_cast<uint8_t>(burner.WriteParameters[1] + 10)));
    }
    ASSERT_TRUE(burner.ReadDiscInformation());
    // Byte 6 holds the number of the last track, which is the one still open for writing. It is
    // valid only after the ReadDiscInformation just above.
    ASSERT_TRUE(burner.ReadTrackInformation(DiscInformation[6]));
    ASSERT_TRUE(WriteTrack(burner.TrackInformation.NextWritable, blocks)) << burner.ErrorMessage;
    // The track has to be closed before its session can be.
    ASSERT_TRUE(burner.CloseTrackOrSession(true, false, false)) << burner.ErrorMessage;
    ASSERT_TRUE(burner.CloseTrackOrSession(false, false, finalize && media == 11))
        << burner.ErrorMessage;
  }
};

struct Expect {
  const char* kind;
  uint8_t media;
  int32_t status;
  uint16_t sessions;
  bool erasable;
  uint32_t used;
  uint32_t capacity;
};

TEST_F(DiscInfo, BlankMediaOfEveryKind) {
  // CD capacity is the lead-out time in frames, with nothing taken off for the first two seconds:
  // 79:59:74 gives (79 * 60 + 59) * 75 + 74 = 359999. The overwritable DVD-RAM and restricted
  // overwrite DVD-RW already report one session while blank, though their used space is 0.
  const Expect cases[] = {
      {"cd-r", 2, 0, 0, false, 0, 359999},
      {"cd-rw", 3, 0, 0, true, 0, 359999},
      {"dvd-r", 5, 0, 0, false, 0, 2298496},
      {"dvd-rw-seq", 9, 0, 0, true, 0, 2297888},
      {"dvd+r", 11, 0, 0, false, 0, 2295104},
      {"dvd+rw", 10, 0, 0, true, 0, 2295104},
      {"dvd-ram", 6, 3, 1, true, 0, 2236704},
      // Formatted in full, so complete with one session; nothing written yet.
      {"dvd-rw-ro", 8, 2, 1, true, 0, 2297888},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.kind);
    Load(1, c.kind);
    EXPECT_EQ(burner.GetMediaType(), c.media);
    EXPECT_EQ(burner.GetDiscStatus(), c.status);
    EXPECT_EQ(burner.GetSessionCount(), c.sessions);
    EXPECT_EQ(burner.IsErasable(), c.erasable);
    EXPECT_EQ(burner.GetUsedSpace(), c.used);
    EXPECT_EQ(burner.GetDiscCapacity(), c.capacity);
  }
}

TEST_F(DiscInfo, NoMedium) {
  Load(0, "");
  EXPECT_EQ(burner.GetMediaType(), 0);
  EXPECT_STREQ(MediaTypeNames[burner.GetMediaType()], "UNKNOWN");
  EXPECT_EQ(burner.GetDiscStatus(), -1);
  EXPECT_EQ(burner.GetSessionCount(), 0);
  TDisc disc;
  // A leftover value, so the test can see that GetDiscInfo clears the record even when no disc is
  // ready.
  disc.Capacity = 5;
  burner.GetDiscInfo(disc);
  EXPECT_FALSE(disc.Ready);
  EXPECT_EQ(disc.Capacity, 0u);
}

TEST_F(DiscInfo, IsErasableFallsBackToTheMediaType) {
  Load(0, "");
  // Plants the type of a CD-RW, which is erasable. Relying on this stale value would give true;
  // the false result and the type 0 afterwards show that it was determined anew for the empty
  // tray.
  CurrentMediaType = 3;
  EXPECT_FALSE(burner.IsErasable());
  EXPECT_EQ(CurrentMediaType, 0);
}

TEST_F(DiscInfo, CdWithOneAppendableSession) {
  Load(0, "cd-r");
  RecordCdSession(2, 300, false);
  EXPECT_EQ(burner.GetDiscStatus(), 1);
  EXPECT_EQ(burner.GetSessionCount(), 1);  // the empty session after it does not count
  const uint32_t used = burner.GetUsedSpace();
  // The track may come out two blocks longer than what was written, so both lengths are allowed.
  // On top come 11400 blocks for the gap before the next session.
  EXPECT_TRUE(used == 300 + 11400 || used == 302 + 11400) << used;
  EXPECT_EQ(burner.GetDiscCapacity(), 359999u);
  RecordCdSession(2, 300, false);
  EXPECT_EQ(burner.GetSessionCount(), 2);
  // The bracket is the number of extra blocks found in the first session, 0 or 2, and the later
  // gap is 6900. With 2 extra blocks, used is 11702 and the new total 11702 + 300 + 2 + 6900 =
  // 18904.
  EXPECT_EQ(burner.GetUsedSpace(), used + 300 + (used - 11400 - 300) + 6900);
}

TEST_F(DiscInfo, CdWithOneClosedSession) {
  Load(0, "cd-rw");
  RecordCdSession(3, 400, true);
  EXPECT_EQ(burner.GetMediaType(), 3);
  EXPECT_EQ(burner.GetDiscStatus(), 2);
  EXPECT_EQ(burner.GetSessionCount(), 1);
  // No track after the last one: the used space counts the blocks up to the last readable one.
  uint32_t lastLBA = 0, length = 0;
  ASSERT_TRUE(burner.ReadCapacity(lastLBA, length));
  EXPECT_TRUE(lastLBA == 399 || lastLBA == 401) << lastLBA;
  // The address is that of the last block, counted from 0, so 399 means 400 blocks.
  EXPECT_EQ(burner.GetUsedSpace(), lastLBA + 1);

  TDisc disc;
  burner.GetDiscInfo(disc);
  EXPECT_TRUE(disc.Ready);
  EXPECT_EQ(disc.DiscStatus, 2);
  EXPECT_EQ(disc.LastSessionState, 3);
  EXPECT_EQ(disc.FirstSession, 1);
  EXPECT_EQ(disc.LastSession, 1);
  EXPECT_EQ(disc.Profile, 0x000A);
  EXPECT_EQ(disc.MediaName, "CD-RW");
  EXPECT_TRUE(disc.Erasable);
}

TEST_F(DiscInfo, DvdPlusRwUsedSpaceIsTheIsoVolumeSize) {
  Load(1, "dvd+rw");
  static const uint8_t kFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23,
                                      0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
  ASSERT_TRUE(burner.FormatUnit(0x11, kFormat, sizeof kFormat)) << burner.ErrorMessage;
  // The disc must be ready again after formatting before it is queried and written.
  ASSERT_TRUE(burner.WaitUntilReady(60000, 10));
  EXPECT_EQ(burner.GetUsedSpace(), 0u);  // freshly formatted
  const std::string volume = IsoVolume(32, "DATA");
  std::vector<uint8_t> data(volume.begin(), volume.end());
  // Writes 18 blocks of a volume that declares 32. The 32 reported below can therefore only come
  // from the volume descriptor, not from the amount written.
  ASSERT_TRUE(burner.Write10(0, 18, 0x50, data.size(), data.data()));
  // Write10 returning true does not rule out an error from the drive, so the additional sense code
  // is checked as well.
  EXPECT_EQ(burner.SenseData[12], 0);
  EXPECT_EQ(burner.GetUsedSpace(), 32u);
  EXPECT_EQ(burner.GetDiscCapacity(), 2295104u);
}

TEST_F(DiscInfo, DvdMinusRUsedSpaceIsTheNextWritableAddress) {
  Load(1, "dvd-r");
  ASSERT_TRUE(burner.SetWriteParameters(false, false, 5));
  ASSERT_TRUE(WriteTrack(0, 32 * 16));
  ASSERT_TRUE(burner.CloseTrackOrSession(true, false, false));
  ASSERT_TRUE(burner.CloseTrackOrSession(false, false, false));
  EXPECT_EQ(burner.GetDiscStatus(), 1);
  EXPECT_EQ(burner.GetSessionCount(), 1);
  // Both reads are repeated after closing, because the next writable address has moved to the new
  // open track.
  ASSERT_TRUE(burner.ReadDiscInformation());
  ASSERT_TRUE(burner.ReadTrackInformation(DiscInformation[6]));
  const uint32_t next = burner.TrackInformation.NextWritable;
  EXPECT_GE(next, 32u * 16);
  EXPECT_EQ(burner.GetUsedSpace(), next);
  EXPECT_EQ(burner.GetDiscCapacity(), 2298496u);
}

TEST_F(DiscInfo, WrittenDvdMedia) {
  // VolumeInPlace writes straight over the formatted disc with no session to close. The others
  // record one or two sessions, and the finalized ones leave the disc closed.
  enum class Recording { VolumeInPlace, Appendable, Finalized, SecondSessionFinalized };
  struct Case {
    const char* name;
    const char* kind;
    uint16_t media;
    Recording recording;
    int32_t status;
    uint16_t sessions;
    uint32_t used;
    uint32_t capacity;
  };
  // The emulated writer starts the next session 4608 blocks into the disc after the first.
  const Case cases[] = {
      // Overwritable: any data makes the whole formatted track count as used.
      {"dvd-rw-ro with data", "dvd-rw-ro", 8, Recording::VolumeInPlace, 2, 1, 2297888, 2297888},
      {"dvd-ram with a volume", "dvd-ram", 6, Recording::VolumeInPlace, 3, 1, 512, 2236704},
      {"dvd-rw-seq appendable", "dvd-rw-seq", 9, Recording::Appendable, 1, 1, 4608, 2297888},
      {"dvd-rw-seq two sessions, closed", "dvd-rw-seq", 9, Recording::SecondSessionFinalized, 2, 2,
       4608 + 512, 4608 + 512},
      {"dvd+r appendable", "dvd+r", 11, Recording::Appendable, 1, 1, 4608, 2295104},
      // A closed disc holds what was written.
      {"dvd+r finalized", "dvd+r", 11, Recording::Finalized, 2, 1, 512, 512},
      {"dvd-r finalized", "dvd-r", 5, Recording::Finalized, 2, 1, 512, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(1, c.kind);
    switch (c.recording) {
      case Recording::VolumeInPlace: {
        // Whole 16-block units, as overwritable DVD-RW takes them.
        const std::string volume = IsoVolume(512, "DATA");
        std::vector<uint8_t> data(volume.begin(), volume.end());
        // Makes the data exactly 32 blocks, two whole units, although the volume declares 512.
        // DVD-RAM reports those declared 512 blocks as used, while restricted overwrite DVD-RW
        // reports its whole formatted size.
        data.resize(32 * 2048);
        ASSERT_TRUE(burner.Write10(0, 32, 0x50, data.size(), data.data()));
        ASSERT_EQ(burner.SenseData[12], 0);
        break;
      }
      case Recording::Appendable:
        RecordDvdSession(c.media, 512, false);
        break;
      case Recording::Finalized:
        RecordDvdSession(c.media, 512, true);
        break;
      case Recording::SecondSessionFinalized:
        RecordDvdSession(c.media, 512, false);
        // The helper looks up the next writable address itself, so this session starts at 4608. It
        // ends the disc at 4608 + 512 = 5120 blocks, which is then both used space and capacity.
        RecordDvdSession(c.media, 512, true);
        break;
    }
    EXPECT_EQ(burner.GetMediaType(), c.media);
    EXPECT_EQ(burner.GetDiscStatus(), c.status);
    EXPECT_EQ(burner.GetSessionCount(), c.sessions);
    EXPECT_EQ(burner.GetUsedSpace(), c.used);
    EXPECT_EQ(burner.GetDiscCapacity(), c.capacity);
  }
}

TEST_F(DiscInfo, PressedDiscs) {
  // A CD's used space counts its blocks up to the last readable address.
  struct Case {
    uint32_t sectors;
    uint8_t media;
    const char* name;
    uint32_t used, capacity;
  };
  for (Case c : {Case{300, 1, "CD-ROM", 300, 300}, Case{400000, 4, "DVD-ROM", 400000, 400000}}) {
    SCOPED_TRACE(c.name);
    const std::string image = state.Write("pressed.iso", IsoVolume(c.sectors, "PRESSED"));
    // Extends the image to its declared size without writing the content. The product is formed in
    // 64 bits, since 32 would wrap from 2097152 sectors on.
    std::filesystem::resize_file(image, uint64_t{c.sectors} * 2048);
    // No kind of disc is passed, so the image alone decides between CD-ROM and DVD-ROM.
    LoadPressed(0, image);
    EXPECT_EQ(burner.GetMediaType(), c.media);
    EXPECT_EQ(burner.GetDiscStatus(), 2);
    EXPECT_EQ(burner.GetSessionCount(), 1);
    EXPECT_FALSE(burner.IsErasable());
    EXPECT_EQ(burner.GetUsedSpace(), c.used);
    EXPECT_EQ(burner.GetDiscCapacity(), c.capacity);
    TDisc disc;
    burner.GetDiscInfo(disc);
    EXPECT_TRUE(disc.Ready);
    EXPECT_EQ(disc.MediaName, c.name);
  }
}

TEST_F(DiscInfo, ProfileNames) {
  Load(1, "dvd+r");
  TDisc disc;
  burner.GetDiscInfo(disc);
  EXPECT_EQ(disc.Profile, 0x001B);
  EXPECT_EQ(disc.MediaName, "DVD+R");
  EXPECT_STREQ(MediaTypeNames[burner.GetMediaType()], "DVD+R");
  EXPECT_FALSE(disc.Erasable);
  EXPECT_EQ(disc.DiscStatus, 0);
  Load(1, "dvd-rw-ro");
  burner.GetDiscInfo(disc);
  // The name in the disc record follows the profile and tells the two DVD-RW formats apart;
  // MediaTypeNames has the same "DVD-RW" for this one without the suffix.
  EXPECT_EQ(disc.MediaName, "DVD-RW Restricted Overwrite");
  EXPECT_TRUE(disc.Erasable);
  EXPECT_STREQ(MediaTypeNames[burner.GetMediaType()], "DVD-RW");
}

}  // namespace

namespace {

// A CD whose drive answers from a table by opcode; others fail with 5/24/00.
struct ScriptedCd : ScriptedDevice {
  std::map<uint8_t, std::vector<uint8_t>> answers;
  ScriptedCd() {
    Responder = [this](const SentCommand& c) {
      auto it = answers.find(c.Opcode());
      // Configuration and mode commands succeed without data whatever the table holds, so a case
      // need not list them. An entry for one of these opcodes would be ignored.
      if (c.Opcode() == 0x46 || c.Opcode() == 0x55 || c.Opcode() == 0x5A) return Reply{};
      return it == answers.end() ? Reply::Fail(5, 0x24) : Reply{true, it->second};
    };
  }
};

// An ATIP answer whose bytes 12 to 14 give the start of the lead-out as minute, second and frame
// in plain binary.
std::vector<uint8_t> Atip(uint8_t m, uint8_t s, uint8_t f) {
  std::vector<uint8_t> a(28, 0);
  a[1] = 0x1A;
  a[6] = 0x80;
  a[12] = m;
  a[13] = s;
  a[14] = f;
  return a;
}

TEST(DiscCapacity, AtipLeadOutAndItsFallbacks) {
  struct Case {
    const char* name;
    std::map<uint8_t, std::vector<uint8_t>> answers;
    uint32_t capacity;
  };
  const std::vector<uint8_t> blankDisc = {0, 0x20, 0x00, 1, 1, 1, 1};
  // Start address 1000h in bytes 8 to 11 and 40000h free blocks in bytes 16 to 19, together
  // 266240.
  const std::vector<uint8_t> track = {0,    0x22, 1, 1, 0, 4, 0x4F, 1, 0, 0, 0x10, 0, 0, 0,
                                      0x10, 0,    0, 4, 0, 0, 0,    0, 0, 0, 0,    4, 0, 0};
  // The sources are tried in order: ATIP, format capacity, track. A lead-out of 0:02:00 is just
  // 150 blocks, so READ CAPACITY is consulted and the larger count wins: 4E20h + 1 = 20001
  // replaces it, 10 + 1 = 11 does not. A format capacity of type 3 means unknown, so its block
  // count is passed over for the track data.
  const Case cases[] = {
      {"79:59:74", {{0x43, Atip(79, 59, 74)}, {0x51, blankDisc}}, 359999},
      {"short lead-out replaced by READ CAPACITY's count",
       {{0x43, Atip(0, 2, 0)}, {0x51, blankDisc}, {0x25, {0, 0, 0x4E, 0x20, 0, 0, 8, 0}}},
       20001},
      {"short lead-out kept when READ CAPACITY is smaller",
       {{0x43, Atip(0, 2, 0)}, {0x51, blankDisc}, {0x25, {0, 0, 0, 10, 0, 0, 8, 0}}},
       150},
      {"no ATIP: format capacity", {{0x23, FormatCapacities({{333000, 0x02000800}})}}, 333000},
      {"no ATIP, unknown capacity: track start + free",
       {{0x23, FormatCapacities({{0xFFFD0001, 0x03000800}})}, {0x52, track}},
       0x1000 + 0x40000},
      {"nothing but the track", {{0x52, track}}, 0x1000 + 0x40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCd d;
    d.answers = c.answers;
    EXPECT_EQ(d.GetDiscCapacity(), c.capacity);
  }
}

TEST(UsedSpace, ClosedTrackWithoutNextWritableAddressGivesItsSize) {
  ScriptedCd d;
  const std::vector<uint8_t> closedDisc = {0, 0x20, 0x0E, 1, 1, 1, 1};
  std::vector<uint8_t> track(36, 0);
  // All bits set in bytes 12 to 15 stand for no next writable address, so it must not be taken as
  // the used space.
  for (int i = 12; i < 16; ++i) track[i] = 0xFF;
  // Low half of the track size, 8581h or 34177 blocks. Both bytes have their top bit set, so a
  // decoder that extended the sign would give a different number.
  track[26] = 0x85;
  track[27] = 0x81;
  d.answers = {{0x43, Atip(79, 59, 74)}, {0x51, closedDisc}, {0x52, track}};
  EXPECT_EQ(d.GetUsedSpace(), 0x8581u);
}

}  // namespace
