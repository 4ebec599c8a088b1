// Extraction of imported files, folders and sessions from the emulated writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "os/dispatcher.h"

#include "emulated_disc.h"
#include "read_only_folder.h"
#include "zenloConst.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using disc::Child;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// 2021-03-04 05:06:08 read as local time, which is how the record date reaches the file.
time_t SourceTime() {
  tm fields{};
  fields.tm_year = 121, fields.tm_mon = 2, fields.tm_mday = 4;
  fields.tm_hour = 5, fields.tm_min = 6, fields.tm_sec = 8, fields.tm_isdst = -1;
  return mktime(&fields);
}

time_t ModificationTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

// Every path below top, for checking where an extraction put things.
std::vector<std::string> PathsBelow(const fs::path& top) {
  std::vector<std::string> paths;
  for (const auto& item : fs::recursive_directory_iterator(top))
    paths.push_back(fs::relative(item.path(), top).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

class ExtractTest : public disc::EmulatedDiscTest {
 protected:
  static constexpr size_t kSizes[] = {0, 63488, 63489, 100000};

  void SetUp() override {
    EmulatedDiscTest::SetUp();
    for (size_t size : kSizes) Source("f" + std::to_string(size) + ".bin", Pattern(size));
    Source("Folder/inner.txt", "inner");
    Source("Folder/Sub/deep.txt", "deep");
    fs::create_directories(scratch.path() / "src/Folder/Empty");
    Source("evil_name_.x", "evil");
    iso = disc::MakeVolume(scratch / "src", scratch / "volume.iso", "-J");
    // A name that tries to climb out of the destination.
    disc::Patch(iso, disc::Utf16(u"evil_name_.x"), disc::Utf16(u"../../evil.x"));
    Press(iso);
    ASSERT_TRUE(burner.ImportSession(255));
    fs::create_directories(scratch.path() / "out/dest");
    dest = scratch / "out/dest";
  }

  const TFEntry& File(size_t size) {
    const TFEntry* entry = Child(burner.RootDirectory, "f" + std::to_string(size) + ".bin");
    EXPECT_NE(entry, nullptr);
    return *entry;
  }

  std::string iso, dest;
};

TEST_F(ExtractTest, FilesComeOutWholeWithTheirDate) {
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string to = dest + "/copy.bin";
    ASSERT_TRUE(burner.ExtractFile(File(size), to));
    EXPECT_TRUE(burner.ExtractError.empty());
    EXPECT_EQ(disc::ReadAll(to), Pattern(size));
    EXPECT_EQ(ModificationTime(to), SourceTime());
    EXPECT_TRUE(Logged(">>> EXTRACTING FILE f" + std::to_string(size) + ".bin TO " + to, 1));
  }
}

// A medium error placed just past or just inside what a file's reads cover shows where the
// 31-sector chunks fall; a failed read removes the partial copy.
TEST_F(ExtractTest, ReadsComeInChunksAndAnUnreadableSectorLeavesNoCopy) {
  struct Case {
    size_t size;
    uint32_t badSector;   // relative to the file's first sector
    int64_t failedChunk;  // first sector of the chunk that fails, -1 when the copy succeeds
  };
  const Case cases[] = {
      {63488, 31, -1},   // one command of 31 blocks
      {63489, 31, 31},   // then a second command of one block
      {100000, 48, 31},  // 31 blocks, then 18 (sectors 31 to 48)
      {100000, 49, -1}, {100000, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, bad sector " << c.badSector);
    const TFEntry& entry = File(c.size);
    ASSERT_EQ(vdrive_fault_medium_error(0, entry.Location + c.badSector), 0);
    const std::string to = dest + "/copy.bin";
    const bool ok = burner.ExtractFile(entry, to);
    ASSERT_EQ(vdrive_fault_clear(0), 0);
    if (c.failedChunk < 0) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(disc::ReadAll(to), Pattern(c.size));
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs::exists(to));
    EXPECT_FALSE(burner.ErrorMessage.empty());
    EXPECT_EQ(burner.ExtractError,
              FormatMessage(zenloConst::kCantReadSector,
                            static_cast<uint32_t>(entry.Location + c.failedChunk), to.c_str(),
                            burner.ErrorMessage.c_str()));
  }
}

TEST_F(ExtractTest, DestinationThatCannotBeWrittenIsAnError) {
  const std::string missing = dest + "/no such folder/copy.bin";
  EXPECT_FALSE(burner.ExtractFile(File(100000), missing));
  EXPECT_EQ(burner.ExtractError, FormatMessage(zenloConst::kCantCreateFile, missing.c_str()));

  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(burner.ExtractFile(File(100000), "/dev/full"));
    EXPECT_EQ(burner.ExtractError, FormatMessage(zenloConst::kCantWriteFile, "/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));  // a device is never removed
  }

  // A destination folder that is not there.
  EXPECT_FALSE(burner.ExtractDirectory(*burner.RootDirectory, dest + "/missing"));
  EXPECT_EQ(burner.ExtractError,
            FormatMessage(zenloConst::kCantCreateFolder, (dest + "/missing").c_str()));
}

// Links, files and folders already in the destination: nothing is written through a link or
// over a file; each of them is a name clash, a real folder takes the content.
TEST_F(ExtractTest, WhatStandsInTheWayIsANameClashAndNoLinkIsFollowed) {
  const fs::path outside = scratch.path() / "outside";
  fs::create_directories(outside / "linked");
  disc::WriteAll(outside / "target.txt", "outside");
  fs::create_symlink(outside / "target.txt", dest + "/f100000.bin");
  fs::create_symlink(outside / "new.txt", dest + "/f63488.bin");  // dangling
  fs::create_symlink(outside / "linked", dest + "/Folder");
  disc::WriteAll(dest + "/f0.bin", "keep me");
  fs::create_directories(dest + "/Folder (2)/Sub");  // a real folder takes the content
  disc::WriteAll(dest + "/Folder (2)/Sub/deep.txt", "older");
  disc::WriteAll(dest + "/f63489.bin", "");
  fs::create_directory(dest + "/f63489 (2).bin");  // a folder in the way of a file

  ASSERT_TRUE(burner.ExtractDirectory(*burner.RootDirectory, dest));
  EXPECT_EQ(disc::ReadAll(outside / "target.txt"), "outside");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_TRUE(fs::is_empty(outside / "linked"));
  EXPECT_EQ(disc::ReadAll(dest + "/f0.bin"), "keep me");
  EXPECT_EQ(disc::ReadAll(dest + "/f0 (2).bin"), "");
  EXPECT_EQ(disc::ReadAll(dest + "/f100000 (2).bin"), Pattern(100000));
  EXPECT_EQ(disc::ReadAll(dest + "/f63488 (2).bin"), Pattern(63488));
  EXPECT_EQ(disc::ReadAll(dest + "/f63489 (3).bin"), Pattern(63489));
  EXPECT_EQ(disc::ReadAll(dest + "/Folder (2)/inner.txt"), "inner");
  EXPECT_EQ(disc::ReadAll(dest + "/Folder (2)/Sub/deep.txt"), "older");
  EXPECT_EQ(disc::ReadAll(dest + "/Folder (2)/Sub/deep (2).txt"), "deep");
  EXPECT_TRUE(fs::is_symlink(dest + "/f100000.bin"));
  EXPECT_TRUE(fs::is_symlink(dest + "/Folder"));
}

// Names equal on the disc, or equal ignoring case, each keep a file or folder of their own (the
// destination may be a file system that ignores case).
TEST_F(ExtractTest, EqualNamesAndNamesEqualIgnoringCaseKeepApart) {
  const TFEntry& data = File(100000);
  const std::pair<std::string, std::string> files[] = {
      {"dup1.txt", "dup1.txt"}, {"dup1.txt", "dup1 (2).txt"}, {"dup1.txt", "dup1 (3).txt"},
      {"README", "README"},     {"readme", "readme (2)"},     {"ReadMe", "ReadMe (3)"},
  };
  std::vector<TFEntry> entries(std::size(files) + 2, data);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].Size = static_cast<int64_t>(i + 1);
  for (size_t i = 0; i < std::size(files); ++i) entries[i].LongName = files[i].first;
  TDEntry lower, upper;
  TFEntry& inLower = entries[std::size(files)];
  TFEntry& inUpper = entries[std::size(files) + 1];
  inLower.LongName = inUpper.LongName = "x.txt";
  inLower.Next = inUpper.Next = nullptr;
  lower.FirstChild = &inLower;
  upper.FirstChild = &inUpper;
  TFEntry sub, Sub;
  sub.LongName = "sub", Sub.LongName = "Sub";
  sub.Directory = &lower, Sub.Directory = &upper;
  std::vector<TFEntry*> order = {&sub, &Sub};
  for (size_t i = 0; i < std::size(files); ++i) order.push_back(&entries[i]);
  for (size_t i = 0; i < order.size(); ++i)
    order[i]->Next = i + 1 < order.size() ? order[i + 1] : nullptr;
  TDEntry top;
  top.FirstChild = order.front();

  ASSERT_TRUE(burner.ExtractDirectory(top, dest));
  std::vector<std::string> expected = {"dest", "dest/Sub (2)", "dest/Sub (2)/x.txt", "dest/sub",
                                       "dest/sub/x.txt"};
  for (const auto& [name, made] : files) expected.push_back("dest/" + made);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PathsBelow(scratch.path() / "out"), expected);
  for (size_t i = 0; i < std::size(files); ++i)
    EXPECT_EQ(disc::ReadAll(dest + "/" + files[i].second), Pattern(100000).substr(0, i + 1))
        << files[i].second;
  EXPECT_EQ(disc::ReadAll(dest + "/sub/x.txt").size(), std::size(files) + 1);
  EXPECT_EQ(disc::ReadAll(dest + "/Sub (2)/x.txt").size(), std::size(files) + 2);
}

