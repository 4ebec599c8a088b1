// Where the disc preparation of the layout puts a new volume, on the emulated writer.
#include <gtest/gtest.h>

#include "emulated_disc.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

class DiscPrepTest : public disc::EmulatedDiscTest {
 protected:
  // A small Joliet volume and its volume space size as isoinfo reads it.
  std::string Volume(const std::string& name) {
    Source(name + "/file.txt", "content of " + name);
    const std::string iso =
        disc::MakeVolume(scratch / ("src/" + name), scratch / (name + ".iso"), "-J");
    const std::string info = disc::Shell("isoinfo -d -i " + disc::Quote(iso));
    const size_t at = info.find("Volume size is: ");
    EXPECT_NE(at, std::string::npos) << info;
    volumeSize = static_cast<uint32_t>(std::stoul(info.substr(at + 16)));
    return iso;
  }

  // READ TRACK INFORMATION of a track, sent to the drive directly.
  uint32_t NextWritableOf(uint8_t track) {
    uint8_t answer[40] = {};
    EXPECT_EQ(disc::Execute({0x52, 0x01, 0, 0, 0, track, 0, 0, 40, 0}, 1, answer, 40), 0);
    return uint32_t{answer[12]} << 24 | uint32_t{answer[13]} << 16 | uint32_t{answer[14]} << 8 |
           answer[15];
  }

  // A CD-R holding the volume "first" as an appendable session, and a new project set to
  // continue it as the recording does; gives the disc's next writable address.
  uint32_t ContinueFirstSession() {
    Insert("cd-r");
    first = Volume("first");
    disc::WriteSession(first, 0);
    burner.ClearProject(65535, 8191);
    burner.ImportSessionNumber = -1;
    burner.UseNextWritableAddress = true;
    return NextWritableOf(2);
  }

  uint32_t volumeSize = 0;
  std::string first;
};

TEST_F(DiscPrepTest, VolumeSpaceSizeOfTheVolumeOnTheDisc) {
  Press(Volume("pressed"));
  EXPECT_EQ(burner.ReadVolumeSpaceSize(), volumeSize);

  Insert("dvd+rw");
  disc::WriteInPlace(scratch.Write("zeros.iso", std::string(64 * 2048, '\0')));
  EXPECT_EQ(burner.ReadVolumeSpaceSize(), 0u);
}

