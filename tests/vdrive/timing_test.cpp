// Simulated time: the drive buffer, long operations with progress, and injected faults.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vdrive_fixture.h"

namespace vdtest {
namespace {

class Timing : public VdriveTest {
 protected:
  uint16_t Progress(const Answer& requestSense) {
    EXPECT_EQ(requestSense.data[15] & 0x80, 0x80);
    return uint16_t(requestSense.U16(16));
  }
  Answer SetSpeed(int drive, uint16_t write) {
    return Cmd(drive, {0xBB, 0, 0xFF, 0xFF, uint8_t(write >> 8), uint8_t(write), 0, 0, 0, 0, 0, 0});
  }
  uint32_t BufferFree(int drive) {
    return Cmd(drive, {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12).U32(8);
  }
};

TEST_F(Timing, HostOutrunningABusyStyleDriveGetsLongWriteInProgress) {
  ASSERT_EQ(Tool("quirk 0 buffer-full busy").exit, 0);
  ASSERT_EQ(vdrive_set_time_scale(0, 1), 0);
  Insert(0, "cd-r");
  ASSERT_TRUE(SetSpeed(0, 706).Good());  // 4x: 300 blocks, 614,400 bytes a second
  Answer capacity = Cmd(0, {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
  EXPECT_EQ(capacity.U16(0), 10);
  EXPECT_EQ(capacity.U32(4), 2u * 1024 * 1024);
  EXPECT_EQ(capacity.U32(8), 2u * 1024 * 1024);
  uint32_t lba = 0;
  Answer w;
  while ((w = Write(0, lba, 27)).Good() && lba < 2000) lba += 27;
  EXPECT_EQ(w.Code(), Sk(2, 0x04, 0x08));
  EXPECT_GE(lba, 27u * 37);  // about 2 MiB went in before the buffer was full
  EXPECT_LT(BufferFree(0), 27u * 2048);
  usleep(150 * 1000);  // about 90 KB drain
  EXPECT_TRUE(Write(0, lba, 27).Good());
}

// The default drive holds a WRITE that does not fit until the drain has made room.
TEST_F(Timing, WriteIntoAFullBufferWaitsForTheDrain) {
  ASSERT_EQ(vdrive_set_time_scale(0, 0.2), 0);
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(SetSpeed(0, 706).Good());  // 3,072,000 bytes a real second at this scale
  const double rate = 300 * 2048 / 0.2;
  uint32_t lba = 0;
  while (BufferFree(0) >= 27u * 2048) {
    ASSERT_TRUE(Write(0, lba, 27).Good());
    lba += 27;
  }
  uint32_t free = BufferFree(0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Write(0, lba, 256, 7).Good());  // 512 KiB: most of it must drain first
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double drain = (256.0 * 2048 - free) / rate;
  EXPECT_GE(waited, drain * 0.8);
  EXPECT_LT(waited, drain + 2);
  // Taken as soon as it fitted: the buffer is full again, never over.
  uint32_t after = BufferFree(0);
  EXPECT_LE(after, 2u * 1024 * 1024);
  EXPECT_LT(after, 256u * 2048);
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), lba + 256);
  EXPECT_EQ(Read(0, lba, 256).data, Blocks(256, 7));
  usleep(useconds_t(2.1 * 1024 * 1024 / rate * 1e6));
  EXPECT_EQ(BufferFree(0), 2u * 1024 * 1024);
}

// A real drive records 75 raw sectors of 2352 bytes a second per CD "x", so 300 data blocks at
// 4x; DVD speeds count user data. Recording and a full blank take that long in drive time.
TEST_F(Timing, RecordingAndFullBlankTakeTheRealDriveTime) {
  struct Case {
    const char* kind;
    uint16_t speed;
    bool fullBlank;  // else 1,000 blocks recorded and flushed
    double scale;
    double driveSeconds;
  };
  const Case cases[] = {
      {"cd-r", 706, false, 0.15, 1000 / 300.0},
      {"dvd-r", 2770, false, 0.5, 1000 * 2048 / 2770000.0},
      {"cd-rw", 706, true, 0.0004, 359849 / 300.0},  // the whole 80-minute disc
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Insert(0, c.kind);
    ASSERT_TRUE(SetSpeed(0, c.speed).Good());
    ASSERT_EQ(vdrive_set_time_scale(0, c.scale), 0);
    auto start = std::chrono::steady_clock::now();
    if (c.fullBlank) {
      ASSERT_TRUE(Cmd(0, {0xA1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
    } else {
      ASSERT_TRUE(Write(0, 0, 1000).Good());  // fits into the buffer
      ASSERT_TRUE(Cmd(0, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double expected = c.driveSeconds * c.scale;
    EXPECT_GE(took, expected * 0.98);
    EXPECT_LT(took, expected + 2);
  }
}

TEST_F(Timing, SynchronizeCacheWithImmedIsBusyUntilDrained) {
  // Twenty times slower than real time: the test may lose the processor for a while on a busy
  // machine without the drain being over before it asks.
  ASSERT_EQ(vdrive_set_time_scale(0, 20), 0);
  Insert(0, "cd-r");
  ASSERT_TRUE(SetSpeed(0, 706).Good());
  ASSERT_TRUE(Write(0, 0, 27).Good());  // 55 KB: 90 ms of drain, 1.8 s at this scale
  ASSERT_TRUE(Cmd(0, {0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  EXPECT_EQ(Tur(0).Code(), Sk(2, 0x04, 0x07));
  bool ready = false;
  for (int waited = 0; waited < 20000 && !(ready = Tur(0).Good()); waited += 50) usleep(50 * 1000);
  EXPECT_TRUE(ready);
  EXPECT_EQ(BufferFree(0), 2u * 1024 * 1024);
}

TEST_F(Timing, BlankInBackgroundReportsRisingProgress) {
  struct Row {
    const char* what;
    const char* kind;
    uint8_t writeType;  // of the recording made first
    double scale;
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> param;  // FORMAT UNIT's list, with Immed
    uint32_t busy;
    uint8_t discByte2After;
    uint8_t nwaTrack;  // a track whose NWA is 0 afterwards
  } rows[] = {
      {"minimal blank of a CD-RW",
       "cd-rw",
       1,
       0.004,  // 90 s in 0.36 s
       {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {},
       Sk(2, 0x04, 0x07),
       0x10,
       0xFF},
      {"quick format of a DVD-RW",
       "dvd-rw-seq",
       0,
       0.003,  // 120 s in 0.36 s
       {0x04, 0x11, 0, 0, 0, 0},
       {0, 0x02, 0, 0x08, 0, 0, 0, 0, 0x54, 0, 0, 0x10},
       Sk(2, 0x04, 0x04),
       0x1E,
       1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Insert(0, r.kind);
    ASSERT_TRUE(WriteParams(0, r.writeType, 3).Good());
    ASSERT_TRUE(Write(0, 0, 320).Good());
    ASSERT_TRUE(Close(0, 2).Good());
    ASSERT_EQ(vdrive_set_time_scale(0, r.scale), 0);
    ASSERT_TRUE((r.param.empty() ? Cmd(0, r.cdb) : Out(0, r.cdb, r.param)).Good());
    EXPECT_EQ(Tur(0).Code(), r.busy);
    EXPECT_EQ(DiscInfo(0).Code(), r.busy);
    EXPECT_TRUE(Cmd(0, {0x12, 0, 0, 0, 36, 0}, 36).Good());
    Answer first = RequestSense(0);
    EXPECT_EQ(SenseCode(first.data), r.busy);
    EXPECT_EQ(first.data[0], 0x70);  // VALID clear while polling
    uint16_t p1 = Progress(first);
    usleep(100 * 1000);
    uint16_t p2 = Progress(RequestSense(0));
    EXPECT_GT(p2, p1);
    int polls = 0;
    while (!Tur(0).Good() && polls++ < 100) usleep(20 * 1000);
    EXPECT_TRUE(Tur(0).Good());
    EXPECT_EQ(DiscInfo(0).data[2], r.discByte2After);
    Answer track = TrackInfo(0, r.nwaTrack);
    EXPECT_EQ(track.data[7] & 1, 1);
    EXPECT_EQ(Nwa(track), 0u);
    ASSERT_EQ(vdrive_set_time_scale(0, 0), 0);
  }
}

TEST_F(Timing, LongOperationWithoutImmedReturnsWhenDone) {
  ASSERT_EQ(vdrive_set_time_scale(0, 0.002), 0);  // 0.18 s
  ASSERT_TRUE(Cmd(0, {0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  EXPECT_TRUE(Tur(0).Good());
}

TEST_F(Timing, PlusRwFormatGoesToBackground) {
  ASSERT_EQ(vdrive_set_time_scale(1, 0.005), 0);  // 40 s foreground in 0.2 s, 900 s in 4.5 s
  std::vector<uint8_t> list{0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0, 0, 0};
  ASSERT_TRUE(Out(1, {0x04, 0x11, 0, 0, 0, 0}, list).Good());
  EXPECT_EQ(Tur(1).Code(), Sk(2, 0x04, 0x04));
  EXPECT_EQ(DiscInfo(1).Code(), Sk(2, 0x04, 0x04));
  int polls = 0;
  while (!Tur(1).Good() && polls++ < 100) usleep(20 * 1000);
  // Usable while the format goes on: GOOD with the progress in the sense data.
  EXPECT_EQ(SenseCode(RequestSense(1).data), Sk(0, 0x04, 0x04));
  Answer info = DiscInfo(1);
  EXPECT_EQ(info.data[2], 0x1E);
  EXPECT_EQ(info.data[7] & 3, 2);
  EXPECT_TRUE(Write(1, 0, 16).Good());
  ASSERT_TRUE(Close(1, 2).Good());  // stop with a lead-out
  EXPECT_EQ(DiscInfo(1).data[7] & 3, 3);
}

TEST_F(Timing, InjectedFaults) {
  Insert(0, "cd-rw");
  ASSERT_EQ(vdrive_fault_busy(0, 2), 0);
  EXPECT_EQ(Tur(0).status, 8);
  EXPECT_EQ(Tur(0).status, 8);
  EXPECT_TRUE(Tur(0).Good());

  ASSERT_EQ(vdrive_fault_not_ready(0, 0.2), 0);
  EXPECT_EQ(Tur(0).Code(), Sk(2, 0x04, 0x01));
  usleep(250 * 1000);
  EXPECT_TRUE(Tur(0).Good());

  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_EQ(vdrive_fault_medium_error(0, 40), 0);
  ASSERT_TRUE(Write(0, 0, 27).Good());
  Answer bad = Write(0, 27, 27);
  EXPECT_EQ(bad.Code(), Sk(3, 0x0C, 0x00));
  EXPECT_EQ(bad.sense[0], 0xF0);  // the failing LBA is in INFORMATION
  EXPECT_EQ(SenseInfo(bad.sense), 40u);
  EXPECT_EQ(Read(0, 20, 27).Code(), Sk(5, 0x21, 0));  // only 0-26 are recorded
  EXPECT_EQ(Read(0, 0, 27).Code(), 0u);

  ASSERT_EQ(vdrive_fault_open_tray(0), 0);
  EXPECT_EQ(Tur(0).Code(), Sk(2, 0x3A, 2));
  ASSERT_TRUE(Cmd(0, {0x1B, 0, 0, 0, 0x03, 0}).Good());
  EXPECT_EQ(Tur(0).Code(), Sk(6, 0x28, 0));
  EXPECT_TRUE(Tur(0).Good());
  ASSERT_EQ(vdrive_fault_clear(0), 0);
  EXPECT_TRUE(Write(0, 27, 27).Good());
}

// A fault armed for the Nth command of one opcode strikes exactly there, that command first;
// the commands before it and of other opcodes pass.
TEST_F(Timing, ArmedFaultStrikesAtItsCommand) {
  struct Case {
    const char* fault;
    double value;
    uint32_t code;  // what the third write gets
    uint8_t status;
  };
  const Case cases[] = {
      {"busy", 2, 0, 8},
      {"medium-error", 0, Sk(3, 0x0C, 0x00), 2},
      {"open-tray", 0, Sk(2, 0x3A, 2), 2},
      {"not-ready", 3600, Sk(2, 0x04, 0x01), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Insert(0, "cd-r");
    ASSERT_TRUE(WriteParams(0, 1, 3).Good());
    ASSERT_EQ(vdrive_fault_arm(0, 0x2A, 3, c.fault, c.value), 0);
    EXPECT_EQ(vdrive_fault_state(0), 1);
    ASSERT_TRUE(Write(0, 0, 27).Good());
    ASSERT_TRUE(Tur(0).Good());
    ASSERT_TRUE(Write(0, 27, 27).Good());
    EXPECT_EQ(vdrive_fault_state(0), 1);
    Answer third = Write(0, 54, 27);
    EXPECT_EQ(third.status, c.status);
    EXPECT_EQ(third.Code(), c.code);
    EXPECT_EQ(vdrive_fault_state(0), 0);
    if (std::string(c.fault) == "medium-error") {
      EXPECT_EQ(SenseInfo(third.sense), 54u);
    }
    if (std::string(c.fault) == "busy") {
      EXPECT_EQ(Write(0, 54, 27).status, 8);
    }
    ASSERT_EQ(vdrive_fault_clear(0), 0);
  }
  EXPECT_EQ(vdrive_fault_arm(0, 0x00, 1, "medium-error", 0), -1);  // TUR names no block
  EXPECT_EQ(vdrive_fault_arm(0, 0x2A, 0, "busy", 1), -1);
  EXPECT_EQ(vdrive_fault_arm(0, 0x2A, 1, "melt", 0), -1);
}

// A held drive answers nothing until it is let go; the held command then runs as sent.
TEST_F(Timing, HeldDriveAnswersOnceReleased) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear" : "release");
    Insert(0, "cd-r");
    ASSERT_TRUE(WriteParams(0, 1, 3).Good());
    ASSERT_EQ(vdrive_fault_arm(0, 0x2A, 2, "hold", 0), 0);
    ASSERT_TRUE(Write(0, 0, 27).Good());
    std::atomic<bool> answered{false};
    Answer held;
    std::thread writer([&] {
      held = Write(0, 27, 27, 5);
      answered = true;
    });
    for (int polls = 0; vdrive_fault_state(0) != 2 && polls < 10000; ++polls) usleep(1000);
    EXPECT_EQ(vdrive_fault_state(0), 2);
    EXPECT_FALSE(answered);
    ASSERT_EQ(clear ? vdrive_fault_clear(0) : vdrive_fault_release(0), 0);
    writer.join();
    EXPECT_TRUE(held.Good());
    EXPECT_EQ(Read(0, 27, 27).data, Blocks(27, 5));
    EXPECT_EQ(vdrive_fault_state(0), 0);
  }
}

}  // namespace
}  // namespace vdtest
