// Session import from discs on the emulated writer, sound and hostile volumes alike.
#include <gtest/gtest.h>

#include "emulated_disc.h"
#include "os/datetime.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

using disc::Child;
using disc::ChildNames;

// Tests share one route: build a volume from files under scratch/src, change bytes of the image
// file where the case needs it, Press it, run ImportSession, then compare the project tree with
// what was put in or with what an outside reader reports. Byte changes come before Press, so the
// import meets the altered volume.
class ImportTest : public disc::EmulatedDiscTest {
 protected:
  // Report.doc;1, A;1, an empty file, Docs/big.bin (100,000 bytes) and a Cyrillic folder.
  // xorriso writes no ";" in Joliet names, so the two versioned names are patched in.
  std::string BaseVolume(bool joliet) {
    // The underscore holds the place of the ";" patched in below. Both spellings have the same
    // length, so no record length, identifier length or offset in the volume changes.
    Source("Report.doc_1", "report");
    Source("A_1", "a");
    Source("empty.txt", "");
    Source("Docs/big.bin", std::string(100000, 'b'));
    Source("Папка/B/файл.txt", "file");
    const std::string iso =
        disc::MakeVolume(scratch / "src", scratch / "base.iso", joliet ? "-J" : "");
    if (joliet) {
      disc::Patch(iso, disc::Utf16(u"Report.doc_1"), disc::Utf16(u"Report.doc;1"));
      disc::Patch(iso, disc::Utf16(u"A_1"), disc::Utf16(u"A;1"));
    }
    return iso;
  }
};

TEST_F(ImportTest, JolietVolumeArrivesWithLongNamesLocationsSizesAndDates) {
  const std::string iso = BaseVolume(true);
  Press(iso);
  // 255 asks for the last session, which is session 1 on this disc, as the log line shows.
  ASSERT_TRUE(burner.ImportSession(255));
  EXPECT_TRUE(Logged(">>> IMPORTING SESSION # 1", 1));

  const TDEntry* root = burner.RootDirectory;
  // The version is cut from the third character on: 'A;1' keeps it (and gets its ".").
  EXPECT_NE(Child(root, "Report.doc"), nullptr);
  EXPECT_NE(Child(root, "A;1."), nullptr);
  const TFEntry* folder = Child(root, "Папка");
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(folder->Directory, nullptr);
  // The folder name has five Cyrillic letters and becomes five underscores: one for each letter,
  // not one for each of its ten UTF-8 bytes.
  EXPECT_EQ(folder->ShortName, "_____");
  const TFEntry* sub = Child(folder->Directory, "B");
  ASSERT_TRUE(sub && sub->Directory);
  EXPECT_NE(Child(sub->Directory, "файл.txt"), nullptr);

  // Locations and sizes as an outside reader sees them.
  const auto extents = disc::FileExtents(iso, true);
  const TFEntry* big = Child(Child(root, "Docs")->Directory, "big.bin");
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(big->Imported);
  EXPECT_EQ(big->Location, static_cast<int32_t>(extents.at("/Docs/big.bin").first));
  EXPECT_EQ(big->JolietLocation, big->Location);
  EXPECT_EQ(big->Size, 100000);
  EXPECT_TRUE(big->SourcePath.empty());
  // DateTime counts days, so 0.5 / 86400 allows half a second of rounding.
  EXPECT_NEAR(big->DateTime, disc::SourceDate(), 0.5 / 86400);
}

