#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "os/dispatcher.h"
#include "temp_dir.h"
#include "zenloCDBC.h"
#include "zenloConst.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A burner whose events arrive on this thread through a pumped queue.
class ImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    queue.Install();
    burner.OnWriteDone = [this](TObject* sender, const std::string& error) {
      EXPECT_EQ(sender, &burner);
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      ++doneCalls;
      doneError = error;
    };
  }

  // Adds a file of these bytes at the top of the project; returns its source path.
  std::string AddFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir.Write("src/" + name, bytes);
    EXPECT_EQ(burner.AddFile("\\", path, false), 1);
    return path;
  }

  // Only against a hang: saves of tens of megabytes under the thread sanitizer on a busy
  // machine take a minute.
  static constexpr auto kHangGuard = 180s;

  // Saves to out and pumps events until OnWriteDone came; false when it never came.
  bool Save(const std::string& out) {
    if (!burner.CreateImageFile(out)) return false;
    return queue.RunUntil([&] { return doneCalls > 0; }, kHangGuard);
  }

  // Waits for the end of a save whose output Reader reads. A save that does not end keeps its
  // FIFO open, so the reader is left running then: the failure is reported, not a hang.
  bool Ended(std::thread& Reader) {
    const bool ended = queue.RunUntil([&] { return doneCalls > 0; }, kHangGuard);
    if (ended)
      Reader.join();
    else
      Reader.detach();
    return ended;
  }

  TempDir dir;
  os::TMainThreadQueue queue;
  TZenloCDBurner burner;
  const std::thread::id mainThread = std::this_thread::get_id();
  int doneCalls = 0;
  std::string doneError = "unset";
};

TEST_F(ImageFile, TinyProjectIsPaddedToThreeHundredSectorsWithPostGap) {
  AddFile("one", "x");
  for (bool postGap : {true, false}) {
    doneCalls = 0;
    burner.WritePostGap = postGap;
    const std::string out = dir / "out.iso";
    ASSERT_TRUE(Save(out));
    EXPECT_EQ(doneError, "");
    const uintmax_t expect = postGap ? 614400 : burner.ImageSize * 2048;
    EXPECT_EQ(fs::file_size(out), expect);
    EXPECT_EQ(burner.BytesWritten, static_cast<int64_t>(expect));
    EXPECT_FALSE(burner.WriteInProgress);
    EXPECT_EQ(burner.GetCacheFillPercent(), 0);
  }
  queue.RunUntil([] { return false; }, 20ms);
  EXPECT_EQ(doneCalls, 1);  // once per save, nothing late
}

TEST_F(ImageFile, TargetInAMissingFolderLeavesNoFile) {
  AddFile("one", "x");
  const std::string out = dir / "missing/out.iso";
  ASSERT_TRUE(Save(out));
  EXPECT_EQ(doneError, FormatMessage(zenloConst::kCantCreateFile, out.c_str()));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(doneCalls, 1);
}