TEST_F(DiscPrepTest, StartAddressFollowsTheMedium) {
  struct Case {
    const char* what;
    std::function<void()> insert;
    std::function<uint32_t()> expected;
    bool ok;
  };
  const Case cases[] = {
      {"blank CD-R", [&] { Insert("cd-r"); }, [] { return 0u; }, true},
      {"CD-R with one appendable session",
       [&] {
         Insert("cd-r");
         disc::WriteSession(Volume("cdr"), 0);
       },
       [&] { return NextWritableOf(2); }, true},
      {"closed CD-R",
       [&] {
         Insert("cd-r");
         disc::WriteSession(Volume("closed"), 0, false);
       },
       [] { return 0u; }, false},
      {"DVD+RW grown in place: the end of its volume",
       [&] {
         Insert("dvd+rw");
         disc::WriteInPlace(Volume("dvdrw"));
       },
       [&] { return volumeSize; }, true},
      {"blank sequential DVD-RW whose track 1 starts at 0", [&] { Insert("dvd-rw-seq"); },
       [] { return 0u; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.insert();
    burner.StartAddress = 12345;
    EXPECT_EQ(burner.ObtainStartAddress(), c.ok);
    EXPECT_EQ(burner.StartAddress, c.expected());
  }
}

// The layout for a disc asks the drive where to start and takes in the last session.
TEST_F(DiscPrepTest, LayoutOfASecondSessionStartsAtTheNextWritableAddress) {
  const uint32_t nwa = ContinueFirstSession();
  ASSERT_EQ(burner.AddFile("\\", Source("new.txt", "new"), false), 1);
  ASSERT_TRUE(burner.LayoutImage(false, nullptr));

  EXPECT_EQ(burner.StartAddress, nwa);
  EXPECT_EQ(burner.IsoPathTableL, static_cast<int32_t>(nwa + 19));  // primary, Joliet, terminator
  EXPECT_LE(burner.LeadPadding, 0);
  EXPECT_EQ(burner.ImageSize, burner.VolumeSize - nwa);
  const TFEntry* old = disc::Child(burner.RootDirectory, "file.txt");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->Imported);
  EXPECT_EQ(old->Location,
            static_cast<int32_t>(disc::FileExtents(first, true).at("/file.txt").first));
  EXPECT_NE(disc::Child(burner.RootDirectory, "new.txt"), nullptr);
}

TEST_F(DiscPrepTest, NoNextWritableAddressStartsAtZeroWithAMessage) {
  Insert("cd-r");
  disc::WriteSession(Volume("closed"), 0, false);
  burner.ClearProject(65535, 8191);
  burner.UseNextWritableAddress = true;
  ASSERT_TRUE(burner.LayoutImage(false, nullptr));
  EXPECT_EQ(burner.StartAddress, 0u);
  EXPECT_TRUE(Logged(">>> ERROR GETTING NEXT WRITABLE ADDRESS", 0)) << Log();
}

TEST_F(DiscPrepTest, LayoutForAnImageFileLeavesTheDiscAlone) {
  Press(Volume("pressed"));
  burner.ImportSessionNumber = -1;
  burner.UseNextWritableAddress = true;
  ASSERT_TRUE(burner.LayoutImage(true, nullptr));
  EXPECT_EQ(burner.StartAddress, 0u);
  EXPECT_EQ(burner.RootDirectory->FirstChild, nullptr);
}

// The volume of a continued session, as the layout renders it, read back by xorriso from its
// start sector: the files of the first session keep their sectors.
TEST_F(DiscPrepTest, ContinuedVolumePointsAtTheFilesOfTheSessionBefore) {
  const uint32_t nwa = ContinueFirstSession();
  ASSERT_TRUE(burner.LayoutImage(false, nullptr));
  ASSERT_TRUE(burner.BuildImageHeader(false, nullptr));
  ASSERT_EQ(static_cast<int64_t>(burner.HeaderStream.size()), burner.ImageSize * 2048);

  // Only imported files: the header is the whole volume. A track takes at least 300 sectors.
  std::string session(burner.HeaderStream.begin(), burner.HeaderStream.end());
  session.resize(std::max<size_t>(session.size(), 300 * 2048), '\0');
  const std::string second = scratch.Write("second.iso", session);
  disc::WriteSession(second, nwa);
  const std::string image = scratch / "disc.img";
  disc::Shell("cp " + disc::Quote(first) + " " + disc::Quote(image) +
              " && dd status=none conv=notrunc bs=2048 seek=" + std::to_string(nwa) +
              " if=" + disc::Quote(second) + " of=" + disc::Quote(image));
  const std::string report =
      disc::Shell("xorriso -indev " + disc::Quote(image) + " -load sbsector " +
                  std::to_string(nwa) + " -find / -exec report_lba -- 2>&1");
  // "File data lba:  0 ,       33 ,        1 ,       16 , '/file.txt'": the start is field 2.
  const size_t line = report.rfind("File data lba:", report.find("'/file.txt'"));
  ASSERT_NE(line, std::string::npos) << report;
  const size_t comma = report.find(',', line);
  EXPECT_EQ(std::stoul(report.substr(comma + 1)),
            disc::FileExtents(first, true).at("/file.txt").first)
      << report;
  // And the import reads the session this engine wrote the same way.
  burner.ClearProject(65535, 8191);
  ASSERT_TRUE(burner.ImportSession(2));
  const TFEntry* file = disc::Child(burner.RootDirectory, "file.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Location,
            static_cast<int32_t>(disc::FileExtents(first, true).at("/file.txt").first));
}

}  // namespace
