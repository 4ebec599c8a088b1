// A drive claimed by one process for its recording: other processes may read it, nothing more,
// until the claim is given back or its process ends.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "vdrive_fixture.h"

namespace vdtest {
namespace {

class Claim : public VdriveTest {
 protected:
  static constexpr int kConflict = 0x18;
  Answer Reserve(int drive) { return Cmd(drive, {0x16, 0, 0, 0, 0, 0}); }
  Answer Release(int drive) { return Cmd(drive, {0x17, 0, 0, 0, 0, 0}); }
};

TEST_F(Claim, AnotherProgramMayOnlyReadAClaimedDrive) {
  Insert(0, "cd-r");
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  ASSERT_TRUE(Reserve(0).Good());
  ASSERT_TRUE(Reserve(0).Good());  // held already
  ASSERT_TRUE(Write(0, 0, 16, 3).Good());
  EXPECT_EQ(InChild([&] {
              return Reserve(0).status == kConflict && Write(0, 16, 16).status == kConflict &&
                     WriteParams(0, 1, 0).status == kConflict &&
                     Cmd(0, {0x1B, 0, 0, 0, 2, 0}).status == kConflict &&  // eject
                     Cmd(0, {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status == kConflict &&
                     Tur(0).Good() && Cmd(0, {0x12, 0, 0, 0, 36, 0}, 36).Good() &&
                     Read(0, 0, 16).data == Blocks(16, 3) && Nwa(TrackInfo(0, 0xFF)) == 16 &&
                     Reserve(1).Good();  // the other drive is free
            }),
            0);
  // The tool still shows the drive and reaches it with faults.
  EXPECT_NE(Tool("show 0").output.find("next writable address: 16\n"), std::string::npos);
  EXPECT_EQ(Tool("fault 0 busy 1").exit, 0);
  EXPECT_EQ(Write(0, 16, 16).status, 8);
  ASSERT_TRUE(Release(0).Good());
  EXPECT_EQ(InChild([&] { return Write(0, 16, 16).Good() && Reserve(0).Good(); }), 0);
}

TEST_F(Claim, TheClaimEndsWithItsProcess) {
  // The holder says through a pipe when its claim stands, so that no wait depends on how fast
  // a loaded machine starts the child.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    const char ok = Reserve(1).Good() ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    sleep(600);
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  const bool told = read(ready[0], &ok, 1) == 1;
  close(ready[0]);
  EXPECT_TRUE(told && ok == 1);
  EXPECT_EQ(Reserve(1).status, kConflict);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(Reserve(1).Good());
  EXPECT_EQ(InChild([&] { return Write(1, 0, 16).status == kConflict; }), 0);
  // A new state folder is another drive: the claim stays with the folder it was taken in.
  std::string other = dir_ + "/other";
  EXPECT_EQ(InChild([&] {
              vdrive_set_state_dir(other.c_str());
              return vdrive_drive_count() == 2 && Reserve(1).Good();
            }),
            0);
}

}  // namespace
}  // namespace vdtest