TEST_F(ImageFile, AbortLeavesAShorterFile) {
  AddFile("big", std::string(16 << 20, 'b'));
  burner.SetCacheSize(2 << 20);
  const std::string out = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  ASSERT_TRUE(burner.CreateImageFile(out));
  // Nobody reads the FIFO yet: the save holds in a write once the pipe is full, whatever the
  // load, and the stop comes while it is being written.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((burner.GetCacheFillPercent() != 97 || burner.BytesWritten == 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_GT(burner.BytesWritten, 0);
  burner.AbortWrite();
  const int in = ::open(out.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(in, 0);
  ASSERT_EQ(::fcntl(in, F_SETFL, 0), 0);
  int64_t read = 0;
  std::thread reader([in, &read] {
    std::vector<char> chunk(1 << 16);
    for (ssize_t n; (n = ::read(in, chunk.data(), chunk.size())) > 0;) read += n;
    ::close(in);
  });
  ASSERT_TRUE(Ended(reader));
  EXPECT_EQ(doneError, zenloConst::kOperationAborted);
  EXPECT_GT(read, 0);
  EXPECT_LT(read, burner.ImageSize * 2048);
}

TEST_F(ImageFile, ReplacesAnExistingFile) {
  AddFile("one", "x");
  burner.WritePostGap = false;
  const std::string out = dir.Write("out.iso", std::string(3 << 20, 'o'));
  ASSERT_TRUE(Save(out));
  EXPECT_EQ(doneError, "");
  EXPECT_EQ(fs::file_size(out), static_cast<uintmax_t>(burner.ImageSize * 2048));
}

TEST_F(ImageFile, AFailedWriteIsAnErrorNamingTheFile) {
  AddFile("one", "x");
  ASSERT_TRUE(Save("/dev/full"));
  EXPECT_EQ(doneError, FormatMessage(zenloConst::kCantWriteFile, "/dev/full"));
}

TEST_F(ImageFile, SourceMissingBeforePrimingEndsThroughTheEvent) {
  const std::string gone = AddFile("gone", "soon gone");
  fs::remove(gone);
  const std::string out = dir / "out.iso";
  EXPECT_TRUE(Save(out));
  EXPECT_EQ(doneCalls, 1);
  EXPECT_EQ(doneError, FormatMessage(zenloConst::kCantOpenFile, gone.c_str()));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(burner.WriteInProgress);
}

TEST_F(ImageFile, SourceChangedDuringTheSaveEndsItNamingTheFile) {
  burner.SetCacheSize(2 << 20);
  AddFile("big", std::string(8 << 20, 'b'));  // fills the cache before the next file is read
  const std::string gone = AddFile("gone", "12345");
  const std::string grown = AddFile("grown", "1234");
  struct Case {
    std::string path;
    const char* format;
    void (*change)(const std::string&);
  };
  for (const Case& c :
       {Case{gone, zenloConst::kCantOpenFile, [](const std::string& p) { fs::remove(p); }},
        Case{grown, zenloConst::kFileChanged,
             [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }}}) {
    doneCalls = 0;
    c.change(c.path);
    ASSERT_TRUE(Save(dir / "out.iso"));
    EXPECT_EQ(doneError, FormatMessage(c.format, c.path.c_str()));
    dir.Write("src/gone", "12345");
  }
}

// Opened at the right size and cut while the cache reads it: the reads come up short.
TEST_F(ImageFile, SourceShrinkingWhileItIsReadEndsTheSaveNamingIt) {
  burner.SetCacheSize(2 << 20);
  const std::string big = AddFile("big", std::string(8 << 20, 'b'));
  const std::string out = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  ASSERT_TRUE(burner.CreateImageFile(out));
  // Nobody reads the FIFO yet: the cache fills and stops inside the file. The writer opens the
  // FIFO for reading and writing, which never waits; until it has, a reader would find no writer
  // and read the end at once, leaving the save blocked in its next write.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((burner.GetCacheFillPercent() != 97 || burner.BytesWritten == 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(burner.GetCacheFillPercent(), 97);
  ASSERT_GT(burner.BytesWritten, 0);
  // Opened before the cut: the save may end before a reader would have found the FIFO open.
  const int in = ::open(out.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(in, 0);
  ASSERT_EQ(::fcntl(in, F_SETFL, 0), 0);
  fs::resize_file(big, 1 << 20);
  std::thread reader([in] {
    std::vector<char> chunk(1 << 16);
    while (::read(in, chunk.data(), chunk.size()) > 0) {
    }
    ::close(in);
  });
  ASSERT_TRUE(Ended(reader));
  EXPECT_EQ(doneError, FormatMessage(zenloConst::kFileChanged, big.c_str()));
}

TEST_F(ImageFile, FillPercentFollowsTheCacheWhileASaveRuns) {
  burner.SetCacheSize(2 << 20);
  AddFile("big", std::string(8 << 20, 'b'));
  const std::string out = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  EXPECT_EQ(burner.GetCacheFillPercent(), 0);
  ASSERT_TRUE(burner.CreateImageFile(out));
  // Nobody reads the FIFO yet: the writer stalls and the cache fills to 31 of 32 blocks.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (burner.GetCacheFillPercent() != 97 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(burner.GetCacheFillPercent(), 97);
  EXPECT_TRUE(burner.WriteInProgress);
  std::thread reader([out] {
    std::ifstream in(out, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    }
  });
  ASSERT_TRUE(Ended(reader));
  EXPECT_EQ(doneError, "");
  EXPECT_EQ(burner.GetCacheFillPercent(), 0);
}

// Large files go into a regular image file by the kernel's copy, starting on 4 KiB (64 KiB from
// 32 MiB) and keeping the holes of a sparse source; on another file system (where the kernel may
// refuse to copy between the two) by reads and writes, keeping the holes too; a FIFO gets them
// through the cache. Each way each file's bytes stand where its record says, and the progress
// reaches the whole image.
TEST_F(ImageFile, LargeFilesArriveWholeInAFileAndInAFifo) {
  AddFile("small", "x");
  const std::string sparse = dir.Write("src/sparse", "");
  fs::resize_file(sparse, (5 << 20) + 3);
  for (const int64_t at : {0ll, 2ll << 20, (5ll << 20) + 3 - 12}) {
    std::fstream f(sparse, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f << "marked bytes";
  }
  ASSERT_EQ(burner.AddFile("\\", sparse, false), 1);
  std::string full(3 << 20, 'f');
  for (size_t i = 0; i < full.size(); i += 4096) full[i] = static_cast<char>(i >> 12);
  AddFile("dense", full);
  const std::string huge = dir.Write("src/huge", "");
  fs::resize_file(huge, 32 << 20);
  ASSERT_EQ(burner.AddFile("\\", huge, false), 1);
  // Shared memory is another file system than the scratch folder's on most machines; where it is
  // missing or the same, that case is left out.
  std::optional<TempDir> other;
  struct stat scratch {};
  struct stat shm {};
  if (::stat(dir.path().c_str(), &scratch) == 0 && ::stat("/dev/shm", &shm) == 0 &&
      shm.st_dev != scratch.st_dev && ::access("/dev/shm", W_OK) == 0)
    other.emplace("/dev/shm");
  for (const char* where : {"regular file", "regular file elsewhere", "FIFO"}) {
    SCOPED_TRACE(where);
    const bool fifo = where == std::string("FIFO");
    const bool elsewhere = where == std::string("regular file elsewhere");
    if (elsewhere && !other) continue;
    doneCalls = 0;
    const std::string out = elsewhere ? *other / "out.iso" : dir / (fifo ? "out.fifo" : "out.iso");
    std::string image;
    std::thread reader;
    if (fifo) {
      ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
      ASSERT_TRUE(burner.CreateImageFile(out));
      // Read in blocks: the save goes only as fast as its reader.
      reader = std::thread([out, &image] {
        std::ifstream in(out, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        image = std::move(all).str();
      });
      ASSERT_TRUE(Ended(reader));
    } else {
      ASSERT_TRUE(Save(out));
      std::ifstream in(out, std::ios::binary);
      image.assign(std::istreambuf_iterator<char>(in), {});
      struct stat st {};
      ASSERT_EQ(::stat(out.c_str(), &st), 0);
      EXPECT_LT(st.st_blocks * 512, st.st_size) << "the holes were written";
    }
    ASSERT_EQ(doneError, "");
    ASSERT_EQ(image.size(), static_cast<size_t>(burner.ImageSize * 2048));
    EXPECT_EQ(burner.BytesWritten, burner.ImageSize * 2048);
    for (const auto& e : burner.Files) {
      SCOPED_TRACE(e->SourcePath);
      const int64_t at = (burner.FirstFileLocation + int64_t{e->Location}) * 2048;
      if (!fifo && e->Size >= (1 << 20)) {
        EXPECT_EQ(at % (e->Size >= (32 << 20) ? 65536 : 4096), 0);
      }
      std::ifstream in(e->SourcePath, std::ios::binary);
      const std::string source{std::istreambuf_iterator<char>(in), {}};
      EXPECT_TRUE(image.compare(static_cast<size_t>(at), source.size(), source) == 0);
    }
  }
}

TEST(ImageFileLifetime, BurnerGoneDuringASaveLeavesNothingBehind) {
  TempDir dir;
  os::TMainThreadQueue queue;  // installed, never pumped: the event cannot be delivered
  queue.Install();
  int doneCalls = 0;
  {
    TZenloCDBurner burner;
    burner.OnWriteDone = [&](TObject*, const std::string&) { ++doneCalls; };
    burner.SetCacheSize(2 << 20);
    ASSERT_EQ(burner.AddFile("\\", dir.Write("big", std::string(8 << 20, 'b')), false), 1);
    ASSERT_TRUE(burner.CreateImageFile(dir / "out.iso"));
  }
  queue.RunUntil([] { return false; }, 20ms);  // a late event finds no burner and does nothing
  EXPECT_EQ(doneCalls, 0);
}

}  // namespace
