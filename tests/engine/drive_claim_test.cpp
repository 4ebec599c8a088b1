// Two programs recording on one drive: the second is refused while the first records, and the
// drive is its own again when the first has ended.
#include <sys/wait.h>
#include <unistd.h>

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

using DriveClaim = WriterTest;

TEST_F(DriveClaim, ASecondProgramIsRefusedWhileTheFirstRecords) {
  TempDir src;
  std::filesystem::create_directories(src / "first");
  std::filesystem::create_directories(src / "second");
  std::ofstream(src / "first/a.bin") << std::string(8 << 20, 'a');
  std::ofstream(src / "second/b.bin") << std::string(1 << 20, 'b');
  Load(1, "dvd+r");
  Control<decltype(&vdrive_set_time_scale)>("vdrive_set_time_scale")(1, 0.05);
  FILE* first = Start("orvenna-cli", "burn --drive 1 --speed 2770 " + src / "first");
  ASSERT_NE(first, nullptr);
  // Until the first program has claimed the drive, a reservation here may still succeed.
  bool claimed = false;
  for (int i = 0; i < 500 && !claimed; ++i) {
    claimed = !burner.ReserveUnit() && burner.ReservationConflict;
    if (!claimed) {
      burner.ReleaseUnit();
      ::usleep(10000);
    }
  }
  ASSERT_TRUE(claimed);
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
  const Result done = Finish(first);
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_NE(done.out.find("recorded"), std::string::npos) << done.out;
  const Result sessions = RunTool("orvenna-cli", "sessions --drive 1");
  EXPECT_NE(sessions.out.find("first/\n    a.bin"), std::string::npos) << sessions.out;
  // The drive is free again once the first program has ended.
  Load(1, "dvd+r");
  Control<decltype(&vdrive_set_time_scale)>("vdrive_set_time_scale")(1, 0);
  EXPECT_EQ(RunTool("orvenna-cli", "burn --drive 1 " + src / "second").status, 0);
}

}  // namespace