TEST_F(ExtractTest, WholeSessionRecreatesTheTreeInsideTheDestinationOnly) {
  int seen = 0;
  ASSERT_TRUE(burner.ExtractDirectory(*burner.RootDirectory, dest,
                                      [&](const TFEntry&, const std::string& to) {
                                        EXPECT_EQ(to.rfind(dest + "/", 0), 0u) << to;
                                        return ++seen > 0;
                                      }));
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(PathsBelow(scratch.path() / "out"),
            (std::vector<std::string>{
                "dest", "dest/.._.._evil.x", "dest/Folder", "dest/Folder/Empty", "dest/Folder/Sub",
                "dest/Folder/Sub/deep.txt", "dest/Folder/inner.txt", "dest/f0.bin",
                "dest/f100000.bin", "dest/f63488.bin", "dest/f63489.bin"}));
  EXPECT_EQ(disc::ReadAll(dest + "/Folder/Sub/deep.txt"), "deep");
  EXPECT_EQ(disc::ReadAll(dest + "/.._.._evil.x"), "evil");
  EXPECT_EQ(ModificationTime(dest + "/Folder/inner.txt"), SourceTime());
}

TEST_F(ExtractTest, StoppingLeavesWhatWasCopiedAndCopiesNothingMore) {
  int copied = 0;
  ASSERT_TRUE(
      burner.ExtractDirectory(*burner.RootDirectory, dest,
                              [&](const TFEntry&, const std::string&) { return copied++ < 2; }));
  int files = 0;
  for (const auto& item : fs::recursive_directory_iterator(dest)) files += item.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST(ExtractionName, DiscNamesBecomeOneHarmlessComponent) {
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "я";
  std::string cut;
  for (int i = 0; i < 127; ++i) cut += "я";
  const std::pair<std::string, std::string> cases[] = {
      {"report.doc", "report.doc"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"...", "..."},
      {"a/b", "a_b"},
      {"/etc/passwd", "_etc_passwd"},
      {"../../x", ".._.._x"},
      {std::string("x\0y", 3), "x_y"},
      {std::string("\0\0", 2), "__"},
      {longName, cut},  // cut to 255 bytes, never inside a character
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(TZenloCDBurner::ExtractionName(name), expected) << name;
}

// A tree whose names try every way out of the destination, and names that only differ in
// what is made safe: each entry keeps a file of its own, with its own bytes.
TEST_F(ExtractTest, HostileNamesInTheTreeStayInsideTheDestination) {
  const std::string longName(300, 'L');
  const std::pair<std::string, std::string> files[] = {
      {"..", "__"},
      {"../../escape.txt", ".._.._escape.txt"},
      {"/tmp/abs", "_tmp_abs"},
      {"_tmp_abs", "_tmp_abs (2)"},
      {"__", "__ (2)"},
      {"a/b", "a_b"},
      {"a_b", "a_b (2)"},
      {"r/e.txt", "r_e.txt"},
      {"r_e (2).txt", "r_e (2).txt"},  // taken before the clash below needs it
      {"r_e.txt", "r_e (3).txt"},
      {".x/y", ".x_y"},
      {".x_y", ".x_y (2)"},
      {"_", "_ (2)"},  // the folder "." took "_"
      {longName + "1", std::string(255, 'L')},
      {longName + "2", std::string(251, 'L') + " (2)"},
  };
  const TFEntry& data = File(100000);
  std::vector<TFEntry> entries(std::size(files) + 1, data);
  // Each file a different length of the same data, so an overwrite shows.
  for (size_t i = 0; i < entries.size(); ++i) entries[i].Size = static_cast<int64_t>(i + 1);
  for (size_t i = 0; i < std::size(files); ++i) entries[i].LongName = files[i].first;
  TFEntry& inner = entries.back();
  inner.LongName = "..";
  inner.Next = nullptr;
  TDEntry dotDir;
  dotDir.FirstChild = &inner;
  TFEntry dot;
  dot.LongName = ".";
  dot.Directory = &dotDir;
  // The folder "." comes early, before the file "_".
  std::vector<TFEntry*> order = {&entries[0], &entries[1], &dot};
  for (size_t i = 2; i < std::size(files); ++i) order.push_back(&entries[i]);
  for (size_t i = 0; i < order.size(); ++i)
    order[i]->Next = i + 1 < order.size() ? order[i + 1] : nullptr;
  TDEntry top;
  top.FirstChild = order.front();

  ASSERT_TRUE(burner.ExtractDirectory(top, dest));
  std::vector<std::string> expected = {"dest", "dest/_", "dest/_/__"};
  for (const auto& [name, made] : files) expected.push_back("dest/" + made);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PathsBelow(scratch.path() / "out"), expected);
  for (size_t i = 0; i < std::size(files); ++i)
    EXPECT_EQ(disc::ReadAll(dest + "/" + files[i].second), Pattern(100000).substr(0, i + 1))
        << files[i].first;
  EXPECT_EQ(disc::ReadAll(dest + "/_/__"), Pattern(100000).substr(0, std::size(files) + 1));
}

// Extraction on its own thread: one event on this thread, progress in the snapshot, and a stop
// within one read that leaves no partial file.
class ExtractThreadTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    queue.Install();
    burner.OnExtractDone = [this](TObject* sender, const std::string& error) {
      EXPECT_EQ(sender, &burner);
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      done.push_back(error);
    };
  }
  void TearDown() override {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (burner.ThreadsRunning() && std::chrono::steady_clock::now() < until)
      queue.RunUntil([] { return false; }, 1ms);
    EXPECT_FALSE(burner.ThreadsRunning());
  }
  bool Extract(const std::vector<const TFEntry*>& entries, const std::function<void()>& poll = {}) {
    if (!burner.ExtractEntries(entries, dest)) return false;
    while (!queue.RunUntil([&] { return !done.empty(); }, 1ms))
      if (poll) poll();
    return done.size() == 1;
  }

  os::TMainThreadQueue queue;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> done;
};

