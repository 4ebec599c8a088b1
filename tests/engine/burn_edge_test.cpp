// The recording thread's special cases and faults on the emulated writer: test writes,
// reservations, image burning, abort, unformatted media, busy drives, write errors and
// sources that vanish.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "emulated_burner.h"

namespace {

using burn::Command;
using namespace std::chrono_literals;

constexpr uint8_t kWrite = 0x2A, kClose = 0x5B, kOpc = 0x54, kFlush = 0x35, kFormat = 0x04,
                  kReserve = 0x53;

class BurnEdge : public burn::EmulatedBurnerTest {
 protected:
  // One file of the given size at the top of the project.
  void OneFile(size_t bytes) {
    Source("f.bin", burn::RandomBytes(bytes, 7));
    Project({"f.bin"});
  }
  std::vector<Command> Good(uint8_t opcode) {
    std::vector<Command> out;
    for (const Command& c : burner.Sent(opcode))
      if (c.status == SS_COMP) out.push_back(c);
    return out;
  }
};

TEST_F(BurnEdge, TestWriteSendsNoOpcAndClosesNothing) {
  Insert("cd-r");
  OneFile(300000);
  burner.TestWrite = true;
  Record();
  EXPECT_TRUE(Logged(">>> TEST/DUMMY WRITE"));
  EXPECT_TRUE(burner.Sent(kOpc).empty());
  EXPECT_TRUE(burner.Sent(kClose).empty());
  EXPECT_FALSE(burner.Sent(kWrite).empty());
  EXPECT_EQ(burner.GetDiscStatus(), 0);  // a test write leaves the disc blank
}

// On the media that simulate a recording, a test write runs to its end at consecutive addresses,
// leaves the disc blank, and a real recording can follow.
TEST_F(BurnEdge, TestWriteRunsToTheEndAndLeavesTheDiscBlank) {
  for (const char* kind : {"cd-r", "dvd-r"}) {
    SCOPED_TRACE(kind);
    Insert(kind);
    OneFile(300000);
    burner.ClearLog();
    burner.TestWrite = true;
    ASSERT_EQ(Record(), "");
    const auto writes = burner.Sent(kWrite);
    ASSERT_FALSE(writes.empty());
    uint32_t next = writes[0].Lba();
    for (const Command& w : writes) {
      EXPECT_EQ(w.status, SS_COMP);
      EXPECT_EQ(w.Lba(), next);
      next += w.Blocks();
    }
    EXPECT_GE(next - writes[0].Lba(), burner.GetImageSize());
    EXPECT_EQ(burner.GetDiscStatus(), 0);
    EXPECT_EQ(burner.GetSessionCount(), 0);
    burner.TestWrite = false;
    ASSERT_EQ(Record(), "");
    EXPECT_NE(burner.GetDiscStatus(), 0);
  }
}

// Media that cannot simulate a recording would take a test write for real: it is refused, for a
// project and an image alike, before any command that changes the disc.
TEST_F(BurnEdge, TestWriteIsRefusedWhereTheMediumWouldRecord) {
  struct Case {
    const char* kind;
    const char* refusal;  // nullptr: the medium simulates the recording
  };
  const Case cases[] = {
      {"cd-r", nullptr},
      {"cd-rw", nullptr},
      {"dvd-r", nullptr},
      {"dvd-rw-ro", "TEST/DUMMY WRITE NOT POSSIBLE ON DVD-RW"},
      {"dvd-rw-seq", "TEST/DUMMY WRITE NOT POSSIBLE ON DVD-RW"},
      {"dvd+r", "TEST/DUMMY WRITE NOT POSSIBLE ON DVD+R"},
      {"dvd+rw", "TEST/DUMMY WRITE NOT POSSIBLE ON DVD+RW"},
      {"dvd-ram", "TEST/DUMMY WRITE NOT POSSIBLE ON DVD-RAM"},
  };
  const std::string image = Source("image.iso", burn::RandomBytes(100000, 5));
  burner.TestWrite = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Insert(c.kind);
    OneFile(100000);
    burner.ClearLog();
    const std::string project = Record();
    const std::string imageError = Run([&] { return burner.BurnImageFile(image); });
    if (c.refusal == nullptr) {
      EXPECT_EQ(project, "");
      EXPECT_FALSE(burner.Sent(kWrite).empty());
      continue;
    }
    EXPECT_EQ(project, c.refusal);
    EXPECT_EQ(imageError, c.refusal);
    for (const uint8_t changing : {kWrite, kFormat, kReserve, kOpc, kFlush, kClose, uint8_t{0x55}})
      EXPECT_TRUE(burner.Sent(changing).empty()) << int(changing);
  }
}

