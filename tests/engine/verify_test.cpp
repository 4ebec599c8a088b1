// Verification of a recording on the emulated writer: read back, compared, the first difference
// named by file and sector; faults of the medium that only a verification finds.
#include "emulated_burner.h"
#include "zenloBytes.h"
#include "zenloConst.h"

namespace burn {
namespace {

constexpr uint32_t kUsbBridgeBytes = 120 * 1024;

class VerifyTest : public EmulatedBurnerTest {
 protected:
  void SetUp() override {
    EmulatedBurnerTest::SetUp();
    burner.OnVerifyDone = [this](TObject* sender, const TVerifyResult& result) {
      EXPECT_EQ(sender, &burner);
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      verifyDone.push_back(result);
    };
  }
  void TearDown() override {
    ASSERT_EQ(vdrive_fault_clear(0), 0);
    EmulatedBurnerTest::TearDown();
  }

  // one.txt (sector 150 of a new disc), dir/two.bin (sectors 151 to 297) and an empty file.
  void Files() {
    Source("one.txt", "first\n");
    Source("dir/two.bin", RandomBytes(300000, 2));
    Source("dir/empty.txt", "");
    Project({"one.txt", "dir/two.bin", "dir/empty.txt"});
  }

  // Starts a verification and waits for its one event.
  TVerifyResult Verify(const std::function<bool()>& start) {
    const size_t before = verifyDone.size();
    if (start()) PollUntil([&] { return verifyDone.size() > before; });
    EXPECT_EQ(verifyDone.size(), before + 1) << "OnVerifyDone exactly once";
    if (verifyDone.size() == before) return {TVerifyOutcome::Failed, "", -1, "(no OnVerifyDone)"};
    return verifyDone.back();
  }
  TVerifyResult VerifyProject() {
    return Verify([this] { return burner.VerifyProject(); });
  }

  std::vector<TVerifyResult> verifyDone;
};

void ExpectResult(const TVerifyResult& r, TVerifyOutcome outcome, const std::string& file,
                  int64_t sector, const std::string& message) {
  EXPECT_EQ(r.Outcome, outcome) << r.Message;
  EXPECT_EQ(r.File, file);
  EXPECT_EQ(r.Sector, sector);
  EXPECT_EQ(r.Message, message);
}

// A new disc and a further session read back as recorded, on each way a medium takes sessions:
// the files of the earlier session are in the tree, where they were.
TEST_F(VerifyTest, NewDiscAndFurtherSessionAreVerified) {
  for (const char* kind : {"cd-r", "dvd+rw", "dvd-r", "dvd-rw-seq"}) {
    SCOPED_TRACE(kind);
    Insert(kind);
    Files();
    ASSERT_EQ(Record(), "");
    ExpectResult(VerifyProject(), TVerifyOutcome::Verified, "", -1, zenloConst::kVerified);
    EXPECT_EQ(burner.Progress().VerifyBytesDone, 6 + 300000);
    EXPECT_EQ(burner.Progress().VerifyBytesTotal, 6 + 300000);
    EXPECT_EQ(burner.Progress().Phase, TPhase::Done);

    Source("three.txt", RandomBytes(5000, 3));
    Project({"three.txt"});
    ASSERT_EQ(Record(true), "");
    ExpectResult(VerifyProject(), TVerifyOutcome::Verified, "", -1, zenloConst::kVerified);
    EXPECT_EQ(burner.Progress().VerifyBytesTotal, 5000) << "only what this session wrote";
  }
}

// A sector the medium changed after it was written, or cannot give back: the file and sector.
TEST_F(VerifyTest, BadSectorNamesTheFileAndTheSector) {
  struct Case {
    int (*fault)(int, uint32_t);
    uint32_t lba;
    TVerifyOutcome outcome;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {vdrive_fault_corrupt_sector, 200, TVerifyOutcome::Differs, "dir/two.bin",
       "FILE \"dir/two.bin\" DIFFERS FROM THE DISC AT SECTOR 200"},
      {vdrive_fault_corrupt_sector, 150, TVerifyOutcome::Differs, "one.txt",
       "FILE \"one.txt\" DIFFERS FROM THE DISC AT SECTOR 150"},
      // Past the first 256 KiB of the file, and its last sector, which it fills only in part.
      {vdrive_fault_corrupt_sector, 290, TVerifyOutcome::Differs, "dir/two.bin",
       "FILE \"dir/two.bin\" DIFFERS FROM THE DISC AT SECTOR 290"},
      {vdrive_fault_corrupt_sector, 297, TVerifyOutcome::Differs, "dir/two.bin",
       "FILE \"dir/two.bin\" DIFFERS FROM THE DISC AT SECTOR 297"},
      {vdrive_fault_read_error, 297, TVerifyOutcome::Unreadable, "dir/two.bin",
       "CAN'T READ SECTOR 297 OF FILE \"dir/two.bin\": MEDIUM ERROR (UNRECOVERED READ ERROR)"},
  };
  // Also where the system carries no more than 120 KiB in one command.
  for (const uint32_t limit : {0u, kUsbBridgeBytes})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message + " limit " + std::to_string(limit));
      Insert("dvd+r");
      ASSERT_EQ(c.fault(0, c.lba), 0);
      Files();
      ASSERT_EQ(Record(), "") << "the recording itself sees nothing wrong";
      ASSERT_EQ(vdrive_fault_max_transfer(0, limit), 0);
      ExpectResult(VerifyProject(), c.outcome, c.file, c.lba, c.message);
      ASSERT_EQ(vdrive_fault_clear(0), 0);
    }
}