TEST_F(ExtractThreadTest, EntriesComeOutWithProgressAndOneEvent) {
  const TFEntry* folder = Child(burner.RootDirectory, "Folder");
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(Extract({&File(100000), folder, &File(100000)}));
  EXPECT_EQ(done, std::vector<std::string>{""});
  EXPECT_EQ(PathsBelow(dest),
            (std::vector<std::string>{"Folder", "Folder/Empty", "Folder/Sub", "Folder/Sub/deep.txt",
                                      "Folder/inner.txt", "f100000 (2).bin", "f100000.bin"}));
  EXPECT_EQ(disc::ReadAll(dest + "/f100000 (2).bin"), Pattern(100000));
  const TZenloCDBurner::TProgress p = burner.Progress();
  EXPECT_EQ(p.Phase, TPhase::Done);
  EXPECT_EQ(p.ExtractFilesDone, 4);
  EXPECT_EQ(p.ExtractFilesTotal, 4);
  EXPECT_EQ(p.ExtractBytesDone, 2 * 100000 + 5 + 4);
  EXPECT_EQ(p.ExtractBytesTotal, p.ExtractBytesDone);
  EXPECT_EQ(p.ExtractCurrentFile, "");
}

TEST_F(ExtractThreadTest, StoppedMidFileLeavesNoPartialFile) {
  Source("big/big.bin", Pattern(8 << 20));
  Press(disc::MakeVolume(scratch / "src/big", scratch / "big.iso", "-J"));
  ASSERT_TRUE(burner.ImportSession(255));
  // Ten times slower than the drive, the reads take about ten seconds: the stop comes within them.
  ASSERT_EQ(vdrive_set_time_scale(0, 10), 0);
  const TFEntry* big = Child(burner.RootDirectory, "big.bin");
  ASSERT_NE(big, nullptr);
  std::string current;
  int64_t atStop = 0;
  ASSERT_TRUE(Extract({big}, [&] {
    const TZenloCDBurner::TProgress p = burner.Progress();
    if (atStop == 0 && p.ExtractBytesDone > 0) {
      atStop = p.ExtractBytesDone;
      current = p.ExtractCurrentFile;
      burner.AbortWrite();
    }
  }));
  EXPECT_EQ(done, std::vector<std::string>{zenloConst::kOperationAborted});
  EXPECT_EQ(current, dest + "/big.bin");
  EXPECT_GT(atStop, 0);
  EXPECT_LT(burner.Progress().ExtractBytesDone, 8 << 20) << "stopped within the file";
  EXPECT_TRUE(PathsBelow(dest).empty()) << "the partial file is removed";
}