// Every file of a volume arrives at the sector where an outside reader finds it, whichever peer
// tool wrote the volume.
TEST_F(ImportTest, VolumesOfPeerWritersArriveWhereOutsideReadersSeeTheirFiles) {
  Source("Docs/big.bin", std::string(100000, 'b'));
  Source("Папка/файл.txt", "file");
  Source("notes.txt", "notes");
  const std::string writers[] = {"TZ=UTC xorriso -as mkisofs -quiet -J",
                                 "TZ=UTC genisoimage -quiet -J"};
  for (const std::string& writer : writers) {
    SCOPED_TRACE(writer);
    const std::string iso = scratch / "peer.iso";
    disc::Shell(writer + " -o " + disc::Quote(iso) + " " + disc::Quote(scratch / "src") +
                " 2>/dev/null");
    Press(iso);
    ASSERT_TRUE(burner.ImportSession(255));
    const auto extents = disc::FileExtents(iso, true);
    // Without this check an empty list from the outside reader would let the loop below pass with
    // nothing compared.
    ASSERT_EQ(extents.size(), 3u);
    for (const auto& [path, where] : extents) {
      const TDEntry* dir = burner.RootDirectory;
      // Walks the path one folder at a time, with start at 1 to pass the leading slash. For
      // "/Docs/big.bin" the slash at 5 gives "Docs", start moves to 6, no further slash is found,
      // and the rest, "big.bin", is looked up as the file.
      size_t start = 1, slash;
      while ((slash = path.find('/', start)) != std::string::npos) {
        const TFEntry* sub = Child(dir, path.substr(start, slash - start));
        ASSERT_TRUE(sub && sub->Directory) << path;
        dir = sub->Directory;
        start = slash + 1;
      }
      const TFEntry* file = Child(dir, path.substr(start));
      ASSERT_NE(file, nullptr) << path;
      EXPECT_EQ(file->Location, static_cast<int32_t>(where.first)) << path;
      EXPECT_EQ(file->Size, where.second) << path;
    }
  }
}

TEST_F(ImportTest, IsoOnlyVolumeArrivesInUpperCaseWithoutVersions) {
  Press(BaseVolume(false));
  ASSERT_TRUE(burner.ImportSession(1));
  const TDEntry* root = burner.RootDirectory;
  EXPECT_NE(Child(root, "REPORT.DOC"), nullptr);
  // The dot stays although the name has no extension.
  EXPECT_NE(Child(root, "A_1."), nullptr);
  EXPECT_NE(Child(root, "EMPTY.TXT"), nullptr);
  const TFEntry* docs = Child(root, "DOCS");
  ASSERT_TRUE(docs && docs->Directory);
  EXPECT_NE(Child(docs->Directory, "BIG.BIN"), nullptr);
  // A one-letter directory name is imported; only the identifiers 00h and 01h are passed over.
  bool oneLetter = false;
  // The test does not rely on how the Cyrillic folder is spelled in the ISO tree. It looks into
  // each folder of the root for a child called "B" instead.
  for (const TFEntry* e = root->FirstChild; e; e = e->Next)
    if (e->Directory && Child(e->Directory, "B")) oneLetter = true;
  EXPECT_TRUE(oneLetter);
}

// A CD-ROM XA system-use block standing where the ISO walk expects a record is stepped over:
// the records after it still arrive.
TEST_F(ImportTest, XaBlockBetweenIsoRecordsIsSteppedOver) {
  const std::string iso = BaseVolume(false);
  std::string bytes = disc::ReadAll(iso);
  // The primary volume descriptor is in sector 16 and its root directory record starts at byte
  // 156. The extent is 2 bytes into that record, hence 158, with the little-endian half first.
  const size_t root = GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 16 * 2048 + 158);
  // The first byte of a record is its length, so adding the lengths of the first two records gives
  // the insertion point. With two records of 34 bytes that is sector + 68.
  const size_t sector = root * 2048;
  // After "." and "..", 14 bytes: four zeros, one byte, "UXA", then six more.
  const size_t at = sector + static_cast<uint8_t>(bytes[sector]) +
                    static_cast<uint8_t>(bytes[sector + static_cast<uint8_t>(bytes[sector])]);
  // The length is passed explicitly because the block begins with a zero byte, which would
  // otherwise end the string at once.
  const std::string xa("\0\0\0\0\x8DUXA\0\0\0\0\0\0", 14);
  ASSERT_EQ(bytes.substr(sector + 2048 - 14, 14), std::string(14, '\0'));  // room in the padding
  // The insertion pushes everything behind it 14 bytes further, so the sector's last 14 padding
  // bytes land just past its end. The erase below removes exactly those, and all later sectors
  // keep their positions. Without it every extent behind the root directory would point 14 bytes
  // off.
  bytes.insert(at, xa);
  bytes.erase(sector + 2048, 14);
  disc::WriteAll(iso, bytes);
  Press(iso);
  ASSERT_TRUE(burner.ImportSession(1));
  // The root holds three files and two folders. A count of five shows that the block neither hid a
  // record nor became an entry itself.
  EXPECT_EQ(ChildNames(burner.RootDirectory).size(), 5u);
  EXPECT_NE(Child(burner.RootDirectory, "REPORT.DOC"), nullptr);
}