// What SessionCloseFollows tells the finalizing event is what the run then does.
TEST_F(BurnEdge, FinalizingEventKnowsWhetherTheSessionIsClosed) {
  struct Case {
    const char* kind;
    bool testWrite, finalizeTrack, writeError;
  };
  const Case cases[] = {
      {"cd-r", false, true, false},    {"cd-r", true, true, false},   {"cd-r", false, false, false},
      {"dvd-r", true, true, false},    {"dvd+r", false, true, false}, {"dvd+r", false, true, true},
      {"dvd-ram", false, true, false},
  };
  bool answer = false;
  burner.OnFinalizingTrack = [&](TObject*) { answer = burner.SessionCloseFollows(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.testWrite ? " test" : "") +
                 (c.finalizeTrack ? "" : " open track") + (c.writeError ? " write error" : ""));
    Insert(c.kind);
    OneFile(100000);
    burner.TestWrite = c.testWrite;
    burner.FinalizeTrack = c.finalizeTrack;
    burner.OnDebugMessage = [&](TObject*, const std::string& text, uint8_t) {
      if (c.writeError && text.rfind(">>> STARTING WRITE", 0) == 0)
        vdrive_fault_medium_error(0, burner.StartAddress + 40);
    };
    burner.ClearLog();
    EXPECT_EQ(Record().empty(), !c.writeError);
    EXPECT_EQ(answer, !burner.Sent(kClose).empty());
    vdrive_fault_clear(0);
  }
}

TEST_F(BurnEdge, OpenTrackSettingFlushesButLeavesTheSessionOpen) {
  Insert("cd-r");
  OneFile(300000);
  burner.FinalizeTrack = false;
  ASSERT_EQ(Record(), "");
  EXPECT_FALSE(burner.Sent(kFlush).empty());
  EXPECT_TRUE(burner.Sent(kClose).empty());
}

// A blank CD-R with default settings: load, speeds, page, OPC before the data; flush, page
// again, one session close, then the drive put back, after it.
TEST_F(BurnEdge, CdRecordingPreparesClosesAndRestoresInOrder) {
  Insert("cd-r");
  OneFile(300000);
  ASSERT_EQ(Record(), "");
  const auto sent = burner.Sent();
  const auto isWrite = [](const Command& c) { return c.Opcode() == kWrite; };
  const auto first = std::find_if(sent.begin(), sent.end(), isWrite);
  const auto last = std::find_if(sent.rbegin(), sent.rend(), isWrite).base();
  // The steps of interest, in the order sent.
  const auto steps = [](auto from, auto to) {
    std::vector<uint8_t> ops;
    for (auto it = from; it != to; ++it)
      if (std::string("\x1B\x01\xBB\x55\x54\x35\x5B\x1E").find(char(it->Opcode())) !=
          std::string::npos)
        ops.push_back(it->Opcode());
    return ops;
  };
  const std::vector<uint8_t> before = steps(sent.begin(), first);
  const std::vector<uint8_t> tail(before.end() - 5, before.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{0x1B, 0x01, 0xBB, 0x55, 0x54}));
  EXPECT_EQ(steps(last, sent.end()),
            (std::vector<uint8_t>{kFlush, 0x55, kClose, 0x55, 0xBB, 0x01, 0x1E, 0x1B, 0x01}));
  const auto closes = burner.Sent(kClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].cdb[2], 2);  // close session
  const auto speeds = burner.Sent(0xBB);
  EXPECT_EQ(speeds.back().cdb[5], 2);  // the slowest write speed after the job
  EXPECT_EQ(burner.GetSessionCount(), 1);
  EXPECT_EQ(burner.GetDiscStatus(), 1);  // appendable
}