// A folder that cannot be made: with a handler the extraction tells it and goes on with the
// next entry, a file that cannot be made still ends it; without one it ends at the folder.
TEST_F(ExtractThreadTest, FolderThatCannotBeMadeIsSkippedWhenTheFrontEndTellsIt) {
  const TFEntry* folder = Child(burner.RootDirectory, "Folder");
  ASSERT_NE(folder, nullptr);
  const std::string empty = dest + "/Folder/Empty";
  const std::string inner = dest + "/Folder/inner.txt";
  fs::create_directories(dest + "/Folder/Sub");  // entered, so something is made after Empty
  for (const bool handled : {true, false}) {
    SCOPED_TRACE(handled);
    fs::remove(dest + "/Folder/Sub/deep.txt");
    done.clear();
    std::vector<std::string> failed;
    burner.OnExtractFolderFailed = [&](TObject*, const std::string& error) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      failed.push_back(error);
    };
    if (!handled) burner.OnExtractFolderFailed = nullptr;
    {
      const ReadOnlyFolder readOnly(dest + "/Folder");
      ASSERT_TRUE(Extract({folder}));
    }
    const std::string noFolder = FormatMessage(zenloConst::kCantCreateFolder, empty.c_str());
    if (handled) {
      EXPECT_EQ(failed, std::vector<std::string>{noFolder});
      EXPECT_EQ(done, std::vector<std::string>{
                          FormatMessage(zenloConst::kCantCreateFile, inner.c_str())});
      EXPECT_EQ(disc::ReadAll(dest + "/Folder/Sub/deep.txt"), "deep");
    } else {
      EXPECT_EQ(done, std::vector<std::string>{noFolder});
    }
    EXPECT_EQ(PathsBelow(dest),
              (handled ? std::vector<std::string>{"Folder", "Folder/Sub", "Folder/Sub/deep.txt"}
                       : std::vector<std::string>{"Folder", "Folder/Sub"}));
  }
  burner.OnExtractFolderFailed = nullptr;
}

