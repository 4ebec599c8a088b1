/*
 * Runs the cache's producer thread over small projects and compares the stream it delivers, byte
 * for byte, with one assembled by hand. A test fills a CacheRun with a header and file entries,
 * starts the thread and drains it until GetBlock returns 0, after which LastError tells success
 * from failure. Producer and consumer share the run's lock, and the tests hold it around GetBlock.
 * The thread works on the run's own lock and header, so the run must be declared before the cache
 * and thus destroyed after it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "temp_dir.h"
#include "zenloCDBC.h"
#include "zenloCache.h"
#include "zenloConst.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kSector = 2048;

// The bytes repeat every 251 positions, which does not divide 2048: the second sector starts 29
// above the first (2048 * 7 % 251). A sector that is lost, repeated or swapped therefore shows up
// in a comparison.
std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
  return s;
}

// Rounds up to whole sectors with zeros: 2049 bytes become 4096, while 2048 and 0 stay as they
// are.
std::string PadToSector(std::string s) {
  s.resize((s.size() + kSector - 1) / kSector * kSector, '\0');
  return s;
}

// One cache run over a small project; takes every block and keeps what came out.
struct CacheRun {
  std::recursive_mutex lock;
  std::vector<uint8_t> header;
  std::vector<std::unique_ptr<TFEntry>> files;
  std::vector<int32_t> counts;
  std::string stream;

  void AddFile(const std::string& path, int64_t size, int32_t attr = 0x20) {
    auto f = std::make_unique<TFEntry>();
    f->SourcePath = path;
    f->Size = size;
    f->Attr = attr;
    files.push_back(std::move(f));
  }

  std::unique_ptr<TCacheThread> Start(int64_t total, int32_t blockSize = 8192,
                                      int32_t cacheSize = 8192 * 8, bool pad = false,
                                      const std::string& boot = "", int32_t bootSectors = 0,
                                      int32_t headerPadding = 0, const std::string& image = "") {
    return std::make_unique<TCacheThread>(cacheSize, lock, blockSize, pad, boot, bootSectors, total,
                                          header, headerPadding, image, files);
  }

  // Takes blocks until the end of the stream; returns the last error.
  std::string Drain(TCacheThread& cache) {
    std::vector<uint8_t> buffer(TCacheBlock::Capacity);
    while (true) {
      int32_t n;
      {
        std::lock_guard hold(lock);
        n = cache.GetBlock(buffer.data());
      }
      if (n == 0) break;
      // A negative count means only that nothing is queued yet. The wait comes after the lock is
      // released, since the producer needs it to queue a block.
      if (n < 0) {
        cache.WaitForBlock(10ms);
        continue;
      }
      counts.push_back(n);
      stream.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    return cache.LastError();
  }
};

TEST(Cache, StreamsHeaderAndFilesAcrossBlockBoundaries) {
  TempDir dir;
  CacheRun run;
  const std::string head = Pattern(3 * kSector, 'h');  // not a multiple of the block size
  run.header.assign(head.begin(), head.end());
  const std::string a = Pattern(1, 'a'), b = Pattern(2048, 'b'), c = Pattern(2049, 'c'),
                    d = Pattern(20000, 'd');
  run.AddFile(dir.Write("a", a), 1);
  run.AddFile(dir.Write("empty", ""), 0);
  run.AddFile(dir.Write("b", b), 2048);
  // Neither this directory (attribute 0x10) nor the entry without a source below adds bytes,
  // though the latter has size 5.
  run.AddFile(dir / "sub", 0, 0x10);
  run.AddFile("", 5);  // imported: no source
  run.AddFile(dir.Write("c", c), 2049);
  run.AddFile(dir.Write("d", d), 20000);
  const std::string expect = head + PadToSector(a) + b + PadToSector(c) + PadToSector(d);
  auto cache = run.Start(static_cast<int64_t>(expect.size()));
  EXPECT_EQ(run.Drain(*cache), "");
  EXPECT_EQ(run.stream, expect);
  // The stream is 34816 bytes, so four blocks of 8192 and a last one of 2048: only the last may be
  // short, and it still holds whole sectors.
  for (size_t i = 0; i < run.counts.size(); ++i) {
    EXPECT_EQ(run.counts[i] % kSector, 0);
    if (i + 1 < run.counts.size()) {
      EXPECT_EQ(run.counts[i], 8192) << i;
    }
  }
  EXPECT_TRUE(run.header.empty());
  EXPECT_TRUE(cache->Done());
  EXPECT_EQ(cache->FillLevel(), 0);
}

TEST(Cache, PadsAProjectToThreeHundredSectorsOnlyWhenAsked) {
  for (bool pad : {false, true}) {
    CacheRun run;
    run.header.assign(100 * kSector, 0x5A);
    // The total stays at 100 sectors in both runs, so padding is not part of it; the padded stream
    // grows from 204800 to 614400 bytes.
    auto cache = run.Start(100 * kSector, 65536, 2 << 20, pad);
    EXPECT_EQ(run.Drain(*cache), "");
    ASSERT_EQ(run.stream.size(), pad ? 614400u : 204800u);
    EXPECT_EQ(run.stream.find_first_not_of('\x5A'), pad ? 204800u : std::string::npos);
    if (pad) {
      EXPECT_EQ(run.stream.find_first_not_of('\0', 204800), std::string::npos);
    }
  }
}

TEST(Cache, BootImageComesBeforeTheHeaderPadding) {
  TempDir dir;
  CacheRun run;
  const std::string head = Pattern(6 * kSector, 'h');
  run.header.assign(head.begin(), head.end());
  run.header.resize(10 * kSector, 0);  // the last 4 sectors are lead padding
  const std::string boot = Pattern(5000, 'B'), file = Pattern(300, 'f');
  run.AddFile(dir.Write("f", file), 300);
  // The boot image's 5000 bytes fill the 3 sectors announced to Start, and go between the 6 real
  // header sectors and the 4 of padding.
  const std::string expect =
      head + PadToSector(boot) + std::string(4 * kSector, '\0') + PadToSector(file);
  auto cache = run.Start(static_cast<int64_t>(expect.size()), 8192, 8192 * 8, false,
                         dir.Write("boot.img", boot), 3, 4);
  EXPECT_EQ(run.Drain(*cache), "");
  EXPECT_EQ(run.stream, expect);
}

TEST(Cache, ImageModeStreamsTheFileAloneWithoutPadding) {
  TempDir dir;
  CacheRun run;
  run.header.assign(kSector, 1);
  run.AddFile(dir.Write("ignored", "x"), 1);
  const std::string image = Pattern(1000000, 'i');
  // 1000000 bytes need 489 sectors. The header and the file entry are there to show that image
  // mode leaves both out.
  auto cache = run.Start(489 * kSector, 65536, 2 << 20, true, "", 0, 0, dir.Write("in.iso", image));
  EXPECT_EQ(run.Drain(*cache), "");
  EXPECT_EQ(run.stream, PadToSector(image));
  EXPECT_EQ(run.header.size(), static_cast<size_t>(kSector));
}

TEST(Cache, FailuresEndTheStreamWithTheirMessage) {
  TempDir dir;
  const std::string five = dir.Write("five", "12345");
  struct Case {
    const char* name;
    std::string path;
    int64_t size, total;
    std::string error;
  };
  // The file holds 5 bytes, so a recorded size of 9 or 3 is reported as a change. In the last case
  // the file is right but fills one sector where the total promises two.
  const Case cases[] = {
      {"missing", dir / "gone", 5, kSector,
       FormatMessage(zenloConst::kCantOpenFile, (dir / "gone").c_str())},
      {"shrank", five, 9, kSector, FormatMessage(zenloConst::kFileChanged, five.c_str())},
      {"grew", five, 3, kSector, FormatMessage(zenloConst::kFileChanged, five.c_str())},
      {"layout disagrees", five, 5, 2 * kSector, zenloConst::kStreamSizeMismatch},
  };
  for (const Case& c : cases) {
    CacheRun run;
    run.AddFile(c.path, c.size);
    auto cache = run.Start(c.total);
    EXPECT_EQ(run.Drain(*cache), c.error) << c.name;
    EXPECT_TRUE(cache->Done()) << c.name;
    EXPECT_EQ(cache->QueueLength(), 0u) << c.name;
  }
  CacheRun run;
  run.files.emplace_back();
  auto cache = run.Start(0);
  EXPECT_EQ(run.Drain(*cache), zenloConst::kFileTableError);
}

TEST(Cache, AnswersMinusOneUntilABlockIsQueued) {
  CacheRun run;
  run.header.assign(4 * 8192, 7);
  std::unique_ptr<TCacheThread> cache;
  std::vector<uint8_t> buffer(TCacheBlock::Capacity);
  {
    std::lock_guard hold(run.lock);  // the producer cannot queue while we hold the lock
    cache = run.Start(4 * 8192);
    // Gives the producer time to reach the lock, so that -1 is seen with a block on its way.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(cache->GetBlock(buffer.data()), -1);
  }
  EXPECT_EQ(run.Drain(*cache), "");
  EXPECT_EQ(run.stream.size(), 4u * 8192);
  std::lock_guard hold(run.lock);
  EXPECT_EQ(cache->GetBlock(buffer.data()), 0);
}

TEST(Cache, FullQueueHoldsOneBlockLessThanTheCacheAndAbortFreesIt) {
  TempDir dir;
  CacheRun run;
  const int64_t size = 4 << 20;
  run.AddFile(dir.Write("big", std::string(size, 'x')), size);
  auto cache = run.Start(size, 65536, 2 << 20);
  // 2 MiB over 64 KiB gives 32 blocks, of which 31 can be queued. The file is 64 blocks long, so
  // the producer has to stop for space before it runs out of data.
  EXPECT_EQ(cache->BlockCount, 32);
  while (!cache->Primed()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(cache->QueueLength(), 31u);
  EXPECT_EQ(cache->FillLevel(), 31 * 65536);
  rlimit nice{};
  ::getrlimit(RLIMIT_NICE, &nice);
  if (::geteuid() == 0) {
    EXPECT_EQ(cache->PriorityLevel(), 0);  // idle while waiting for space
  } else if (nice.rlim_cur == 0) {
    EXPECT_EQ(cache->PriorityLevel(), 2);  // may not raise it again, so never lowered
  }
  cache->Abort();
  while (!cache->Done()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(cache->QueueLength(), 0u);
  EXPECT_EQ(cache->LastError(), zenloConst::kOperationAborted);
}

TEST(Cache, AbortKeepsAnErrorTheConsumerSetFirst) {
  TempDir dir;
  CacheRun run;
  run.AddFile(dir.Write("big", std::string(4 << 20, 'x')), 4 << 20);
  auto cache = run.Start(4 << 20, 65536, 2 << 20);
  // The first error wins: Abort would otherwise replace the cause with its own general message.
  cache->SetLastError("CAN'T CREATE FILE \"x\"");
  cache->Abort();
  EXPECT_EQ(run.Drain(*cache), "CAN'T CREATE FILE \"x\"");
}

}  // namespace