TEST_F(ImportTest, ImportingTheSameSessionTwiceAddsNothing) {
  Press(BaseVolume(true));
  ASSERT_TRUE(burner.ImportSession(255));
  const int files = burner.FileCount(), dirs = burner.DirectoryCount();
  // The project is not cleared in between, so the second import meets the entries of the first.
  ASSERT_TRUE(burner.ImportSession(255));
  EXPECT_EQ(burner.FileCount(), files);
  EXPECT_EQ(burner.DirectoryCount(), dirs);
}

TEST_F(ImportTest, EmptyFileAtExtentZeroIsAnOrdinaryEntry) {
  const std::string iso = BaseVolume(true);
  const size_t record = disc::RecordOffset(iso, disc::Utf16(u"empty.txt"));
  // Offset 2 of a directory record is its extent, stored in both byte orders, so both halves are
  // overwritten.
  disc::PutBytes(iso, record + 2, disc::Both32(0));
  Press(iso);
  ASSERT_TRUE(burner.ImportSession(255));
  const TFEntry* empty = Child(burner.RootDirectory, "empty.txt");
  ASSERT_NE(empty, nullptr);
  // A file without data needs no sector, so extent 0 is accepted here and the entry is just not
  // marked as imported. The same extent on a file that has data is refused; see "file data claimed
  // at sector 0" below.
  EXPECT_FALSE(empty->Imported);
  EXPECT_EQ(empty->Size, 0);
}

// An impossible time keeps the record's date at midnight; an impossible date gives the time of
// the import, as any date a DOS time cannot hold.
TEST_F(ImportTest, ImpossibleRecordDatesDoNotStopTheImport) {
  const std::string iso = BaseVolume(true);
  // The record's date starts at offset 18 with year, month and day. Offset 21 is therefore the
  // hour, and 25, 61, 61 are an impossible hour, minute and second. Offset 19 on the next line is
  // the month, set to 13.
  disc::PutBytes(iso, disc::RecordOffset(iso, disc::Utf16(u"Report.doc;1")) + 21, {25, 61, 61});
  disc::PutBytes(iso, disc::RecordOffset(iso, disc::Utf16(u"A;1")) + 19, {13});
  Press(iso);
  const TDateTime before = NowDateTime();
  ASSERT_TRUE(burner.ImportSession(255));
  const TFEntry* report = Child(burner.RootDirectory, "Report.doc");
  const TFEntry* a = Child(burner.RootDirectory, "A;1.");
  ASSERT_TRUE(report && a);
  // A whole number of days has no time part, which is midnight.
  EXPECT_DOUBLE_EQ(report->DateTime, 44259.0);
  // DOS times step in two seconds, so the stamp may lie up to two seconds before the moment the
  // import began.
  EXPECT_GE(a->DateTime, before - 2.0 / 86400);
  EXPECT_LE(a->DateTime, NowDateTime());
}

TEST_F(ImportTest, BlankDiscAndDiscWithoutVolume) {
  Insert("cd-r");
  burner.ClearProject(65535, 8191);
  EXPECT_FALSE(burner.ImportSession(255));
  // A blank disc is turned down without a message, unlike the disc below, which has data but no
  // volume.
  EXPECT_TRUE(Messages.empty());

  const std::string junk = scratch.Write("junk.iso", std::string(400 * 2048, '\x5A'));
  Press(junk);
  EXPECT_FALSE(burner.ImportSession(255));
  EXPECT_TRUE(Logged(">>> ERROR IMPORTING SESSION 1 (ISO IMAGE NOT FOUND)", 4));
}

