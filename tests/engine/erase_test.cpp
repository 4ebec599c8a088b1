// Erasing recorded rewritable discs on the emulated writer.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulated_burner.h"

namespace {

using namespace std::chrono_literals;

struct EraseCase {
  const char* kind;
  bool quick;
};

using EraseTest = burn::EmulatedBurnerTest;

class EraseEachMedium : public burn::EmulatedBurnerTest,
                        public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseEachMedium, RecordedDiscIsBlankAfterwards) {
  const EraseCase c = GetParam();
  Insert(c.kind);
  Source("f.bin", burn::RandomBytes(300000, 5));
  Project({"f.bin"});
  ASSERT_EQ(Record(), "");
  ASSERT_NE(burner.GetUsedSpace(), 0u);

  ASSERT_TRUE(burner.EraseDisc(c.quick));
  EXPECT_TRUE(burner.Erasing);
  ASSERT_TRUE(queue.RunUntil([&] { return !eraseDone.empty(); }, 300s));
  EXPECT_EQ(eraseDone, std::vector<bool>{false});
  EXPECT_FALSE(burner.Erasing);
  EXPECT_EQ(burner.EraseProgress(), 0);
  queue.RunUntil([] { return false; }, 50ms);  // a second event would arrive meanwhile
  EXPECT_EQ(eraseDone.size(), 1u);

  const uint8_t media = burner.GetMediaType();
  if (media == 3 || media == 9) {
    EXPECT_EQ(burner.GetDiscStatus(), 0);
  }
  EXPECT_EQ(burner.GetUsedSpace(), 0u);
  std::vector<uint8_t> sector(2048, 0xAA);
  if (burner.Read10(16, 1, 2048, sector.data())) {
    EXPECT_TRUE(std::all_of(sector.begin(), sector.end(), [](uint8_t b) { return b == 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Media, EraseEachMedium,
                         ::testing::Values(EraseCase{"cd-rw", true}, EraseCase{"cd-rw", false},
                                           EraseCase{"dvd-rw-seq", true},
                                           EraseCase{"dvd-rw-ro", false},
                                           // A full one writes the whole 4.7 GB disc;
                                           // the scripted drive covers it.
                                           EraseCase{"dvd+rw", true}, EraseCase{"dvd-ram", true},
                                           EraseCase{"dvd-ram", false}),
                         [](const auto& info) {
                           std::string name = info.param.kind;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                             if (ch == '+') ch = 'P';
                           }
                           return name + (info.param.quick ? "_quick" : "_full");
                         });

// A zero write the disc refuses can leave the old volume readable: the erase reports an
// error, and orvenna-cli says so instead of calling the disc blank.
TEST_F(EraseTest, RefusedZeroWriteEndsWithError) {
  const std::string cli = std::string(ORVENNA_BINARY_DIR) + "/bin/orvenna-cli";
  struct Case {
    const char* kind;
    bool volumeLeft;  // the DVD+RW format before the zero writes clears the emulated disc
  };
  for (const Case& c : {Case{"dvd-ram", true}, Case{"dvd+rw", false}}) {
    SCOPED_TRACE(c.kind);
    Insert(c.kind);
    Source("f.bin", burn::RandomBytes(300000, 5));
    Project({"f.bin"});
    ASSERT_EQ(Record(), "");
    ASSERT_EQ(vdrive_fault_medium_error(0, 0), 0);
    eraseDone.clear();
    ASSERT_TRUE(burner.EraseDisc(true));
    ASSERT_TRUE(queue.RunUntil([&] { return !eraseDone.empty(); }, 300s));
    EXPECT_EQ(eraseDone, std::vector<bool>{true});
    std::vector<uint8_t> sector(2048);
    ASSERT_TRUE(burner.Read10(16, 1, 2048, sector.data()));
    EXPECT_EQ(std::string(sector.begin() + 1, sector.begin() + 6) == "CD001", c.volumeLeft);

    const std::string out = disc::Shell(cli + " erase 2>&1; echo \"status $?\"");
    EXPECT_NE(out.find("orvenna-cli: the erase failed; the disc may still hold data\nstatus 1"),
              std::string::npos)
        << out;
    ASSERT_EQ(vdrive_fault_clear(0), 0);
  }
}

// With the drive taking real (scaled) time the progress rises while the erase runs. It is read
// as the progress page reads it, while Erasing: once that is false (before the done event
// runs) the progress answers 0.
TEST_F(EraseTest, ProgressRisesWhileTheDriveWorks) {
  Insert("cd-rw");
  ASSERT_EQ(vdrive_set_time_scale(0, 0.02), 0);
  ASSERT_TRUE(burner.EraseDisc(true));
  std::vector<int32_t> seen;
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (!queue.RunUntil([&] { return !eraseDone.empty(); }, 10ms) &&
         std::chrono::steady_clock::now() < until) {
    // Erasing only ever goes from true to false: still true after the read, it was then too.
    const int32_t progress = burner.EraseProgress();
    if (burner.Erasing) seen.push_back(progress);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(eraseDone, std::vector<bool>{false});
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 0);
  EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 100);
}

}  // namespace

namespace {

// A burner closed while its erase still polls stops the erase thread before any part of it
// goes away: the thread sends its last commands through the whole component.
TEST_F(EraseTest, BurnerDestroyedDuringAnEraseJoinsItsThread) {
  Insert("cd-rw");
  ASSERT_EQ(vdrive_set_time_scale(0, 0.02), 0);
  {
    TZenloCDBurner closing;
    ASSERT_TRUE(closing.InitASPI(true, ""));
    closing.SetDeviceID(closing.Devices[0]);
    bool done = false;
    closing.OnEraseDone = [&](TObject*, bool) { done = true; };
    ASSERT_TRUE(closing.EraseDisc(true));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(done);
  }
  EXPECT_EQ(burn::ThreadCount(), baselineThreads);
}

}  // namespace