// Discs of other tools with names ordinary on Linux: no dot, equal ignoring case, equal (patched
// in), made only of zero bytes (patched in). Each record is listed and extracted on its own.
TEST_F(ExtractTest, PeerDiscsGiveEveryRecordAFileUnderTheNameReadersShow) {
  const fs::path src = scratch.path() / "peer";
  const std::pair<const char*, const char*> files[] = {
      {"README", "upper"}, {"readme", "lower"}, {"Sub/b.txt", "b"}, {"sub/a.txt", "a"},
      {"dup1.txt", "d1"},  {"dup2.txt", "d2"},  {"dup3.txt", "d3"}, {"nul.txt", "zeros"}};
  for (const auto& [name, bytes] : files) {
    fs::create_directories((src / name).parent_path());
    disc::WriteAll(src / name, bytes);
  }
  const std::string writers[] = {"xorriso -as mkisofs -quiet -J", "genisoimage -quiet -J"};
  for (const std::string& writer : writers) {
    SCOPED_TRACE(writer);
    const std::string iso = scratch / "peer.iso";
    disc::Shell(writer + " -o " + disc::Quote(iso) + " " + disc::Quote(src) + " 2>/dev/null");
    disc::Patch(iso, disc::Utf16(u"dup2.txt"), disc::Utf16(u"dup1.txt"));
    disc::Patch(iso, disc::Utf16(u"dup3.txt"), disc::Utf16(u"dup1.txt"));
    disc::Patch(iso, disc::Utf16(u"nul.txt"), std::string(14, '\0'));
    Press(iso);
    ASSERT_TRUE(burner.ImportSession(255));
    const std::string out = scratch / "peer-out";
    fs::remove_all(out);
    fs::create_directories(out);
    ASSERT_TRUE(burner.ExtractDirectory(*burner.RootDirectory, out)) << burner.ExtractError;
    const std::pair<const char*, const char*> made[] = {
        {"README", "upper"},     {"Sub/b.txt", "b"},     {"_", "zeros"},
        {"dup1.txt", "d1"},      {"dup1 (2).txt", "d2"}, {"dup1 (3).txt", "d3"},
        {"readme (2)", "lower"}, {"sub (2)/a.txt", "a"}};
    std::vector<std::string> expected = {"Sub", "sub (2)"};
    for (const auto& [name, bytes] : made) {
      expected.push_back(name);
      EXPECT_EQ(disc::ReadAll(out + "/" + name), bytes) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PathsBelow(out), expected);
  }
  const std::string cli = std::string(ORVENNA_BINARY_DIR) + "/bin/orvenna-cli";
  const std::string listing = disc::Shell(
      "ORVENNA_VDRIVE_STATE=" + disc::Quote(scratch / "vdrive") + " " + cli + " sessions");
  EXPECT_NE(listing.find("\n  README  5 bytes"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n  readme  5 bytes"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n  Sub/\n    b.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n  sub/\n    a.txt"), std::string::npos) << listing;
}