TEST_F(BurnEdge, DvdRReservesTheImageInUnitsOf32Sectors) {
  Insert("dvd-r");
  OneFile(1000 * 2048 - 40 * 2048);
  ASSERT_EQ(Record(), "");
  const auto reserve = burner.Sent(kReserve);
  ASSERT_EQ(reserve.size(), 1u);
  const uint32_t blocks = uint32_t(reserve[0].cdb[5]) << 24 | reserve[0].cdb[6] << 16 |
                          reserve[0].cdb[7] << 8 | reserve[0].cdb[8];
  EXPECT_EQ(blocks, (burner.GetImageSize() + 31) / 32 * 32);
  for (const Command& w : Good(kWrite)) EXPECT_EQ(w.Blocks(), 32);
  EXPECT_EQ(Good(kWrite).size(), blocks / 32);
}

// An image of 1,000,000 bytes is 489 sectors: 15 writes of 32 and one of 9 from sector 0, with
// no descriptor write, on a DVD+RW that an erase has formatted.
TEST_F(BurnEdge, ImageFileGoesToSectorZeroInItsOwnBlockSizes) {
  Insert("dvd+rw");
  ASSERT_TRUE(burner.EraseDisc(true));
  ASSERT_TRUE(queue.RunUntil([&] { return !eraseDone.empty(); }, 120s));
  const std::string image = Source("image.iso", burn::RandomBytes(1000000, 9));
  burner.ClearLog();
  ASSERT_EQ(Run([&] { return burner.BurnImageFile(image); }), "");
  EXPECT_EQ(burner.ImageSize, 489);
  const auto writes = Good(kWrite);
  ASSERT_EQ(writes.size(), 16u);
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].Lba(), i * 32);
    EXPECT_EQ(writes[i].Blocks(), i < 15 ? 32 : 9);
  }
  EXPECT_TRUE(disc::ReadAll(Export()).substr(0, 1000000) == disc::ReadAll(image));
}

// A folder or a device has no size to record: it would be burned as an empty or endless image.
TEST_F(BurnEdge, ImageThatIsNoFileIsReportedAtOnce) {
  Insert("cd-r");
  std::filesystem::create_directory(scratch / "folder.iso");
  for (const std::string& path : {std::string(scratch / "none.iso"),
                                  std::string(scratch / "folder.iso"), std::string("/dev/null")}) {
    EXPECT_EQ(Run([&] { return burner.BurnImageFile(path); }),
              "CAN'T OPEN FILE \"" + path + "\" OR FILE IS IN USES BY OTHER SOFTWARE");
    EXPECT_TRUE(burner.Sent(kWrite).empty()) << path;
  }
}

// The first write of a project (its descriptors) and of an image both meet the unformatted disc.
TEST_F(BurnEdge, UnformattedDvdPlusRwIsFormattedOnceAndTheWriteRepeated) {
  const std::string image = Source("image.iso", burn::RandomBytes(1000000, 6));
  for (const bool imageFile : {false, true}) {
    SCOPED_TRACE(imageFile ? "image" : "project");
    Insert("dvd+rw");
    OneFile(200000);
    burner.ClearLog();
    ASSERT_EQ(imageFile ? Run([&] { return burner.BurnImageFile(image); }) : Record(), "");
    const auto formats = burner.Sent(kFormat);
    ASSERT_EQ(formats.size(), 1u);
    const auto writes = burner.Sent(kWrite);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].Lba(), 0u);
    EXPECT_NE(writes[0].status, SS_COMP);
    EXPECT_EQ(writes[0].asc, 0x30);
    EXPECT_EQ(writes[1].Lba(), 0u);
    EXPECT_EQ(writes[1].status, SS_COMP);
    if (imageFile) {
      EXPECT_TRUE(disc::ReadAll(Export()).substr(0, 1000000) == disc::ReadAll(image));
    }
  }
}

