/*
 * Checks the write parameters page that SetWriteParameters sends for each medium code, and the
 * polling of WaitUntilReady, on a scripted device with no drive behind it. A test sets a Responder
 * that answers by opcode, makes one engine call, then compares the return value with the recorded
 * opcodes, data and Sleeps. The readiness tests also steer the engine through the globals
 * CurrentMediaType and SlowBlankingDrive, which their fixture resets.
 */
#include <gtest/gtest.h>

#include "scripted_device.h"

namespace {

// A MODE SENSE answer with page 05h at Offset; the drive's own bytes 16-53 carry a pattern.
std::vector<uint8_t> WritePage(int offset) {
  std::vector<uint8_t> a(offset + 54, 0);
  a[offset] = 0x05;
  // Page length 32h is 50 bytes after the two-byte header, so the page proper ends with byte 51.
  a[offset + 1] = 0x32;
  // Bytes 2, 3 and 8 start with values that no case expects, so a field the engine fails to set
  // shows up in the comparison.
  a[offset + 2] = 0x4F;
  a[offset + 3] = 0xFF;
  a[offset + 8] = 0x20;
  for (int i = 16; i < 54; ++i) a[offset + i] = static_cast<uint8_t>(0x80 + i);
  return a;
}

struct Device : ScriptedDevice {
  explicit Device(int pageOffset = 8) {
    Responder = [pageOffset](const SentCommand& c) {
      return c.Opcode() == 0x5A ? Reply{true, WritePage(pageOffset)} : Reply{};
    };
  }
  // The data of the last command sent. At least one command must have gone out, since back() on an
  // empty list is undefined.
  const std::vector<uint8_t>& SelectList() const { return Sent.back().DataOut; }
};

TEST(WriteParameters, PageForEachMediumAndSetting) {
  struct Case {
    const char* name;
    uint16_t media;
    bool test, finalize, underrun, linkSize;
    uint32_t caps;
    uint8_t p2, p3, p5;
    uint32_t packet;
  };
  // A bit of byte 2 needs both the setting and the capability. DVD+R test write with both gives
  // 0x40 underrun + 0x20 link size valid + 0x10 test write + write type 2 = 0x72; with no
  // capabilities the CD-R test write falls back to 0x01. Medium code 8 gets neither bit even with
  // both capabilities.
  const uint32_t both = BufferUnderrunFree | WriteTest;
  const Case cases[] = {
      {"CD-R multisession", 2, false, false, true, false, both, 0x41, 0xC4, 0, 0},
      {"CD-R underrun off", 2, false, false, false, false, both, 0x01, 0xC4, 0, 0},
      {"CD-R test write", 2, true, false, false, false, both, 0x11, 0x04, 0, 0},
      {"CD-R test write unsupported", 2, true, false, false, false, 0, 0x01, 0x04, 0, 0},
      {"CD-RW finalized", 3, false, true, true, false, 0, 0x01, 0x04, 0, 0},
      {"CD-R link size drive", 2, false, false, false, true, 0, 0x21, 0xC4, 0, 0},
      {"unknown medium as CD", 0, false, false, false, false, 0, 0x01, 0xC4, 0, 0},
      {"DVD-R", 5, false, false, true, false, both, 0x60, 0xE5, 0x10, 16},
      {"DVD-R test write", 5, true, true, true, false, both, 0x70, 0xE5, 0x10, 16},
      {"DVD-R without BUF", 5, false, false, true, false, 0, 0x20, 0xE5, 0x10, 16},
      {"DVD-RW code 7", 7, false, false, false, false, 0, 0x01, 0xE4, 0, 0},
      {"DVD-RW restricted overwrite", 8, true, false, true, false, both, 0x20, 0xC5, 0x10, 0},
      {"DVD-RW sequential", 9, false, true, false, false, 0, 0x20, 0xC5, 0x10, 0},
      {"DVD+RW", 10, false, false, true, false, both, 0x62, 0x04, 0x10, 0},
      {"DVD+RW finalized", 10, false, true, false, false, both, 0x22, 0x04, 0x10, 0},
      {"DVD+R", 11, false, false, false, false, 0, 0x22, 0xC4, 0, 16},
      {"DVD+R test write", 11, true, false, true, false, both, 0x72, 0xC4, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.FinalizeDisc = c.finalize;
    d.LinkSizeValidDrive = c.linkSize;
    d.DeviceCapabilities = c.caps;
    ASSERT_TRUE(d.SetWriteParameters(c.test, c.underrun, c.media));
    ASSERT_EQ(d.Opcodes(), (std::vector<uint8_t>{0x5A, 0x55}));
    const std::vector<uint8_t>& list = d.SelectList();
    // An 8-byte mode parameter header, which must be all zero, and the 52-byte page.
    ASSERT_EQ(list.size(), 60u);
    EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 8), std::vector<uint8_t>(8, 0));
    const uint8_t* P = list.data() + 8;
    EXPECT_EQ(P[0], 0x05);
    EXPECT_EQ(P[1], 0x32);
    EXPECT_EQ(P[2], c.p2);
    EXPECT_EQ(P[3], c.p3);
    EXPECT_EQ(P[4], 0x08);
    EXPECT_EQ(P[5], c.p5);
    EXPECT_EQ(P[6] | P[7] | P[8] | P[9], 0);
    EXPECT_EQ(uint32_t(P[10] << 24 | P[11] << 16 | P[12] << 8 | P[13]), c.packet);
    EXPECT_EQ(P[14] << 8 | P[15], 150);
    EXPECT_EQ(P[16], 0x90);  // the drive's own bytes stay
    EXPECT_EQ(P[51], 0x80 + 51);
    // The engine's own copy starts at the page, not at the header: its byte 2 is byte 10 of the
    // list.
    EXPECT_EQ(d.WriteParameters[2], c.p2);
  }
}