// Three sessions on a CD-R, each volume made by xorriso on top of the one before.
TEST_F(ImportTest, SessionNumberSelectsTheSessionRead) {
  Insert("cd-r");
  const std::string image = scratch / "disc.img";
  // start is the sector where the session being made begins, and previous is where the one before
  // it began. Both are 0 for the first session.
  uint32_t previous = 0, start = 0;
  for (int k = 1; k <= 3; ++k) {
    const std::string folder = "k" + std::to_string(k);
    Source(folder + "/s" + std::to_string(k) + ".txt", "session " + std::to_string(k));
    const std::string iso = scratch / ("s" + std::to_string(k) + ".iso");
    std::string options = "-J";
    if (k > 1) {
      // Each session here is one track, so the next free track has the number of the session about
      // to be written.
      ASSERT_TRUE(burner.ReadTrackInformation(static_cast<uint8_t>(k)));
      // The old start must be saved before NextWritable replaces it, because -C takes the pair
      // "last session start, next session start". For k = 2 that is 0 and the first writable
      // sector after session 1.
      previous = start;
      start = burner.TrackInformation.NextWritable;
      options += " -C " + std::to_string(previous) + "," + std::to_string(start) + " -M " +
                 disc::Quote(image);
    }
    disc::MakeVolume(scratch / ("src/" + folder), iso, options);
    // The volume goes to two places: onto the emulated disc that the import reads, and by dd into
    // disc.img, which xorriso merges from through -M in the next round. Both use the same start,
    // since extents count from the start of the disc.
    disc::WriteSession(iso, start);
    // The disc as xorriso must see it for the next session: each volume at its own start.
    disc::Shell("dd status=none conv=notrunc bs=2048 seek=" + std::to_string(start) +
                " if=" + disc::Quote(iso) + " of=" + disc::Quote(image));
  }

  struct Case {
    uint8_t session;
    std::vector<std::string> names;
  };
  // Each volume also lists the files of the sessions before it, so session 2 shows two names.
  // Session 5 does not exist and gives the same result as 255, the last session.
  const Case cases[] = {{255, {"s1.txt", "s2.txt", "s3.txt"}},
                        {1, {"s1.txt"}},
                        {2, {"s1.txt", "s2.txt"}},
                        {5, {"s1.txt", "s2.txt", "s3.txt"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.session});
    // Import adds to the project, so names left from the case before would spoil the comparison.
    burner.ClearProject(65535, 8191);
    Messages.clear();
    ASSERT_TRUE(burner.ImportSession(c.session));
    EXPECT_EQ(ChildNames(burner.RootDirectory), c.names) << Log();
  }
  // Files of earlier sessions keep their sectors.
  const auto first = disc::FileExtents(scratch / "s1.iso", true);
  // s1.iso was written at sector 0, so the extents inside it are also sectors of the disc.
  EXPECT_EQ(Child(burner.RootDirectory, "s1.txt")->Location,
            static_cast<int32_t>(first.at("/s1.txt").first));
}