// A drive that stays not ready after a format is waited for at most 600 s, then the recording
// goes on: DVD+RW polled every 2 s before its descriptor write is tried again, DVD-RW every 5 s
// before the layout.
TEST_F(BurnEdge, FormatWaitsHaveABound) {
  for (const auto& [kind, bound] : {std::pair{"dvd+rw", 300}, std::pair{"dvd-rw-seq", 120}}) {
    SCOPED_TRACE(kind);
    Insert(kind);
    OneFile(200000);
    bool formatted = false;
    int polls = -1;  // READ DISC INFORMATION between the format and the next other command
    burner.AfterCommand = [&](const Command& c) {
      if (c.Opcode() == kFormat) {
        formatted = true;
        polls = 0;
        vdrive_fault_not_ready(0, 3600);
      } else if (formatted && c.Opcode() == 0x51) {
        ++polls;
      } else if (formatted) {
        formatted = false;
        vdrive_fault_clear(0);
      }
    };
    burner.LayoutImage(false, nullptr);
    const std::string error = Run([&] { return burner.BurnProject(); });
    burner.AfterCommand = nullptr;
    EXPECT_EQ(polls, bound);
    EXPECT_EQ(error, "");
  }
}

// Stop while data is written: the message, the finalizing event and a flush; no close.
TEST_F(BurnEdge, AbortFlushesAndClosesNothing) {
  Insert("cd-r");
  // Ten times slower than the drive, the data take about fifteen seconds: the stop comes while
  // they are written, however late the poll sees the first 3 MB.
  ASSERT_EQ(vdrive_set_time_scale(0, 10), 0);
  OneFile(12 * 1048576);
  burner.LayoutImage(false, nullptr);
  const std::string error = Run([&] {
    if (!burner.BurnProject()) return false;
    EXPECT_TRUE(PollUntil([&] { return burner.BytesWritten > 3 * 1048576; }));
    burner.AbortWrite();
    return true;
  });
  EXPECT_EQ(error, "OPERATION ABORTED BY USER");
  EXPECT_EQ(finalizing, 1);
  EXPECT_FALSE(burner.Sent(kFlush).empty());
  EXPECT_TRUE(burner.Sent(kClose).empty());
  EXPECT_LT(burner.BytesWritten, burner.GetImageSize() * 2048);
}

// The drive answers BUSY to the first 50 writes: each is retried after 600 ms.
TEST_F(BurnEdge, BusyDriveIsRetriedUntilItTakesTheData) {
  Insert("cd-r");
  Source("f.bin", burn::RandomBytes(500000, 3));
  Project({"f.bin"});
  burner.OnDebugMessage = [](TObject*, const std::string& text, uint8_t) {
    if (text.rfind(">>> STARTING WRITE", 0) == 0) vdrive_fault_busy(0, 50);
  };
  ASSERT_EQ(Record(), "");
  const auto writes = burner.Sent(kWrite);
  const auto busy = std::count_if(writes.begin(), writes.end(),
                                  [](const Command& c) { return c.status != SS_COMP; });
  EXPECT_EQ(busy, 50);
  const auto sleeps = burner.SleepsMs();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 600u), 50);
  EXPECT_TRUE(disc::Shell("isoinfo -J -i " + disc::Quote(Export()) + " -x '/f.bin;1'") ==
              disc::ReadAll(scratch / "src/f.bin"));
}

