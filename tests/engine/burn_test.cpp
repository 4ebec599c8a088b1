// Recording projects to every writable medium of the emulated writer, read back by xorriso,
// isoinfo and 7z; sessions added to CD-R, DVD+R, DVD+RW and both kinds of DVD-RW.
#include <gtest/gtest.h>

#include <map>

#include "emulated_burner.h"

namespace {

using burn::Command;
using disc::Quote;
using disc::ReadAll;
using disc::Shell;

// name -> bytes of the files of one session.
using Files = std::map<std::string, std::string>;

class BurnTest : public burn::EmulatedBurnerTest {
 protected:
  void AddSource(Files& files, const std::string& name, const std::string& bytes) {
    Source(name, bytes);
    files[name] = bytes;
  }
  std::vector<std::string> Names(const Files& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
  }

  // Every file of the volume, read by three readers, equals its source; the volume has no
  // other file.
  void ExpectVolume(const std::string& iso, const Files& files) {
    const std::string listing = Shell("isoinfo -l -J -i " + Quote(iso) + " 2>/dev/null");
    const std::string x = scratch / ("x" + std::to_string(++checks));
    const std::string z = scratch / ("z" + std::to_string(checks));
    Shell("xorriso -abort_on FAILURE -osirrox on -indev " + Quote(iso) + " -extract / " + Quote(x) +
          " >/dev/null 2>&1");
    Shell("7z x -y -o" + Quote(z) + " " + Quote(iso) + " >/dev/null");
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      const std::string base = name.substr(name.rfind('/') + 1);
      EXPECT_NE(listing.find(base), std::string::npos) << listing;
      EXPECT_TRUE(ReadAll(x + "/" + name) == bytes) << "xorriso";
      EXPECT_TRUE(ReadAll(z + "/" + name) == bytes) << "7z";
      // isoinfo finds a file by its recorded name, version included.
      EXPECT_TRUE(Shell("isoinfo -J -i " + Quote(iso) + " -x " + Quote("/" + name + ";1")) == bytes)
          << "isoinfo";
    }
    const std::string found = Shell("cd " + Quote(x) + " && find . -type f | wc -l");
    EXPECT_EQ(std::stoul(found), files.size());
  }

  int checks = 0;
};

// A medium kind as a test name: "dvd+rw" gives dvdPrw.
std::string KindName(const char* kind) {
  std::string name = kind;
  for (char& c : name) {
    if (c == '-') c = '_';
    if (c == '+') c = 'P';
  }
  return name;
}

struct Medium {
  const char* kind;
  uint16_t blocks;  // sectors per WRITE (10)
};

class BurnEachMedium : public BurnTest, public ::testing::WithParamInterface<Medium> {};

TEST_P(BurnEachMedium, VolumeReadsBackEqualToItsSources) {
  const Medium m = GetParam();
  Insert(m.kind);
  Files files;
  AddSource(files, "readme.txt", "a small text\n");
  AddSource(files, "empty.dat", "");
  AddSource(files, "data/one.bin", burn::RandomBytes(100000, 1));
  AddSource(files, "data/deep/two.bin", burn::RandomBytes(63489, 2));
  AddSource(files, "data/deep/three.bin", burn::RandomBytes(63488, 3));
  Project(Names(files));
  ASSERT_EQ(Record(), "");
  EXPECT_EQ(finalizing, 1);
  EXPECT_TRUE(LoggedPrefix(">>> STARTING WRITE PROCESS ON " +
                           std::string(MediaTypeNames[burner.GetMediaType()]) + " AT "));

  // Data blocks at consecutive addresses, one WRITE (10) per block. DVD writes are all 32
  // sectors; on CD only the end of the data and the end of the padding may be shorter.
  std::vector<Command> writes;
  for (const Command& c : burner.Sent(0x2A))
    if (c.status == SS_COMP) writes.push_back(c);
  ASSERT_FALSE(writes.empty());
  const bool descriptorWrite = writes.size() > 1 && writes[0].Lba() == 0 && writes[1].Lba() == 0;
  if (descriptorWrite) writes.erase(writes.begin());
  const uint32_t start = writes[0].Lba();
  uint32_t next = start;
  int shorter = 0;
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].Lba(), next) << i;
    EXPECT_LE(writes[i].Blocks(), m.blocks) << i;
    shorter += writes[i].Blocks() < m.blocks;
    next += writes[i].Blocks();
  }
  EXPECT_LE(shorter, m.blocks == 32 ? 0 : 2);
  EXPECT_GE(next - start, burner.GetImageSize());
  ExpectVolume(Export(), files);
}

INSTANTIATE_TEST_SUITE_P(Media, BurnEachMedium,
                         ::testing::Values(Medium{"cd-r", 27}, Medium{"cd-rw", 27},
                                           Medium{"dvd-r", 32}, Medium{"dvd-rw-ro", 32},
                                           Medium{"dvd-rw-seq", 32}, Medium{"dvd+r", 32},
                                           Medium{"dvd+rw", 32}, Medium{"dvd-ram", 32}),
                         [](const auto& info) { return KindName(info.param.kind); });

struct Multisession {
  const char* kind;
  bool grownInPlace;  // one volume at sector 0 instead of one per session
  // Every session recorded as a continuation: a new disc's quick format would turn a
  // sequential DVD-RW into a restricted-overwrite one.
  bool keepSequential = false;
};

class BurnSessions : public BurnTest, public ::testing::WithParamInterface<Multisession> {};

