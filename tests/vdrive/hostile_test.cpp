// Careless and hostile callers: time scales out of range, damaged state records, completion
// handles that are not event descriptors, a CD's 100th track, and random requests from two
// processes on one state folder.
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "vdrive_fixture.h"
#include "zenloSRB.h"

extern "C" uint32_t SendASPI32Command(void* srb);

namespace vdtest {
namespace {

class Hostile : public VdriveTest {
 protected:
  std::string MetaPath(int drive) { return dir_ + "/drive" + std::to_string(drive) + ".meta"; }
  std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the line starting with key= in a drive's metadata file.
  void SetMetaLine(int drive, const std::string& key, const std::string& value) {
    std::istringstream in(ReadText(MetaPath(drive)));
    std::string line, out;
    while (std::getline(in, line))
      out += (line.rfind(key + "=", 0) == 0 ? key + "=" + value : line) + "\n";
    std::ofstream(MetaPath(drive), std::ios::binary | std::ios::trunc) << out;
  }
  bool Inquiry(int drive) { return Cmd(drive, {0x12, 0, 0, 0, 36, 0}, 36).Good(); }
};

TEST_F(Hostile, TimeScalesOutsideTheRangeAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double scale;
    int result;
  } rows[] = {{0, 0},      {1e-6, 0},    {0.5, 0},   {100, 0}, {1e308, -1}, {1e18, -1},
              {100.5, -1}, {5e-324, -1}, {1e-7, -1}, {-1, -1}, {inf, -1},   {std::nan(""), -1}};
  for (const Row& r : rows) EXPECT_EQ(vdrive_set_time_scale(0, r.scale), r.result) << r.scale;
  ToolRun huge = Tool("timescale 0 1e308");
  EXPECT_EQ(huge.exit, 1);
  EXPECT_NE(huge.output.find("takes 0 (instant) or 1e-06 to 100"), std::string::npos)
      << huge.output;
  EXPECT_EQ(Tool("timescale 0 1e18").exit, 1);
  EXPECT_NE(Tool("show 0").output.find("time scale: 100\n"), std::string::npos);
}

// What `timescale 0 1e308` and CLOSE SESSION with Immed once saved ("busy=3 ... inf"), and what
// 1e18 made of a command without Immed: such records load as a working drive.
TEST_F(Hostile, AStateRecordOutOfRangeGivesAWorkingDrive) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Write(0, 0, 16).Good());
  ASSERT_TRUE(Cmd(0, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good());  // the track closes
  struct Row {
    const char* key;
    const char* value;
    const char* said;
  } rows[] = {
      {"busy", "3 1766400000 inf", "a long operation without a sound end"},
      {"busy", "3 1766400000 1e300", "a long operation without a sound end"},
      {"timescale", "1e308", "time scale out of range"},
      {"timescale", "nan", "time scale out of range"},
      {"faults", "0 -1 1e300", "faults out of range"},
      {"tray", "7 0", "unreadable tray"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + "=" + r.value);
    SetMetaLine(0, r.key, r.value);
    ToolRun shown = Tool("show 0");
    EXPECT_EQ(shown.exit, 0);
    EXPECT_NE(shown.output.find(r.said), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("track 1: session 1, start 0, size 16, closed"), std::string::npos)
        << shown.output;
    EXPECT_EQ(InChild([&] { return Inquiry(0) && Tur(0).Good() && Read(0, 0, 16).Good(); }), 0);
    // Said once: the folder now holds the repaired state.
    EXPECT_EQ(Tool("show 0").output.find(r.said), std::string::npos);
  }
  // A structure that does not fit the medium leaves it blank, of the same kind.
  SetMetaLine(0, "track", "360000 16 0 1 1");
  EXPECT_NE(Tool("show 0").output.find("the disc is blank"), std::string::npos);
  EXPECT_NE(Tool("list").output.find("0: cd-r (blank)"), std::string::npos);
  // Not a drive state at all: a drive without a medium, which takes a new one.
  std::ofstream(MetaPath(1), std::ios::trunc) << "garbage\n";
  EXPECT_NE(Tool("list").output.find("1: no medium"), std::string::npos);
  EXPECT_EQ(Tool("insert 1 dvd+r").exit, 0);
  EXPECT_EQ(Tool("insert 0 cd-r").exit, 0);
}