// A grown-in-place medium gets the new volume's descriptors at sector 0, with the disc's own
// sectors after them read back first. A busy drive is waited for there as for the data; a
// sector that cannot be read ends the recording before anything is written.
TEST_F(BurnEdge, DescriptorsAtSectorZeroAreWrittenOrTheRecordingFails) {
  for (const char* kind : {"dvd+rw", "dvd-ram"}) {
    SCOPED_TRACE(kind);
    Insert(kind);
    Source("old.txt", "first session\n");
    Project({"old.txt"});
    ASSERT_EQ(Record(), "");
    const std::string before = disc::ReadAll(Export());

    Source("new.txt", "second session\n");
    Project({"new.txt"});
    burner.ClearLog();
    burner.OnDebugMessage = [](TObject*, const std::string& text, uint8_t) {
      if (text.rfind(">>> STARTING WRITE", 0) == 0) vdrive_fault_medium_error(0, 20);
    };
    EXPECT_EQ(Record(true), "WRITER ERROR [MEDIUM ERROR (UNRECOVERED READ ERROR)]");
    EXPECT_TRUE(Good(kWrite).empty());
    EXPECT_TRUE(disc::ReadAll(Export()) == before);
    vdrive_fault_clear(0);

    burner.OnDebugMessage = [](TObject*, const std::string& text, uint8_t) {
      if (text.rfind(">>> STARTING WRITE", 0) == 0) vdrive_fault_busy(0, 6);
    };
    ASSERT_EQ(Record(true), "");
    burner.OnDebugMessage = nullptr;
    const std::string iso = Export();
    EXPECT_EQ(disc::Shell("isoinfo -J -i " + disc::Quote(iso) + " -x '/new.txt;1'"),
              "second session\n");
    EXPECT_EQ(disc::Shell("isoinfo -J -i " + disc::Quote(iso) + " -x '/old.txt;1'"),
              "first session\n");
  }
}

TEST_F(BurnEdge, WriteErrorEndsWithTheDrivesTextAndClosesNothing) {
  Insert("cd-r");
  OneFile(2 * 1048576);
  burner.OnDebugMessage = [this](TObject*, const std::string& text, uint8_t) {
    if (text.rfind(">>> STARTING WRITE", 0) == 0)
      vdrive_fault_medium_error(0, burner.StartAddress + 100);
  };
  EXPECT_EQ(Record(), "WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]");
  EXPECT_EQ(finalizing, 1);
  EXPECT_TRUE(burner.Sent(kClose).empty());
}

TEST_F(BurnEdge, SourceGoneBeforeTheStartEndsThroughTheEventWithoutWriting) {
  Insert("cd-r");
  OneFile(100000);
  const std::string path = scratch / "src/f.bin";
  std::filesystem::remove(path);
  burner.LayoutImage(false, nullptr);
  burner.ClearLog();
  bool started = false;
  EXPECT_EQ(Run([&] { return started = burner.BurnProject(); }),
            "CAN'T OPEN FILE \"" + path + "\" OR FILE IS IN USES BY OTHER SOFTWARE");
  EXPECT_TRUE(started);  // the priming that finds it runs on the recording thread
  EXPECT_TRUE(burner.Sent(kWrite).empty());
  EXPECT_EQ(finalizing, 0);
}

TEST_F(BurnEdge, SourceGoneDuringTheRecordingEndsIt) {
  Insert("cd-r");
  Source("big.bin", burn::RandomBytes(6 * 1048576, 4));
  Source("late.bin", "written after the cache has moved past big.bin\n");
  Project({"big.bin", "late.bin"});
  burner.SetCacheSize(2097152);
  burner.LayoutImage(false, nullptr);
  EXPECT_EQ(Run([&] {
              const bool started = burner.BurnProject();
              std::filesystem::remove(scratch / "src/late.bin");
              return started;
            }),
            "CAN'T OPEN FILE \"" + (scratch / "src/late.bin") +
                "\" OR FILE IS IN USES BY OTHER SOFTWARE");
  EXPECT_EQ(finalizing, 1);
  EXPECT_TRUE(burner.Sent(kClose).empty());
}

}  // namespace