// Three sessions, each adding files: each new volume holds the earlier files and its own,
// for the burner's own import and for readers that load that session.
TEST_P(BurnSessions, EachSessionTakesInTheLastOne) {
  const Multisession m = GetParam();
  Insert(m.kind);
  Files all;
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE(session);
    Files added;
    const std::string dir = "s" + std::to_string(session) + "/";
    AddSource(added, dir + "file.bin", burn::RandomBytes(40000 + session * 7000, session));
    AddSource(added, dir + "note.txt", "session " + std::to_string(session) + "\n");
    all.insert(added.begin(), added.end());
    Project(Names(added));
    ASSERT_EQ(Record(session > 1 || m.keepSequential), "");

    const uint32_t start = burner.StartAddress;
    if (m.grownInPlace) {
      ExpectVolume(Export(), all);
    } else {
      EXPECT_EQ(burner.GetSessionCount(), session);
      ExpectVolume(Export(session), all);
    }
    // xorriso loading the volume that starts at the session's first sector of the whole disc.
    const std::string x = scratch / ("sb" + std::to_string(session));
    Shell("xorriso -abort_on FAILURE -load sbsector " + std::to_string(start) +
          " -osirrox on -indev " + Quote(Export()) + " -extract / " + Quote(x) +
          " >/dev/null 2>&1");
    for (const auto& [name, bytes] : all) EXPECT_TRUE(ReadAll(x + "/" + name) == bytes) << name;
    // The burner's own import of the last session sees the same tree.
    burner.ClearProject(65535, 8191);
    ASSERT_TRUE(burner.ImportSession(255, burner.RootDirectory));
    for (const auto& [name, bytes] : all) {
      const TDEntry* d = burner.FindDirectory("\\" + name.substr(0, name.find('/')));
      ASSERT_NE(d, nullptr) << name;
      const TFEntry* f = disc::Child(d, name.substr(name.find('/') + 1));
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(f->Size, static_cast<int64_t>(bytes.size())) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Media, BurnSessions,
                         ::testing::Values(Multisession{"cd-r", false},
                                           Multisession{"dvd+r", false},
                                           Multisession{"dvd+rw", true},
                                           Multisession{"dvd-rw-ro", true},
                                           Multisession{"dvd-rw-seq", false, true}),
                         [](const auto& info) { return KindName(info.param.kind); });

TEST_F(BurnTest, ClosedCdRefusesAnotherSession) {
  Insert("cd-r");
  Files files;
  AddSource(files, "a.txt", "first\n");
  Project(Names(files));
  burner.FinalizeDisc = true;
  ASSERT_EQ(Record(), "");
  EXPECT_EQ(burner.GetDiscStatus(), 2);

  Files more;
  AddSource(more, "b.txt", "second\n");
  Project(Names(more));
  burner.FinalizeDisc = false;
  const std::string error = Record(true);
  EXPECT_EQ(error.rfind("WRITER ERROR [", 0), 0u) << error;
  ExpectVolume(Export(), files);
}

// Another program's volume on a DVD+RW keeps its file data right after its directories, inside
// the first 32 sectors that the new descriptors go to: that data must survive.
TEST_F(BurnTest, GrowingAnotherProgramsVolumeKeepsItsFiles) {
  Insert("dvd+rw");
  Files all;
  AddSource(all, "early/a.txt", "written by another program\n");
  AddSource(all, "early/b.bin", burn::RandomBytes(5000, 11));
  const std::string iso = scratch / "other.iso";
  Shell("genisoimage -quiet -J -o " + Quote(iso) + " " + Quote(scratch / "src/early"));
  ASSERT_LT(disc::FileExtents(iso, true).at("/a.txt").first, 32u);
  disc::WriteInPlace(iso);

  Files more;
  AddSource(more, "later/c.bin", burn::RandomBytes(200000, 12));
  Project(Names(more));
  ASSERT_EQ(Record(true), "");
  // The first volume's files sit at its root, the new one's below "later".
  Files expected = more;
  expected["a.txt"] = all["early/a.txt"];
  expected["b.bin"] = all["early/b.bin"];
  ExpectVolume(Export(), expected);
}

// A sequential DVD-RW holding a session of another program is not formatted (which would wipe
// that session) when the new volume takes it in; the drive then refuses the recording.
TEST_F(BurnTest, ContinuedSequentialDvdRwKeepsItsSession) {
  Insert("dvd-rw-seq");
  Files first;
  AddSource(first, "old/kept.bin", burn::RandomBytes(30000, 8));
  const std::string iso =
      disc::MakeVolume(scratch / "src/old", scratch / "first.iso", "-J -V FIRST");
  // Incremental writing, as page 05h sets it up for a DVD-RW, then the session closed.
  std::vector<uint8_t> page(8 + 52, 0);
  uint8_t* p = page.data() + 8;
  p[0] = 0x05, p[1] = 0x32, p[2] = 0x20, p[3] = 0xC5, p[4] = 0x08, p[5] = 0x10, p[13] = 16;
  ASSERT_EQ(disc::Execute({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, 2, page.data(),
                          static_cast<uint32_t>(page.size())),
            0);
  disc::WriteImageAt(iso, 0);
  ASSERT_EQ(disc::Execute({0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 0), 0);
  ASSERT_EQ(burner.GetSessionCount(), 1);

  Files more;
  AddSource(more, "new.txt", "more\n");
  Project(Names(more));
  // No quick format (it would wipe the disc): the new session follows the old one.
  EXPECT_EQ(Record(true), "");
  EXPECT_TRUE(burner.Sent(0x04).empty());
  EXPECT_TRUE(ReadAll(Export()).substr(0, 40000) == ReadAll(iso).substr(0, 40000));
  EXPECT_EQ(burner.GetSessionCount(), 2);
  Files all = more;
  all["kept.bin"] = first["old/kept.bin"];  // the first volume was made of old/'s content
  ExpectVolume(Export(2), all);
}

}  // namespace