TEST_F(Hostile, CloseSessionAtTheLargestTimeScaleLeavesAReadableState) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Write(0, 0, 16).Good());
  ASSERT_EQ(vdrive_set_time_scale(0, 100), 0);
  ASSERT_TRUE(Cmd(0, {0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0}).Good());  // Immed: 3000 s
  EXPECT_EQ(InChild([&] { return Inquiry(0) && Tur(0).Code() == Sk(2, 4, 7); }), 0);
  ToolRun shown = Tool("show 0");
  EXPECT_EQ(shown.exit, 0);
  EXPECT_EQ(shown.output.find("orvenna-vdrive:"), std::string::npos) << shown.output;
  EXPECT_EQ(Tool("insert 0 cd-r").exit, 0);
}

// Request bytes of an ExecSCSICmd with event notification (40h), as a caller sends them.
SRB_ExecSCSICmd WriteRequest(intptr_t postProc, std::vector<uint8_t>& data) {
  SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_OUT;
  srb.SRB_BufLen = uint32_t(data.size());
  srb.SRB_BufPointer = data.data();
  srb.SRB_SenseLen = 24;
  srb.SRB_CDBLen = 10;
  const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 16, 0, 0, 16, 0};  // WRITE (10) of 16 at LBA 16
  std::memcpy(srb.CDBByte, cdb, sizeof cdb);
  srb.SRB_PostProc = postProc;
  return srb;
}

TEST_F(Hostile, ACompletionHandleThatIsNoEventDescriptorIsRefused) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Write(0, 0, 16, 5).Good());
  ASSERT_EQ(Nwa(TrackInfo(0, 0xFF)), 16u);
  std::vector<uint8_t> data = Blocks(16, 6);
  for (intptr_t handle = 0; handle <= 23; ++handle) {
    SRB_ExecSCSICmd srb = WriteRequest(handle, data);
    EXPECT_EQ(SendASPI32Command(&srb), SS_INVALID_SRB) << handle;
  }
  for (intptr_t handle : {intptr_t(-1), intptr_t(1) << 40}) {
    SRB_ExecSCSICmd srb = WriteRequest(handle, data);
    EXPECT_EQ(SendASPI32Command(&srb), SS_INVALID_SRB) << handle;
  }
  // Nothing ran and nothing was written into the drive's files.
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), 16u);
  EXPECT_EQ(Read(0, 0, 16).data, Blocks(16, 5));
  EXPECT_TRUE(Tool("show 0").output.find("next writable address: 16\n") != std::string::npos);
  // An eventfd is signalled as before.
  int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  SRB_ExecSCSICmd srb = WriteRequest(event, data);
  EXPECT_EQ(SendASPI32Command(&srb), SS_COMP);
  uint64_t count = 0;
  EXPECT_EQ(read(event, &count, sizeof count), ssize_t(sizeof count));
  EXPECT_EQ(count, 1u);
  close(event);
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), 32u);
}

TEST_F(Hostile, TheLibrarysDescriptorsAreOutOfAStrayHandlesReach) {
  ASSERT_TRUE(Write(1, 0, 0).Good());  // opens drive 1's files too
  for (int fd = 3; fd < 64; ++fd) {
    char target[512];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    EXPECT_EQ(std::string(target).find(dir_), std::string::npos) << fd << " " << target;
  }
}

TEST_F(Hostile, ACdTakesNinetyNineTracks) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  for (int track = 1; track <= 99; ++track) {
    uint32_t nwa = Nwa(TrackInfo(0, 0xFF));
    ASSERT_TRUE(Write(0, nwa, 1).Good()) << track;
    ASSERT_TRUE(Cmd(0, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Good()) << track;
  }
  uint32_t nwa = Nwa(TrackInfo(0, 0xFF));
  EXPECT_EQ(Write(0, nwa, 1).Code(), Sk(3, 0x73, 0x05));  // PROGRAM MEMORY AREA IS FULL
  EXPECT_EQ(Cmd(0, {0x53, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}).Code(), Sk(5, 0x72, 0x05));
  EXPECT_TRUE(Close(0, 2).Good());  // the session still closes with its 99 tracks
  EXPECT_NE(Tool("show 0").output.find("track 99: session 1"), std::string::npos);
}