// orvenna-cli on the same emulated disc, in its own process.
TEST_F(ExtractTest, CommandLineListsSessionsAndExtractsAFolder) {
  const std::string cli = std::string(ORVENNA_BINARY_DIR) + "/bin/orvenna-cli";
  const std::string env = "ORVENNA_VDRIVE_STATE=" + disc::Quote(scratch / "vdrive") + " ";
  const std::string listing = disc::Shell(env + cli + " sessions");
  EXPECT_NE(listing.find("Session 001"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  Folder/\n    Empty/\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("deep.txt  4 bytes"), std::string::npos) << listing;

  const std::string out = disc::Shell(env + cli + " extract 1 folder " + disc::Quote(dest));
  EXPECT_NE(out.find("Extracted 2 file(s), 9 bytes"), std::string::npos) << out;
  EXPECT_EQ(disc::ReadAll(dest + "/Folder/Sub/deep.txt"), "deep");
  EXPECT_TRUE(fs::is_directory(dest + "/Folder/Empty"));

  // A failure is reported with the engine's message and a non-zero status.
  const int status =
      std::system((env + cli + " extract 1 f100000.bin /proc/nowhere >/dev/null 2>&1").c_str());
  EXPECT_NE(status, 0);
  // A session the disc does not have is refused, not replaced by the last one.
  EXPECT_NE(
      std::system((env + cli + " extract 2 " + disc::Quote(dest) + " >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