// A system that carries no more than 120 KiB in one command (SG_IO through a USB bridge): where
// the adapter reports it, verify reads no more from the start; where it does not (the limit
// comes after the first long READ here), a refused READ is shortened at once, never read sector
// by sector, and the length settles where the system carries it. The single-sector READs are
// the import's, as without a limit.
TEST_F(VerifyTest, ShortTransferLimitSettlesInFewCommands) {
  constexpr int kBytes = 4 << 20;
  Insert("dvd+r");
  Source("big.bin", RandomBytes(kBytes, 6));
  Project({"big.bin"});
  ASSERT_EQ(Record(), "");
  const auto singles = [this] {
    int n = 0;
    for (const Command& c : burner.Sent(0x28)) n += c.Blocks() == 1;
    return n;
  };
  burner.ClearLog();
  ExpectResult(VerifyProject(), TVerifyOutcome::Verified, "", -1, zenloConst::kVerified);
  const int importSingles = singles();

  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported);
    if (reported) {
      ASSERT_EQ(vdrive_fault_max_transfer(0, kUsbBridgeBytes), 0);
    } else {
      ASSERT_EQ(vdrive_fault_clear(0), 0);
      burner.AfterCommand = [](const Command& c) {
        if (c.Opcode() == 0x28 && c.Blocks() > 1) vdrive_fault_max_transfer(0, kUsbBridgeBytes);
      };
    }
    burner.ClearLog();
    ExpectResult(VerifyProject(), TVerifyOutcome::Verified, "", -1, zenloConst::kVerified);
    burner.AfterCommand = nullptr;
    EXPECT_EQ(burner.Progress().VerifyBytesDone, kBytes);
    EXPECT_EQ(singles(), importSingles) << "no sector-by-sector pass";
    int refused = 0;
    for (const Command& c : burner.Sent(0x28))
      if (c.status != SS_COMP) {
        EXPECT_GT(c.Blocks() * 2048u, kUsbBridgeBytes) << "only too long a READ is refused";
        ++refused;
      }
    EXPECT_LE(refused, reported ? 0 : 5) << "1024 sectors halved down to 32";
    EXPECT_LE(burner.Sent(0x28).size(), size_t(importSingles) + refused + kBytes / (32 * 2048));
  }
}

// Chunks are compared on several threads; a difference found late in an earlier chunk is the
// one reported, even after a later chunk has ended the verification sooner. big.bin starts at
// sector 150, and its first 2 MiB (one READ) end with sector 1173.
TEST_F(VerifyTest, TheFirstDifferenceOnTheDiscIsReported) {
  struct Case {
    int (*fault)(int, uint32_t);
    const char* later;
  };
  const Case cases[] = {{vdrive_fault_corrupt_sector, "a changed sector"},
                        {vdrive_fault_read_error, "an unreadable sector"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later);
    Insert("dvd+r");
    ASSERT_EQ(c.fault(0, 1174), 0);
    std::string bytes = RandomBytes(6 << 20, 5);
    Source("big.bin", bytes);
    Project({"big.bin"});
    ASSERT_EQ(Record(), "");
    bytes[(1173 - 150) * 2048 + 7] ^= 1;
    scratch.Write("src/big.bin", bytes);
    ExpectResult(VerifyProject(), TVerifyOutcome::Differs, "big.bin", 1173,
                 "FILE \"big.bin\" DIFFERS FROM THE DISC AT SECTOR 1173");
    ASSERT_EQ(vdrive_fault_clear(0), 0);
  }
}

// A tree that is not the one read back (here: a file added to the project after the recording).
TEST_F(VerifyTest, TreeThatDiffersIsAStructureDifference) {
  Insert("cd-r");
  Files();
  ASSERT_EQ(Record(), "");
  Source("late.txt", "late\n");
  ASSERT_EQ(burner.AddFile("\\", scratch / "src/late.txt", false), 1);
  ExpectResult(VerifyProject(), TVerifyOutcome::Structure, "late.txt", -1,
               "\"late.txt\" IS MISSING ON THE DISC");
}

