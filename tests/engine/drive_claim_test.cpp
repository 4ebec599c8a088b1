// Two programs recording on one drive: the second is refused while the first records, and the
// drive is its own again when the first has ended. Faults set by orvenna-vdrive while a
// recording or an erase runs reach it and end it as a drive would.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "temp_dir.h"
#include "writer_fixture.h"

namespace {

struct Result {
  int status;
  std::string out;
};

Result Finish(FILE* p) {
  std::string out;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

FILE* Start(const std::string& tool, const std::string& args) {
  return ::popen((ORVENNA_BINARY_DIR "/bin/" + tool + " " + args + " 2>&1").c_str(), "r");
}

Result RunTool(const std::string& tool, const std::string& args) {
  FILE* p = Start(tool, args);
  return p ? Finish(p) : Result{-1, ""};
}

// The next writable address orvenna-vdrive shows for a drive; 0 when it shows none.
uint32_t ShownNwa(int drive) {
  const std::string out = RunTool("orvenna-vdrive", "show " + std::to_string(drive)).out;
  const size_t at = out.find("next writable address: ");
  return at == std::string::npos ? 0 : uint32_t(std::stoul(out.substr(at + 23)));
}

using DriveClaim = WriterTest;

TEST_F(DriveClaim, ASecondProgramIsRefusedWhileTheFirstRecords) {
  TempDir src;
  std::filesystem::create_directories(src / "first");
  std::filesystem::create_directories(src / "second");
  std::ofstream(src / "first/a.bin") << std::string(32 << 20, 'a');
  std::ofstream(src / "second/b.bin") << std::string(1 << 20, 'b');
  Load(1, "dvd+r");
  // A hundred times slower than the drive, the data would take twenty minutes, longer than this
  // test may run at all: the first program still records while the others try, however slowly
  // they start. Scale 0 then lets it finish.
  const auto timeScale = Control<decltype(&vdrive_set_time_scale)>("vdrive_set_time_scale");
  timeScale(1, 100);
  FILE* first = Start("orvenna-cli", "burn --drive 1 --speed 2770 " + src / "first");
  ASSERT_NE(first, nullptr);
  // Probing with a reservation of our own could refuse the first program its claim; its first
  // blocks on the disc show it holds the drive.
  bool recording = false;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       !recording && std::chrono::steady_clock::now() < deadline;) {
    recording = ShownNwa(1) > 0;
    if (!recording) ::usleep(20000);
  }
  ASSERT_TRUE(recording);
  EXPECT_FALSE(burner.ReserveUnit());
  EXPECT_TRUE(burner.ReservationConflict);
  for (const std::string& args :
       {"burn --drive 1 " + src / "second", std::string("erase --drive 1"),
        "burn-image --drive 1 " + src / "second/b.bin"}) {
    const Result r = RunTool("orvenna-cli", args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.out.find("orvenna-cli: drive 1 is in use by another program\n"), std::string::npos)
        << args << r.out;
  }
  EXPECT_EQ(RunTool("orvenna-cli", "disc --drive 1").status, 0);
  EXPECT_EQ(RunTool("orvenna-vdrive", "show 1").status, 0);
  EXPECT_EQ(RunTool("orvenna-vdrive", "list").status, 0);
  // It held the drive all along: it claims it once, and still does.
  EXPECT_FALSE(burner.ReserveUnit());
  EXPECT_TRUE(burner.ReservationConflict);
  timeScale(1, 0);
  const Result done = Finish(first);
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_NE(done.out.find("recorded"), std::string::npos) << done.out;
  const Result sessions = RunTool("orvenna-cli", "sessions --drive 1");
  EXPECT_NE(sessions.out.find("first/\n    a.bin"), std::string::npos) << sessions.out;
  // The drive is free again once the first program has ended.
  Load(1, "dvd+r");
  EXPECT_EQ(RunTool("orvenna-cli", "burn --drive 1 " + src / "second").status, 0);
}

TEST_F(DriveClaim, FaultsSetDuringARecordingOrAnEraseReachIt) {
  TempDir src;
  std::filesystem::create_directories(src / "d");
  std::ofstream(src / "d/a.bin") << std::string(16 << 20, 'a');
  struct Row {
    const char* kind;
    const char* command;  // orvenna-cli, on drive 1
    const char* fault;    // orvenna-vdrive fault 1 ..., once the operation runs
    int exit;
    const char* said;
  } rows[] = {
      {"cd-r", "burn --speed 706", "open-tray", 1,
       "recording failed: WRITER ERROR [NOT READY (MEDIUM NOT PRESENT - TRAY OPEN)]"},
      {"cd-r", "burn --speed 706", "not-ready 2", 0, "MB recorded"},
      {"cd-r", "burn --speed 706", "medium-error 6000", 1, "WRITER ERROR [MEDIUM ERROR"},
      {"cd-rw", "erase", "open-tray", 1, "the erase failed: the tray was opened"},
  };
  const auto timeScale = Control<decltype(&vdrive_set_time_scale)>("vdrive_set_time_scale");
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + " / " + r.fault);
    // Five times slower than the drive, the data take over two minutes and the erase seven: the
    // operation still runs when the fault is set, however late that is. The fault set, scale 0.2
    // lets the rest run at the usual pace (the data about 5 s, the close 6 s).
    Load(1, r.kind);
    const bool erase = std::string(r.command) == "erase";
    if (erase) {  // something to erase
      timeScale(1, 0);
      ASSERT_EQ(RunTool("orvenna-cli", "burn --drive 1 " + src / "d").status, 0);
    }
    timeScale(1, 5);
    FILE* op = Start("orvenna-cli",
                     std::string(r.command) + " --drive 1" + (erase ? "" : " " + src / "d"));
    ASSERT_NE(op, nullptr);
    // A recording runs once its first blocks are on the disc; an erase once it holds the drive.
    bool running = false;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !running && std::chrono::steady_clock::now() < deadline;) {
      running = erase ? RunTool("orvenna-vdrive", "show 1").out.find("(blank)") != std::string::npos
                      : ShownNwa(1) > 0;
      if (!running) ::usleep(20000);
    }
    ASSERT_TRUE(running);
    ASSERT_EQ(RunTool("orvenna-vdrive", std::string("fault 1 ") + r.fault).status, 0);
    timeScale(1, 0.2);
    const Result done = Finish(op);
    EXPECT_EQ(done.status, r.exit) << done.out;
    EXPECT_NE(done.out.find(r.said), std::string::npos) << done.out;
    // The drive takes the next job.
    RunTool("orvenna-vdrive", "fault 1 clear");
    Load(1, r.kind);
    timeScale(1, 0);
    EXPECT_EQ(RunTool("orvenna-cli", "burn --drive 1 " + src / "d").status, 0);
  }
}

}  // namespace