// Medium code 6 has no page to set: the call succeeds without even a MODE SENSE.
TEST(WriteParameters, DvdRamSendsNothing) {
  Device d;
  EXPECT_TRUE(d.SetWriteParameters(false, true, 6));
  EXPECT_TRUE(d.Sent.empty());
}

// Not ready, medium not present (2/3Ah): without the drive's page there is nothing to build on, so
// no MODE SELECT may follow.
TEST(WriteParameters, FailedModeSenseSendsNoPage) {
  ScriptedDevice d;
  d.Responder = [](const SentCommand&) { return Reply::Fail(2, 0x3A); };
  EXPECT_FALSE(d.SetWriteParameters(false, true, 2));
  EXPECT_EQ(d.Opcodes(), std::vector<uint8_t>{0x5A});
}

TEST(WriteParameters, PageBehindABlockDescriptorKeepsOnlyItsFirst45Bytes) {
  Device d(16);
  ASSERT_TRUE(d.SetWriteParameters(false, false, 2));
  const uint8_t* P = d.SelectList().data() + 8;
  EXPECT_EQ(P[0], 0x05);
  EXPECT_EQ(P[44], 0x80 + 44);
  // The pattern in the answer runs on to page byte 53, so the zeros from byte 45 show where the
  // copy ended: at answer byte 16 + 44 = 60.
  EXPECT_EQ(P[45], 0);
  EXPECT_EQ(P[51], 0);
}

class Readiness : public ::testing::Test {
 protected:
  // Reset here and not at the end of a test, because TearDown also runs after a fatal assertion.
  void TearDown() override {
    CurrentMediaType = 0;
    SlowBlankingDrive = false;
  }
};