// An image against the disc it was recorded to, whole and with a changed sector.
TEST_F(VerifyTest, ImageIsComparedFromSectorZero) {
  Files();
  const std::string image = scratch / "image.iso";
  disc::MakeVolume(scratch / "src", image, "-J");
  for (const bool corrupt : {false, true}) {
    SCOPED_TRACE(corrupt);
    Insert("dvd+r");
    if (corrupt) {
      ASSERT_EQ(vdrive_fault_corrupt_sector(0, 20), 0);
    }
    ASSERT_EQ(Run([&] { return burner.BurnImageFile(image); }), "");
    const TVerifyResult r = Verify([&] { return burner.VerifyImageFile(image); });
    if (corrupt) {
      ExpectResult(r, TVerifyOutcome::Differs, image, 20,
                   "FILE \"" + image + "\" DIFFERS FROM THE DISC AT SECTOR 20");
    } else {
      ExpectResult(r, TVerifyOutcome::Verified, "", -1, zenloConst::kVerified);
    }
  }
}

// Stop during the reads: one event, "aborted", nothing more read, no thread left.
TEST_F(VerifyTest, StopEndsTheVerificationWithinOneRead) {
  Insert("dvd+r");
  Source("big.bin", RandomBytes(20 << 20, 4));
  Project({"big.bin"});
  ASSERT_EQ(Record(), "");
  burner.AfterCommand = [this](const Command& c) {
    if (c.Opcode() == 0x28 && c.Blocks() > 1) burner.AbortWrite();
  };
  ExpectResult(VerifyProject(), TVerifyOutcome::Aborted, "", -1, zenloConst::kOperationAborted);
  burner.AfterCommand = nullptr;
  EXPECT_LT(burner.Progress().VerifyBytesDone, 20 << 20);
}

}  // namespace
}  // namespace burn

namespace burn {
namespace {

// The drive buffer's figures of a recording: the lowest fill after the first second, how often
// it ran empty, the average rate. The drive's READ BUFFER CAPACITY answers are scripted once a
// second of writing has passed (the second WRITE waits it out).
TEST_F(EmulatedBurnerTest, BufferFiguresCountFromTheFirstSecond) {
  constexpr uint32_t kSize = 2 << 20;
  struct Case {
    std::vector<uint32_t> free;  // answered in turn, then "full"
    int32_t lowest, empties;
  };
  const Case cases[] = {
      {{kSize / 4, kSize, kSize, kSize / 2, kSize}, 0, 2},
      {{kSize / 10, kSize / 5}, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowest);
    Insert("dvd+r");
    Source("big.bin", RandomBytes(3 << 20, 5));
    Project({"big.bin"});
    int writes = 0;
    size_t answered = 0;
    burner.AfterCommand = [&](const Command& sent) {
      if (sent.Opcode() == 0x2A && ++writes == 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      if (sent.Opcode() != 0x5C || writes < 2) return;
      PutBE32(ParamBuffer.data() + 4, kSize);
      PutBE32(ParamBuffer.data() + 8, answered < c.free.size() ? c.free[answered++] : 0);
    };
    ASSERT_EQ(Record(), "");
    burner.AfterCommand = nullptr;
    const TZenloCDBurner::TProgress p = burner.Progress();
    EXPECT_EQ(answered, c.free.size()) << "every scripted answer was read";
    EXPECT_EQ(p.BufferLowestPercent, c.lowest);
    EXPECT_EQ(p.BufferEmptyTimes, c.empties);
    EXPECT_GT(p.AverageWriteKBps, 0);
  }
}

// The average counts what the drive has recorded, to the end of the flush: a recording shorter
// than the drive buffer's worth of time is not reported faster than the drive writes. The
// drive runs in real time until its cache is flushed (the session close would take long).
TEST_F(EmulatedBurnerTest, AverageSpeedIsWhatTheDriveRecorded) {
  Insert("cd-r");
  Source("big.bin", RandomBytes(6 << 20, 9));
  Project({"big.bin"});
  burner.SetWriteSpeed(0xFFFF);
  ASSERT_EQ(vdrive_set_time_scale(0, 1), 0);
  burner.AfterCommand = [](const Command& sent) {
    if (sent.Opcode() == 0x35) vdrive_set_time_scale(0, 0);
  };
  ASSERT_EQ(Record(), "");
  burner.AfterCommand = nullptr;
  vdrive_set_time_scale(0, 0);
  // 48x: 48 x 176.4 KB/s of 2352-byte sectors, 2048 bytes of data each: 7 200 KiB/s.
  const int32_t average = burner.Progress().AverageWriteKBps;
  EXPECT_GT(average, 0);
  EXPECT_LE(average, 7200);
}

}  // namespace
}  // namespace burn
