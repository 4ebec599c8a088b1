// What a front end asks before an operation, on the emulated writer: the label of the last
// volume, the free space of each task, whether the disc can take a size, a busy drive at
// selection.
#include <gtest/gtest.h>

#include "emulated_burner.h"

namespace {

using Task = TZenloCDBurner::TDiscTask;
using Verdict = TZenloCDBurner::TDiscVerdict;

class DiscCheck : public burn::EmulatedBurnerTest {
 protected:
  void Press(const std::string& iso) {
    ASSERT_EQ(vdrive_insert_pressed(0, iso.c_str()), 0);
    burner.TestUnitReady(5000);
  }
  // A disc of the kind with one recorded session of a small project.
  void Recorded(const char* kind, bool finalize) {
    Insert(kind);
    Source("f.bin", burn::RandomBytes(300000, 1));
    Project({"f.bin"});
    burner.FinalizeDisc = finalize;
    ASSERT_EQ(Record(), "");
    burner.FinalizeDisc = false;
    burner.TestUnitReady(5000);
  }
  Verdict Check(Task task, int64_t sectors) { return burner.CheckDisc(task, sectors).Verdict; }
};

TEST_F(DiscCheck, LastVolumeLabelIsTheJolietOneElseThePrimary) {
  Source("v/a.txt", "a");
  const std::string joliet =
      disc::MakeVolume(scratch / "src/v", scratch / "j.iso", "-J -V 'Ferien Köln'");
  // The primary identifier says something else, so that the label shows where it came from.
  disc::PutBytes(joliet, 16 * 2048 + 40,
                 std::vector<uint8_t>{'P', 'R', 'I', 'M', 'A', 'R', 'Y', ' '});
  Press(joliet);
  TVolumeDescriptors v;
  ASSERT_TRUE(burner.ReadLastVolume(v));
  EXPECT_EQ(v.VolumeLabel(), "Ferien Köln");
  EXPECT_EQ(DescriptorText(v.Primary.data() + 40, 7), "PRIMARY");

  Press(disc::MakeVolume(scratch / "src/v", scratch / "p.iso", "-V 'PLAIN_LABEL'"));
  ASSERT_TRUE(burner.ReadLastVolume(v));
  EXPECT_EQ(v.VolumeLabel(), "PLAIN_LABEL");

  Insert("cd-r");
  EXPECT_FALSE(burner.ReadLastVolume(v));
}

TEST_F(DiscCheck, VerdictsForEachTask) {
  ASSERT_EQ(vdrive_eject(0), 0);
  burner.TestUnitReady(5000);
  for (Task task : {Task::NewDisc, Task::Continue, Task::RecordImage})
    EXPECT_EQ(Check(task, 0), Verdict::NoDisc);

  Source("v/a.txt", "a");
  Press(disc::MakeVolume(scratch / "src/v", scratch / "ro.iso", ""));
  EXPECT_EQ(Check(Task::NewDisc, 0), Verdict::ReadOnly);

  Insert("cd-r");
  const int64_t capacity = burner.CheckDisc(Task::NewDisc, 0).Capacity;
  ASSERT_GT(capacity, 0);
  EXPECT_EQ(burner.FreeSectors(Task::NewDisc), capacity);
  EXPECT_EQ(Check(Task::NewDisc, capacity), Verdict::Fits);
  EXPECT_EQ(Check(Task::NewDisc, capacity + 1), Verdict::TooSmall);
  EXPECT_EQ(Check(Task::RecordImage, capacity), Verdict::Fits);
  burner.TestWrite = true;
  EXPECT_EQ(Check(Task::NewDisc, 1000), Verdict::Fits);
  Insert("dvd+r");
  EXPECT_EQ(Check(Task::NewDisc, 1000), Verdict::NoTestWrite);
  burner.TestWrite = false;

  Recorded("cd-r", false);
  const int64_t open = burner.FreeSectors(Task::Continue);
  EXPECT_LT(open, capacity);
  EXPECT_EQ(Check(Task::Continue, open), Verdict::Fits);
  EXPECT_EQ(Check(Task::Continue, open + 1), Verdict::TooSmall);
  EXPECT_EQ(Check(Task::RecordImage, 1000), Verdict::NotBlank);

  Recorded("cd-rw", false);
  EXPECT_EQ(Check(Task::NewDisc, burner.FreeSectors(Task::NewDisc) + 1), Verdict::NeedsErasing);
  EXPECT_EQ(Check(Task::RecordImage, 1000), Verdict::NeedsErasing);

  Recorded("cd-rw", true);
  EXPECT_EQ(Check(Task::Continue, 1000), Verdict::Closed);
  EXPECT_EQ(Check(Task::NewDisc, 1000), Verdict::Closed);
}

// A new disc on media grown in place starts after the volume on it; a sequential DVD-RW is
// formatted empty for it; otherwise, and for a session after the others, the used space counts.
TEST_F(DiscCheck, FreeSpacePerMedium) {
  for (const char* kind : {"dvd+rw", "dvd-ram", "dvd-rw-seq", "dvd-r", "cd-rw"}) {
    SCOPED_TRACE(kind);
    Recorded(kind, false);
    const TZenloCDBurner::TDiscCheck disc = burner.CheckDisc(Task::NewDisc, 0);
    const int64_t fresh = burner.FreeSectors(Task::NewDisc);
    const int64_t next = burner.FreeSectors(Task::Continue);
    EXPECT_EQ(burner.FreeSectors(Task::RecordImage), disc.Capacity);
    EXPECT_LT(next, disc.Capacity);
    if (MediaTraits(disc.Media).GrownInPlace) {
      EXPECT_EQ(fresh, disc.Capacity - burner.ReadVolumeSpaceSize());
    } else if (disc.Media == mtDvdRwSequential) {
      EXPECT_EQ(fresh, disc.Capacity);
    } else {
      EXPECT_EQ(fresh, next);
    }
  }
}

TEST_F(DiscCheck, BusyDriveIsWaitedForAtSelection) {
  Insert("cd-r");
  burner.ClearLog();
  ASSERT_EQ(vdrive_fault_busy(0, 30), 0);
  ASSERT_TRUE(burner.SelectWhenNotBusy(burner.Devices[0]));
  EXPECT_EQ(burner.DeviceID, burner.Devices[0]);
  const std::vector<uint32_t> sleeps = burner.SleepsMs();
  EXPECT_GT(std::count(sleeps.begin(), sleeps.end(), 100u), 0);
  EXPECT_TRUE(burner.TestUnitReady(5000));

  ASSERT_EQ(vdrive_fault_busy(0, 100000), 0);
  EXPECT_FALSE(burner.SelectWhenNotBusy(burner.Devices[0]));
  ASSERT_EQ(vdrive_fault_clear(0), 0);
}

// The queries a page polls on its timer make no pause of their own with an empty tray: each
// takes no longer than its commands.
TEST_F(DiscCheck, TimerQueriesDoNotWaitForAnEmptyTray) {
  ASSERT_EQ(vdrive_eject(0), 0);
  burner.TestUnitReady(5000);
  burner.ClearLog();
  EXPECT_EQ(burner.GetMediaType(), mtUnknown);
  burner.GetDiscStatus();
  burner.GetDiscCapacity();
  burner.GetUsedSpace();
  burner.FreeSectors(Task::NewDisc);
  EXPECT_EQ(Check(Task::NewDisc, 0), Verdict::NoDisc);
  TDisc info;
  burner.GetDiscInfo(info);
  EXPECT_FALSE(info.Ready);
  EXPECT_TRUE(burner.SleepsMs().empty());
}

}  // namespace
