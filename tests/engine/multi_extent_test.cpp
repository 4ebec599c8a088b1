// Files described by several directory records (file sections): the records the header writes
// for them, and their import, sound and hostile, from a small volume whose records are patched
// into the sections of one file.
#include <gtest/gtest.h>

#include <functional>

#include "emulated_disc.h"
#include "zenloCDBC_extent.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

using disc::Child;

TEST(FileSections, CountsAtTheFourGiBBoundaries) {
  const struct {
    int64_t size, sections;
  } cases[] = {{0, 1},
               {0xFFFFFFFFll, 1},
               {1ll << 32, 2},
               {(1ll << 32) + 1, 2},
               {2 * kSectionBytes, 2},
               {2 * kSectionBytes + 1, 3},
               {9ll << 30, 3}};
  for (const auto& c : cases) EXPECT_EQ(FileSections(c.size), c.sections) << c.size;
}

// A file of 9 GiB gets three records of one identifier in both trees: the first two flagged
// and of 4 GiB - 2048 bytes, the extents one after the other.
TEST(FileSections, HeaderWritesEveryRecordOfALargeFile) {
  TZenloCDBurner burner;
  ASSERT_TRUE(burner.ClearProject(100, 10));
  ListingRecord big;
  big.Name = "big.bin";
  big.Size = 9ll << 30;
  big.DosTime = 0x52640000;
  ASSERT_TRUE(burner.AddFileEntry(burner.RootDirectory, big, "/big.bin", 0));
  ListingRecord small = big;
  small.Name = "small.txt";
  small.Size = 10;
  ASSERT_TRUE(burner.AddFileEntry(burner.RootDirectory, small, "/small.txt", 0));
  ASSERT_TRUE(burner.LayoutImage(true, nullptr));
  ASSERT_TRUE(burner.BuildImageHeader(true, nullptr));
  // In an image file a file this large starts on 64 KiB; the small one follows it.
  const int64_t start = burner.FirstFileLocation + int64_t{burner.Files[0]->Location};
  EXPECT_EQ(start % 32, 0);
  EXPECT_EQ(burner.FirstFileLocation + burner.FileSectors, start + SectorsOf(big.Size) + 1);

  for (const int64_t area : {burner.IsoDirArea, burner.JolietDirArea}) {
    SCOPED_TRACE(area);
    const uint8_t* r = burner.HeaderStream.data() + area * SectorBytes;
    r += r[0];
    r += r[0];  // past "." and ".."
    const std::string id(reinterpret_cast<const char*>(r) + 33, r[32]);
    uint32_t expected = static_cast<uint32_t>(start);
    int64_t total = 0;
    for (int section = 0; section < 3; ++section, r += r[0]) {
      SCOPED_TRACE(section);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 33, r[32]), id);
      EXPECT_EQ(GetLE32(r + 2), expected);
      EXPECT_EQ(GetBE32(r + 6), expected);
      const uint32_t length = GetLE32(r + 10);
      EXPECT_EQ(GetBE32(r + 14), length);
      EXPECT_EQ(r[25], section < 2 ? kMultiExtentFlag : 0);
      if (section < 2) {
        EXPECT_EQ(length, kSectionBytes);
      }
      expected += length / SectorBytes;
      total += length;
    }
    EXPECT_EQ(total, big.Size);
    // The next file follows the last section (9 GiB fill their sectors).
    EXPECT_EQ(r[25], 0);
    EXPECT_EQ(GetLE32(r + 2), expected);
    EXPECT_EQ(GetLE32(r + 10), 10u);
  }
}

// part_1 (4096 bytes), part_2 (2048) and part_3 (100) lie one after the other; their Joliet
// records are turned into the three sections of one file "part_1".
class SectionsImportTest : public disc::EmulatedDiscTest {
 protected:
  void SetUp() override {
    EmulatedDiscTest::SetUp();
    Source("part_1", std::string(4096, 'a'));
    Source("part_2", std::string(2048, 'b'));
    Source("part_3", std::string(100, 'c'));
    Source("other.txt", "other");
    iso = disc::MakeVolume(scratch / "src", scratch / "sections.iso", "-J");
    const auto extents = disc::FileExtents(iso, true);
    first = extents.at("/part_1").first;
    ASSERT_EQ(extents.at("/part_2").first, first + 2);
    ASSERT_EQ(extents.at("/part_3").first, first + 3);
    for (const char16_t* name : {u"part_1", u"part_2", u"part_3"})
      records.push_back(disc::RecordOffset(iso, disc::Utf16(name)));
    for (size_t i = 0; i < 3; ++i) {
      disc::PutBytes(iso, records[i] + 25, {uint8_t(i < 2 ? kMultiExtentFlag : 0)});
      if (i > 0)
        disc::Patch(iso, disc::Utf16(i == 1 ? u"part_2" : u"part_3"), disc::Utf16(u"part_1"));
    }
  }

