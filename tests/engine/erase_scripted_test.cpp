// Erasing against a scripted drive: the commands each medium gets, refusals, bounded polling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "os/dispatcher.h"
#include "scripted_device.h"

namespace {

using namespace std::chrono_literals;

constexpr uint8_t kBlank = 0xA1, kFormat = 0x04, kWrite = 0x2A, kConfig = 0x46, kModeSense = 0x5A,
                  kTur = 0x00, kDiscInfo = 0x51, kSense = 0x03;

// Profile and current write speed as GET CONFIGURATION and mode page 2Ah report them.
Reply Identity(const SentCommand& c, uint16_t profile, uint16_t speed) {
  std::vector<uint8_t> data(256);
  if (c.Opcode() == kConfig) data[6] = profile >> 8, data[7] = profile & 0xFF;
  if (c.Opcode() == kModeSense && (c.Srb.CDBByte[2] & 0x3F) == 0x2A) {
    data[8] = 0x2A;
    data[8 + 20] = speed >> 8, data[8 + 21] = speed & 0xFF;
  }
  return Reply{true, data};
}

class EraseScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    queue.Install();
    dev.HaId = dev.TargetId = dev.Lun = 0;
    dev.OnEraseDone = [this](TObject* sender, bool withError) {
      EXPECT_EQ(sender, &dev);
      EXPECT_FALSE(dev.Erasing);
      done.push_back(withError);
    };
  }
  bool WaitDone() {
    return queue.RunUntil([this] { return !done.empty(); }, 10s);
  }
  std::vector<SentCommand> Sent(uint8_t opcode) {
    std::vector<SentCommand> out;
    for (const SentCommand& c : dev.Sent)
      if (c.Opcode() == opcode) out.push_back(c);
    return out;
  }

  os::TMainThreadQueue queue;
  ScriptedDevice dev;
  std::vector<bool> done;
};

TEST_F(EraseScripted, EachMediumStartsWithItsCommand) {
  const std::vector<uint8_t> plusRwList = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23,
                                           0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> ramList = {0x00, 0x82, 0x00, 0x08, 0x00, 0x22,
                                        0x21, 0x20, 0x00, 0x00, 0x08, 0x00};
  struct Case {
    uint16_t profile;
    bool quick;
    uint8_t opcode;
    uint8_t byte1;
    std::vector<uint8_t> list;
  };
  for (const Case& c : {Case{0x000A, true, kBlank, 0x11, {}}, Case{0x000A, false, kBlank, 0x10, {}},
                        Case{0x0014, true, kBlank, 0x11, {}}, Case{0x0013, false, kBlank, 0x10, {}},
                        Case{0x001A, true, kFormat, 0x11, plusRwList},
                        Case{0x0012, false, kFormat, 0x11, ramList}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.profile << " quick " << c.quick);
    dev.Sent.clear();
    done.clear();
    dev.Responder = [&](const SentCommand& s) { return Identity(s, c.profile, 1385); };
    ASSERT_TRUE(dev.EraseDisc(c.quick));
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(done, std::vector<bool>{false});
    const auto starts = Sent(c.opcode);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0].Srb.CDBByte[1], c.byte1);
    if (c.opcode == kBlank) {
      EXPECT_EQ(starts[0].TimeoutMs, 4800000);
    }
    if (!c.list.empty()) {
      EXPECT_EQ(starts[0].DataOut, c.list);
    }
  }
}

TEST_F(EraseScripted, QuickDvdRamWritesZerosAtTheStartOfTheDisc) {
  dev.Responder = [](const SentCommand& s) { return Identity(s, 0x0012, 1385); };
  ASSERT_TRUE(dev.EraseDisc(true));
  ASSERT_TRUE(WaitDone());
  const auto writes = Sent(kWrite);
  ASSERT_EQ(writes.size(), 11u + 65u);  // the start's 11, then the thread's 65
  for (size_t i = 0; i < writes.size(); ++i) {
    const uint8_t* cdb = writes[i].Srb.CDBByte;
    const uint32_t lba = uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
    EXPECT_EQ(lba, (i < 11 ? i : i - 11) * 32) << i;
    EXPECT_EQ(cdb[8], 32);
    EXPECT_TRUE(std::all_of(writes[i].DataOut.begin(), writes[i].DataOut.end(),
                            [](uint8_t b) { return b == 0; }));
  }
  EXPECT_TRUE(Sent(kFormat).empty());
}

// A full DVD+RW erase zeroes the disc 32 sectors at a time; the first refused write ends it
// with an error, without the flush and close that follow a complete pass.
TEST_F(EraseScripted, FullDvdPlusRwWritesUntilTheFirstRefusal) {
  dev.Responder = [](const SentCommand& s) {
    const uint8_t* cdb = s.Srb.CDBByte;
    if (s.Opcode() == kWrite && (uint32_t(cdb[4]) << 8 | cdb[5]) >= 32 * 100)
      return Reply::Fail(5, 0x21, 0x00);
    return Identity(s, 0x001A, 1385);
  };
  ASSERT_TRUE(dev.EraseDisc(false));
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_EQ(Sent(kWrite).size(), 101u);
  EXPECT_TRUE(Sent(0x5B).empty());
}