// Random requests through the ASPI entry point from two processes for a few seconds, then the
// state folder loads in a fresh process.
TEST_F(Hostile, RandomRequestsFromTwoProcessesLeaveALoadableFolder) {
  const uint8_t opcodes[] = {0x00, 0x01, 0x03, 0x04, 0x12, 0x1B, 0x1E, 0x23, 0x25, 0x28,
                             0x2A, 0x35, 0x43, 0x46, 0x51, 0x52, 0x53, 0x54, 0x55, 0x5A,
                             0x5B, 0x5C, 0xA1, 0xB6, 0xBB, 0xBF, 0x16, 0x17, 0xFF};
  auto fuzz = [&](unsigned seed) {
    return [&, seed] {
      std::mt19937 rng(seed);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      std::vector<uint8_t> buf(70000);
      while (std::chrono::steady_clock::now() < end) {
        SRB_ExecSCSICmd srb{};
        srb.SRB_Cmd = rng() % 16 ? uint8_t(SC_EXEC_SCSI_CMD) : uint8_t(rng());
        srb.SRB_HaId = rng() % 8 ? 0 : uint8_t(rng());
        srb.SRB_Target = uint8_t(rng() % 3);
        srb.SRB_Lun = rng() % 8 ? 0 : uint8_t(rng());
        srb.SRB_Flags = uint8_t(rng() & 0x58);
        srb.SRB_CDBLen = uint8_t(rng() % 4 ? 6 + rng() % 11 : rng());
        srb.SRB_BufLen = rng() % 4 ? uint32_t(rng() % buf.size()) : uint32_t(rng());
        srb.SRB_BufPointer = rng() % 8 ? buf.data() : nullptr;
        if (srb.SRB_BufLen > buf.size()) srb.SRB_BufPointer = nullptr;
        srb.SRB_SenseLen = uint8_t(rng());
        srb.SRB_PostProc = intptr_t(rng() % 32);
        for (uint8_t& b : srb.CDBByte) b = uint8_t(rng());
        srb.CDBByte[0] = opcodes[rng() % sizeof opcodes];
        if (rng() % 2) {
          srb.CDBByte[2] = srb.CDBByte[3] = srb.CDBByte[4] = 0;  // near the start of the disc
          srb.CDBByte[7] = 0;
        }
        for (size_t i = 0; i < 64 && i < buf.size(); ++i) buf[i] = uint8_t(rng());
        SendASPI32Command(&srb);
        if (rng() % 500 == 0) vdrive_fault_clear(int(rng() % 2));
        if (rng() % 500 == 0) vdrive_insert_blank(int(rng() % 2), rng() % 2 ? "cd-rw" : "dvd+rw");
      }
      return true;
    };
  };
  pid_t a = fork();
  if (a == 0) _exit(fuzz(11)() ? 0 : 1);
  EXPECT_EQ(InChild(fuzz(12)), 0);
  int status = 0;
  waitpid(a, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(InChild([&] {
                vdrive_set_state_dir((dir_ + "/.").c_str());
                return Inquiry(d);
              }),
              0);
    ToolRun shown = Tool("show " + std::to_string(d));
    EXPECT_EQ(shown.exit, 0);
    EXPECT_EQ(shown.output.find("orvenna-vdrive:"), std::string::npos) << shown.output;
    // A random request may have locked the door; the first answer may be a unit attention.
    for (int i = 0; i < 2; ++i) Cmd(d, {0x1E, 0, 0, 0, 0, 0});
    EXPECT_EQ(Tool("insert " + std::to_string(d) + " cd-r").exit, 0);
  }
}

}  // namespace
}  // namespace vdtest