// Volumes patched into something no writer makes: the import ends, reads nothing outside the
// directory or the disc, and keeps what is sound.
TEST_F(ImportTest, HostileVolumesEndAndKeepWhatIsSound) {
  // Still positive as a signed 32-bit number, so the sign does not give it away as out of range.
  const uint32_t kFar = 0x7FFFFFF0;
  auto record = [](const std::string& iso, const char16_t* name) {
    return disc::RecordOffset(iso, disc::Utf16(name));
  };
  // Reads the image anew on each call, so it sees patches already made. The temporary string lives
  // until GetLE32 has returned, which keeps the pointer valid.
  auto extentOf = [](const std::string& iso, size_t record) {
    return GetLE32(reinterpret_cast<const uint8_t*>(disc::ReadAll(iso).data()) + record + 2);
  };
  // The patch builds the expected message itself because the text often holds a sector known only
  // once the volume exists.
  struct Case {
    const char* what;
    // Patches the image whose Joliet root is at root; returns the message the import reports.
    std::function<std::string(const std::string& iso, uint32_t root)> patch;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"a folder pointing back at the root",
       [&](const std::string& iso, uint32_t root) {
         disc::PutBytes(iso, record(iso, u"Docs") + 2, disc::Both32(root));
         return FormatMessage(zenloConst::kDirectoryLoop, root);
       },
       {"Report.doc", "empty.txt"},
       {"Docs"}},
      {"a file below a folder turned into a folder that is the root",
       [&](const std::string& iso, uint32_t root) {
         // Offsets 2, 10 and 25 of the record are extent, data length and flags; flag 02h marks a
         // directory. The loop is thus found one level down, and Docs itself must stay.
         const size_t at = record(iso, u"big.bin");
         disc::PutBytes(iso, at + 2, disc::Both32(root));
         disc::PutBytes(iso, at + 10, disc::Both32(2048));
         disc::PutBytes(iso, at + 25, {0x02});
         return FormatMessage(zenloConst::kDirectoryLoop, root);
       },
       {"Docs", "Report.doc"},
       {}},
      {"a file extent far beyond the disc",
       [&](const std::string& iso, uint32_t) {
         disc::PutBytes(iso, record(iso, u"Report.doc;1") + 2, disc::Both32(kFar));
         return FormatMessage(zenloConst::kRecordOutsideVolume, kFar);
       },
       {"Docs", "empty.txt"},
       {"Report.doc"}},
      {"file data claimed at sector 0",
       [&](const std::string& iso, uint32_t) {
         disc::PutBytes(iso, record(iso, u"Report.doc;1") + 2, disc::Both32(0));
         return FormatMessage(zenloConst::kRecordOutsideVolume, 0);
       },
       {"Docs"},
       {"Report.doc"}},
      {"a folder of absurd length",
       [&](const std::string& iso, uint32_t) {
         const size_t at = record(iso, u"Docs");
         // 0xFFFFF800 is the largest multiple of 2048 that 32 bits hold, so the length is whole
         // sectors and only its size is wrong. The extent is untouched, and the message names it.
         disc::PutBytes(iso, at + 10, disc::Both32(0xFFFFF800));
         return FormatMessage(zenloConst::kRecordOutsideVolume, extentOf(iso, at));
       },
       {"Report.doc"},
       {"Docs"}},
      {"a file of absurd size",
       [&](const std::string& iso, uint32_t) {
         const size_t at = record(iso, u"Report.doc;1");
         disc::PutBytes(iso, at + 10, disc::Both32(0xFFFFFFFF));
         return FormatMessage(zenloConst::kRecordOutsideVolume, extentOf(iso, at));
       },
       {"Docs"},
       {"Report.doc"}},
      {"a record shorter than its identifier",
       [&](const std::string& iso, uint32_t root) {
         // The fixed part of a record takes 33 bytes and "A;1" another 6 in UTF-16, so a length of
         // 36 cuts the identifier. The next record is then sought inside this one, which is why no
         // other name is required to arrive.
         disc::PutBytes(iso, record(iso, u"A;1"), {36});
         return FormatMessage(zenloConst::kBadRecord, root);
       },
       {},
       {"A;1."}},
      {"an identifier longer than its record, the records after it whole",
       [&](const std::string& iso, uint32_t root) {
         // Offset 32 is the identifier's length. 33 + 200 runs past the record, but the record's
         // own length is intact, so the walk still finds the next one.
         disc::PutBytes(iso, record(iso, u"A;1") + 32, {200});
         return FormatMessage(zenloConst::kBadRecord, root);
       },
       {"Docs", "empty.txt", "Report.doc", "Папка"},
       {"A;1."}},
      {"an identifier of 216 bytes swallowing the records after it",
       [&](const std::string& iso, uint32_t) {
         const size_t at = record(iso, u"A;1");
         // Here the lengths agree: 33 + 216 = 249 fits into 250. The record is refused for its
         // long name instead, and the message quotes the raw 216 bytes, which include the records
         // swallowed.
         disc::PutBytes(iso, at, {250});
         disc::PutBytes(iso, at + 32, {216});
         return std::string(zenloConst::kImportNameTooLong) + "\n\r" +
                disc::ReadAll(iso).substr(at + 33, 216);
       },
       {},
       {"A;1."}},
      {"a root directory beyond the disc",
       [&](const std::string& iso, uint32_t) {
         // The Joliet descriptor is in sector 17, with its root record at byte 156 and the extent
         // 2 bytes into that.
         disc::PutBytes(iso, 17 * 2048 + 156 + 2, disc::Both32(kFar));
         return FormatMessage(zenloConst::kRecordOutsideVolume, kFar);
       },
       {},
       {"Report.doc", "Docs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Messages.clear();
    // Each case patches the image, so each gets a fresh one.
    const std::string iso = BaseVolume(true);
    const std::string bytes = disc::ReadAll(iso);
    const auto* joliet = reinterpret_cast<const uint8_t*>(bytes.data()) + 17 * 2048;
    // Type 2 marks a supplementary descriptor. This makes sure that sector 17 holds the Joliet one
    // before its root extent is read from it.
    ASSERT_EQ(joliet[0], 2);
    const std::string message = c.patch(iso, GetLE32(joliet + 158));
    Press(iso);
    // Damage inside the volume is reported as a message, and the import still counts as done, even
    // when the root itself cannot be read.
    EXPECT_TRUE(burner.ImportSession(255));
    for (const std::string& name : c.present)
      EXPECT_NE(Child(burner.RootDirectory, name), nullptr) << name;
    for (const std::string& name : c.absent)
      EXPECT_EQ(Child(burner.RootDirectory, name), nullptr) << name;
    EXPECT_TRUE(Logged(message, 4)) << message;
  }
}

TEST_F(ImportTest, RecordRunningPastItsSectorEndsThatSectorOnly) {
  // Forty names are enough to need a second sector. Each has 19 characters, so a record takes 33 +
  // 38 bytes, padded to 72, and about 27 fit into the first sector.
  for (int i = 0; i < 40; ++i) Source("file number " + std::to_string(100 + i) + ".txt", "x");
  const std::string iso = disc::MakeVolume(scratch / "src", scratch / "many.iso", "-J");
  const std::string bytes = disc::ReadAll(iso);
  const uint32_t root = GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 17 * 2048 + 158);
  // The last record of the root's first sector gets a length that ends beyond the sector.
  size_t pos = size_t{root} * 2048, last = pos;
  // A zero length byte means that no more records follow in this sector. last trails pos by one
  // record, so it ends on the final one.
  while (pos < size_t{root} * 2048 + 2048 && bytes[pos] != 0) {
    last = pos;
    // The cast matters where char is signed: a length above 127 would otherwise move pos
    // backwards.
    pos += static_cast<uint8_t>(bytes[pos]);
  }
  // Makes sure that a length of 255 really crosses the sector's end; otherwise the patch would
  // test something else.
  ASSERT_GT(last + 0xFF, size_t{root} * 2048 + 2048);
  disc::PutBytes(iso, last, {0xFF});
  Press(iso);
  ASSERT_TRUE(burner.ImportSession(255));
  EXPECT_EQ(burner.FileCount(), 39);  // every file but the damaged record, second sector included
  EXPECT_TRUE(Logged(FormatMessage(zenloConst::kBadRecord, root), 4));
}

TEST_F(ImportTest, ChainDeeperThanAnyRealTreeStopsAtItsBound) {
  std::string path;
  for (int i = 0; i < 70; ++i) path += "a/";
  Source(path + "leaf.txt", "leaf");
  Press(disc::MakeVolume(scratch / "src", scratch / "deep.iso", "-J"));
  ASSERT_TRUE(burner.ImportSession(255));
  // The leaf lies below 70 folders and is not reached, so the 63 entries counted as files are the
  // folders' own entries. The 64 directories are those 63 and the root.
  EXPECT_EQ(burner.DirectoryCount(), 64);
  EXPECT_EQ(burner.FileCount(), 63);
}

}  // namespace
