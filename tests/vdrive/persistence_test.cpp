// The state folder: a disc outlives the process, and two processes share the drives safely.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "vdrive_fixture.h"

namespace vdtest {
namespace {

// Checks that a drive's state lives in the folder and not in one process: what is written,
// formatted or inserted by one process must show up in another. Spawn runs a check in a forked
// child and Join turns its end into a number, while Tool gives a further view through its text
// output and exit code. A failed expectation inside a child would not reach the parent's test
// result, so the bodies return a bool instead. Tests that need a fixed order join the child before
// they go on; one lets two writers and the parent run at the same time.
class Persistence : public VdriveTest {
 protected:
  // Runs body in a child process; its exit status (0 when body returned true).
  pid_t Spawn(const std::function<bool()>& body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and stream flushing inherited from the parent, so the child
    // cannot run the test program's cleanup a second time.
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
  }
  int Join(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which keeps a crash apart from a body that returned
    // false (1).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(Persistence, DiscSurvivesTheProcess) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Write(0, 0, 300, 5).Good());
  ASSERT_TRUE(Close(0, 2).Good());
  ASSERT_EQ(vdrive_set_identity(0, "PLEXTOR", "CD-R   PX-W4012A", "1.07"), 0);
  std::string shown = Tool("show 0").output;
  EXPECT_NE(shown.find("session 1: complete, lead-out 300\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("track 1: session 1, start 0, size 300, closed\n"), std::string::npos);
  // The second session starts 11400 blocks after the lead-out of the first: 300 + 11400 = 11700.
  EXPECT_NE(shown.find("next writable address: 11700\n"), std::string::npos);
  EXPECT_NE(shown.find("PLEXTOR | CD-R   PX-W4012A | 1.07"), std::string::npos);
  pid_t child = Spawn([&] {
    Answer back = Read(0, 0, 300);
    return back.Good() && back.data == Blocks(300, 5) && Nwa(TrackInfo(0, 0xFF)) == 11700;
  });
  EXPECT_EQ(Join(child), 0);
}

TEST_F(Persistence, MediumChangedElsewhereIsAUnitAttention) {
  ASSERT_EQ(Tool("insert 1 dvd+r").exit, 0);
  // The change is reported once: this command gets the unit attention and the next one is good.
  EXPECT_EQ(Tur(1).Code(), Sk(6, 0x28, 0));
  EXPECT_TRUE(Tur(1).Good());
  EXPECT_EQ(Cmd(1, {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8).U16(6), 0x001B);
  EXPECT_TRUE(Tur(0).Good());  // the other drive saw no change
}

TEST_F(Persistence, TwoProcessesLoseNoUpdate) {
  // A 4-byte header with an 8-byte descriptor length, then the descriptor: 0x00230540 is 2295104
  // blocks, the full DVD+RW size, and 0x98 is format type 26h shifted left by two bits.
  std::vector<uint8_t> list{0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0, 0, 0};
  ASSERT_TRUE(Out(1, {0x04, 0x11, 0, 0, 0, 0}, list).Good());
  constexpr int kRounds = 60;
  auto writer = [&](uint32_t base) {
    // The inner lambda runs after writer has returned, so it must copy base; a reference would
    // dangle.
    return [=, this] {
      for (int i = 0; i < kRounds; ++i)
        if (!Write(1, base + uint32_t(i) * 16, 16, uint8_t(base + i)).Good()) return false;
      return true;
    };
  };
  pid_t a = Spawn(writer(0)), b = Spawn(writer(10000));
  // Meanwhile this process changes other fields of the same drive's state.
  for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(Cmd(1, {0x1E, 0, 0, 0, uint8_t(i % 2), 0}).Good());
  EXPECT_EQ(Join(a), 0);
  EXPECT_EQ(Join(b), 0);
  // Samples every seventh round. For base 10000, round 7 lies at block 10112 and has seed 10007
  // cut to a byte, 23.
  for (uint32_t base : {0u, 10000u})
    for (int i = 0; i < kRounds; i += 7)
      EXPECT_EQ(Read(1, base + uint32_t(i) * 16, 16).data, Blocks(16, uint8_t(base + i)));
  // The end of the higher writer's range: 10000 + 60 * 16 = 10960.
  EXPECT_NE(Tool("show 1").output.find("written up to: 10960\n"), std::string::npos);
}

TEST_F(Persistence, AnotherProcessSeesEachWriteAtOnce) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Write(0, 0, 100, 5).Good());
  ASSERT_EQ(Nwa(TrackInfo(0, 0xFF)), 100u);
  ASSERT_EQ(vdrive_set_time_scale(0, 1), 0);
  ASSERT_TRUE(Cmd(0, {0xBB, 0, 0xFF, 0xFF, 0x02, 0xC2, 0, 0, 0, 0, 0, 0}).Good());  // 706 KB/s
  pid_t child = Spawn([&] { return Write(0, 100, 256, 6).Good(); });
  ASSERT_EQ(Join(child), 0);
  // The very next command here sees the child's blocks and the buffer they filled.
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), 356u);
  Answer buffer = Cmd(0, {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
  // The child's 512 KiB leave about 1.5 MiB free. The check holds while more than 128 KiB are
  // still waiting, so at 614,400 bytes a second this command has about 0.64 s to arrive.
  EXPECT_LT(buffer.U32(8), 2048u * 1024 - 128 * 1024);  // 512 KiB drain in 0.7 s
  EXPECT_EQ(Read(0, 100, 256).data, Blocks(256, 6));
  ASSERT_EQ(vdrive_set_time_scale(0, 0), 0);
  EXPECT_NE(Tool("show 0").output.find("next writable address: 356\n"), std::string::npos);
}

TEST_F(Persistence, ARecordingGoesOnAfterItsWriterDies) {
  Insert(1, "dvd-r");
  ASSERT_TRUE(WriteParams(1, 0, 3).Good());
  ASSERT_TRUE(Cmd(1, {0x53, 0, 0, 0, 0, 0, 0, 0x03, 0xF0, 0}).Good());  // track 1: 1008 blocks
  ASSERT_TRUE(Write(1, 0, 64, 1).Good());
  // Writes into the reserved track and the invisible one, and ends without closing either.
  pid_t writer = Spawn([&] { return Write(1, 64, 64, 2).Good() && Write(1, 1008, 32, 3).Good(); });
  ASSERT_EQ(Join(writer), 0);
  pid_t fresh = Spawn([&] {
    // The fork copied this process's memory, so the same folder is named by another path to make
    // the child read the state from disk.
    vdrive_set_state_dir((dir_ + "/.").c_str());  // a process that never saw the drive
    // Track 1 has 64 + 64 blocks written. Track 2 begins after the 1008 reserved ones and holds
    // 32, hence 1040.
    return Nwa(TrackInfo(1, 1)) == 128 && Nwa(TrackInfo(1, 2)) == 1040 &&
           Read(1, 64, 64).data == Blocks(64, 2) && Read(1, 1008, 32).data == Blocks(32, 3);
  });
  EXPECT_EQ(Join(fresh), 0);
  EXPECT_NE(Tool("show 1").output.find("next writable address: 1040\n"), std::string::npos);
  ASSERT_TRUE(Write(1, 128, 64, 4).Good());  // this process carries on where the writer stopped
  ASSERT_TRUE(Close(1, 1, 1).Good());
  EXPECT_EQ(Read(1, 0, 64).data, Blocks(64, 1));
  EXPECT_EQ(Read(1, 128, 64).data, Blocks(64, 4));
  // Closing track 1 must not move the writing position of track 2.
  EXPECT_EQ(Nwa(TrackInfo(1, 2)), 1040u);
}

TEST_F(Persistence, APressedImageKeepsItsHoles) {
  constexpr off_t kSize = 64 << 20;
  std::string iso = dir_ + "/holes.iso";
  {
    int fd = ::open(iso.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> head = Blocks(16, 1), middle = Blocks(16, 2);
    // The pieces cover blocks 0-15 and 20000-20015; ftruncate then stretches the file to 32768
    // blocks, leaving holes between and after them.
    bool written =
        ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size()) &&
        ::pwrite(fd, middle.data(), middle.size(), 20000 * 2048) == ssize_t(middle.size()) &&
        ::ftruncate(fd, kSize) == 0;
    ::close(fd);
    // Asserted only after the close, because a failing ASSERT returns at once and would leak the
    // descriptor.
    ASSERT_TRUE(written);
  }
  ASSERT_EQ(vdrive_insert_pressed(1, iso.c_str()), 0);
  ASSERT_EQ(::unlink(iso.c_str()), 0);  // the disc is a copy
  EXPECT_EQ(Tur(1).Code(), Sk(6, 0x28, 0));
  EXPECT_EQ(Read(1, 0, 16).data, Blocks(16, 1));
  EXPECT_EQ(Read(1, 20000, 16).data, Blocks(16, 2));
  EXPECT_EQ(Read(1, 30000, 16).data, std::vector<uint8_t>(16 * 2048, 0));
  EXPECT_EQ(Read(1, kSize / 2048 - 1, 1).data, std::vector<uint8_t>(2048, 0));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/drive1.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kSize);
  // st_blocks counts units of 512 bytes. The data is only 64 KiB, so the 4 MiB limit leaves ample
  // slack for the file system.
  EXPECT_LT(st.st_blocks * 512, 4 << 20);  // the holes took no room
}

TEST_F(Persistence, AFolderMadeAgainHoldsNewDrives) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Write(0, 0, 100, 5).Good());
  std::filesystem::remove_all(dir_);
  // Nothing here makes the folder again, so this command must cope with its absence and report a
  // new medium.
  EXPECT_EQ(Tur(0).Code(), Sk(6, 0x28, 0));
  EXPECT_EQ(Cmd(0, {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8).U16(6), 0x000A);  // a blank CD-RW
  EXPECT_EQ(Nwa(TrackInfo(0, 0xFF)), 0u);
}

}  // namespace
}  // namespace vdtest