  std::string iso;
  uint32_t first = 0;
  std::vector<size_t> records;  // offsets of the three Joliet records in the image
};

TEST_F(SectionsImportTest, SectionsInARowMakeOneFileThatExtractsWhole) {
  Press(iso);
  ASSERT_TRUE(burner.ImportSession(255));
  const TFEntry* file = Child(burner.RootDirectory, "part_1.");
  ASSERT_NE(file, nullptr) << Log();
  EXPECT_EQ(file->Size, 4096 + 2048 + 100);
  EXPECT_EQ(file->Location, static_cast<int32_t>(first));
  EXPECT_EQ(disc::ChildNames(burner.RootDirectory),
            (std::vector<std::string>{"other.txt", "part_1."}));
  const std::string to = scratch / "part.bin";
  ASSERT_TRUE(burner.ExtractFile(*file, to)) << burner.ExtractError;
  EXPECT_EQ(disc::ReadAll(to),
            std::string(4096, 'a') + std::string(2048, 'b') + std::string(100, 'c'));
}

// A chain that is not one run of sectors in order is left out, the rest of the folder stays.
TEST_F(SectionsImportTest, HostileSectionsAreLeftOut) {
  const uint32_t kFar = 0x7FFFFFF0;
  struct Case {
    const char* what;
    std::function<void()> patch;
    std::string message;
  };
  auto extent = [&](size_t i, uint32_t value) {
    disc::PutBytes(iso, records[i] + 2, disc::Both32(value));
  };
  auto length = [&](size_t i, uint32_t value) {
    disc::PutBytes(iso, records[i] + 10, disc::Both32(value));
  };
  const Case cases[] = {
      {"sections out of order", [&] { extent(1, first + 3), extent(2, first + 2); },
       FormatMessage(zenloConst::kBrokenSections, first)},
      {"a section overlapping the one before", [&] { extent(1, first + 1); },
       FormatMessage(zenloConst::kBrokenSections, first)},
      {"a section that goes backwards", [&] { extent(2, first); },
       FormatMessage(zenloConst::kBrokenSections, first)},
      {"a middle section not a whole number of sectors", [&] { length(1, 2000); },
       FormatMessage(zenloConst::kBrokenSections, first)},
      {"a chain that never ends",
       [&] {
         disc::PutBytes(iso, records[2] + 25, {kMultiExtentFlag});
         length(2, 2048);
       },
       FormatMessage(zenloConst::kBrokenSections, first)},
      {"a last section beyond the volume", [&] { length(2, 0xFFFFFFFF); },
       FormatMessage(zenloConst::kRecordOutsideVolume, first)},
      {"a first section beyond the volume",
       [&] { extent(0, kFar), extent(1, kFar + 2), extent(2, kFar + 3); },
       FormatMessage(zenloConst::kRecordOutsideVolume, kFar)},
      {"a section of another name", [&] { disc::PutBytes(iso, records[1] + 33 + 11, {'9'}); },
       FormatMessage(zenloConst::kBrokenSections, first)},
  };
  const std::string sound = disc::ReadAll(iso);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disc::WriteAll(iso, sound);
    Messages.clear();
    c.patch();
    Press(iso);
    EXPECT_TRUE(burner.ImportSession(255));
    EXPECT_NE(Child(burner.RootDirectory, "other.txt"), nullptr);
    const TFEntry* file = Child(burner.RootDirectory, "part_1.");
    // What a broken chain leaves is at most a sound file of its own, never the joined one.
    if (file) {
      EXPECT_LT(file->Size, 4096 + 2048 + 100);
    }
    EXPECT_TRUE(Logged(c.message, 4)) << Log();
  }
}

}  // namespace