// A DVD+RW whose format never leaves "not ready" is waited for as long as its erase is
// expected to take (600 ticks of 2 per poll), not for ever.
TEST_F(EraseScripted, DvdPlusRwFormatWaitHasABound) {
  std::atomic<bool> formatting{false};
  dev.Responder = [&](const SentCommand& s) {
    if (s.Opcode() == kFormat) formatting = true;
    if (formatting && s.Opcode() == kDiscInfo) return Reply::Fail(2, 0x04, 0x04);
    return Identity(s, 0x001A, 1385);
  };
  ASSERT_TRUE(dev.EraseDisc(true));
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(done, std::vector<bool>{false});
  // 301 polls of the format, one of the closing sense poll.
  EXPECT_EQ(std::count(dev.Sleeps.begin(), dev.Sleeps.end(), 2000u), 302);
  EXPECT_EQ(Sent(kWrite).size(), 65u);
}

TEST_F(EraseScripted, StartLineNamesMediumAndSpeed) {
  std::vector<std::string> lines;
  dev.OnDebugMessage = [&](TObject*, const std::string& text, uint8_t type) {
    if (type == 1) lines.push_back(text);
  };
  dev.Responder = [](const SentCommand& s) { return Identity(s, 0x000A, 1764); };
  ASSERT_TRUE(dev.EraseDisc(true));
  ASSERT_TRUE(WaitDone());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ">>> STARTING ERASE PROCESS ON CD-RW AT 10X(1,764 KB/s)"),
            lines.end());
}

// A drive that refuses the start, or never gets ready for it: the erase ends at once, with an
// error, through its event, and nothing is polled or restored.
TEST_F(EraseScripted, StartThatFailsEndsWithErrorThroughTheEvent) {
  struct Case {
    const char* name;
    std::function<Reply(const SentCommand&)> responder;
    TEraseOutcome outcome;
    size_t formats;  // FORMAT UNIT sent: a refused one is tried once more
    long pauses;     // the 1-s pause before that second try
  };
  const Case cases[] = {
      {"refused format",
       [](const SentCommand& s) {
         if (s.Opcode() == kFormat) return Reply::Fail(5, 0x30, 0x06);
         return Identity(s, 0x001A, 1385);
       },
       TEraseOutcome::Refused, 2, 1},
      {"never ready",
       [](const SentCommand& s) {
         if (s.Opcode() == kTur || s.Opcode() == kDiscInfo) return Reply::Fail(2, 0x04, 0x01);
         return Identity(s, 0x000A, 1764);
       },
       TEraseOutcome::NotReady, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev.Sent.clear();
    dev.Sleeps.clear();
    done.clear();
    dev.Responder = c.responder;
    ASSERT_TRUE(dev.EraseDisc(true));
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(dev.LastEraseOutcome(), c.outcome);
    EXPECT_FALSE(dev.Erasing);
    EXPECT_EQ(dev.EraseProgress(), 0);
    EXPECT_TRUE(Sent(kBlank).empty());
    EXPECT_TRUE(Sent(kSense).empty());  // no polling of an erase that never started
    EXPECT_EQ(Sent(kFormat).size(), c.formats);
    EXPECT_EQ(std::count(dev.Sleeps.begin(), dev.Sleeps.end(), 1000u), c.pauses);
  }
}

// A drive that stays not ready after the start: each poll stops at the expected length, the
// erase still ends without error, and the progress only rises, up to 100 before the restore.
TEST_F(EraseScripted, PollingStopsAtTheBoundAndReportsSuccess) {
  std::atomic<bool> started{false};
  std::mutex m;
  std::vector<int32_t> progress;
  dev.Responder = [&](const SentCommand& s) {
    {
      std::lock_guard lock(m);
      if (started) progress.push_back(dev.EraseProgress());
    }
    if (s.Opcode() == kBlank) started = true;
    if (started && (s.Opcode() == kTur || s.Opcode() == kDiscInfo))
      return Reply::Fail(2, 0x04, 0x07);
    if (started && s.Opcode() == kSense) {
      std::vector<uint8_t> sense(40);
      sense[0] = 0x70, sense[12] = 0x04;
      return Reply{true, sense};
    }
    return Identity(s, 0x000A, 1764);
  };
  ASSERT_TRUE(dev.EraseDisc(true));
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(done, std::vector<bool>{false});
  std::lock_guard lock(m);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
  // 150 ticks of quick CD erase: three bounded loops of 5 or 2 ticks per poll.
  EXPECT_LT(dev.Sleeps.size(), 150u);
}

}  // namespace