TEST_F(Readiness, NotReadyDriveUsesUpTheTimeAndFails) {
  ScriptedDevice d;
  d.Responder = [](const SentCommand&) { return Reply::Fail(2, 0x04, 0x01); };
  EXPECT_FALSE(d.WaitUntilReady(3000, 5000));
  // One sleep of 5,000 ms already exceeds the total of 3,000, so there is no second one.
  EXPECT_EQ(d.Sleeps, std::vector<uint32_t>{5000});
}

TEST_F(Readiness, DriveBecomingReadyEndsTheWait) {
  ScriptedDevice d;
  int busy = 2;
  d.Responder = [&](const SentCommand&) {
    return busy-- > 0 ? Reply::Fail(2, 0x04, 0x07) : Reply{};
  };
  EXPECT_TRUE(d.WaitUntilReady(240000, 1000));
  EXPECT_EQ(d.Sleeps, (std::vector<uint32_t>{1000, 1000, 1000}));
  // Two busy answers and a good one to READ DISC INFORMATION, then a TEST UNIT READY.
  EXPECT_EQ(d.Opcodes(), (std::vector<uint8_t>{0x51, 0x51, 0x51, 0x00}));
}

TEST_F(Readiness, OtherSenseCodesCountAsReady) {
  ScriptedDevice d;
  d.Responder = [](const SentCommand& c) {
    // An illegal request (5/24h) does not say that the drive is busy, so a single poll is enough.
    return c.Opcode() == 0x51 ? Reply::Fail(5, 0x24) : Reply{};
  };
  EXPECT_TRUE(d.WaitUntilReady(10000, 500));
  EXPECT_EQ(d.Sleeps, std::vector<uint32_t>{500});
}

TEST_F(Readiness, DvdRamWaitsForRequestSenseToClear) {
  CurrentMediaType = 6;
  ScriptedDevice d;
  std::vector<std::vector<uint8_t>> senses = {{0x70, 0, 2, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x04},
                                              {0xF0, 0, 2, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x00},
                                              {0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x00}};
  size_t next = 0;
  // REQUEST SENSE succeeds as a command, so the state is in its data: sense key in byte 2,
  // additional code in byte 12. Key 2 with code 0 does not end the loop, key 0 does. A fourth
  // request would index past the three answers.
  d.Responder = [&](const SentCommand& c) {
    return c.Opcode() == 0x03 ? Reply{true, senses[next++]} : Reply{};
  };
  EXPECT_TRUE(d.WaitUntilReady(100000, 2000));
  EXPECT_EQ(d.Opcodes(), (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x03, 0x03}));
  EXPECT_EQ(d.Sleeps, (std::vector<uint32_t>{2000, 2000, 2000}));
}

TEST_F(Readiness, RequestSenseLoopIsBoundedByTheTotal) {
  CurrentMediaType = 6;
  ScriptedDevice d;
  d.Responder = [](const SentCommand& c) {
    return c.Opcode() == 0x03 ? Reply{true, {0x70, 0, 3, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11}}
                              : Reply{};
  };
  // Key 3 never clears here. Only 1,000 of the 5,000 ms are slept, so slept time alone cannot be
  // what ends the loop.
  EXPECT_FALSE(d.WaitUntilReady(5000, 1000));
  EXPECT_EQ(d.Sleeps, std::vector<uint32_t>{1000});  // other codes do not sleep
}

TEST_F(Readiness, SlowDrivesFirstPollEveryOneAndAHalfSeconds) {
  SlowBlankingDrive = true;
  ScriptedDevice d;
  int busy = 1;
  d.Responder = [&](const SentCommand& c) {
    return c.Opcode() == 0x00 && busy-- > 0 ? Reply::Fail(2, 0x04, 0x04) : Reply{};
  };
  EXPECT_TRUE(d.WaitUntilReady(60000, 1000));
  // Two TEST UNIT READY polls at the fixed 1,500 ms, one busy and one good, then the caller's own
  // interval of 1,000 ms.
  EXPECT_EQ(d.Sleeps, (std::vector<uint32_t>{1500, 1500, 1000}));
}

}  // namespace
