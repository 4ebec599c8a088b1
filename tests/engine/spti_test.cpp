/*
 * Runs the built-in SCSI layer against a fake system whose SG_IO calls reach emulated drives. A
 * test fills sys.Drives, lets SPTIInit or a layer load enumerate them into a table, then sends
 * request blocks directly through Send or through a TSCSIDevice on top of the layer. The table,
 * its handles and the close-after-command switch are shared state, so tests count opens, closes
 * and ioctls to see when a drive is really touched. Drives must be listed before the enumeration,
 * since later requests are answered from the table it built.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "emulated_sg_io.h"
#include "layer_fixture.h"
#include "temp_dir.h"
#include "vdrive_control.h"
#include "zenloConst.h"
#include "zenloDrvLib.h"

namespace {

// Builds a device link in the sysfs style. The host and target in the middle stay the same for
// every drive, so the numbers a test expects can come only from the last component, the given
// address.
std::string Hctl(const char* address) {
  return std::string("../../devices/pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/") + address;
}

// Gives each test emulated drives with their own state directory. A test that needs another kernel
// answer replaces sys.Execute after SetUp.
class Spti : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_EQ(vdrive_set_state_dir(state.path().c_str()), 0);
    ASSERT_GT(vdrive_drive_count(), 0);
    for (int i = 0; i < vdrive_drive_count(); ++i) ASSERT_EQ(vdrive_set_time_scale(i, 0), 0);
    sys.Execute = &EmulatedSgIo;
  }
  void TearDown() override {
    LayerTest::TearDown();
    // Done here because the state member, which owns the directory, is destroyed after TearDown.
    vdrive_set_state_dir(nullptr);
  }

  // Takes an untyped pointer because each request kind has its own block; the layer tells them
  // apart by the command code in the first byte.
  static uint32_t Send(void* srb) { return zenloSPTI::SendASPI32Command(srb); }

  // Flags, buffer pointer and buffer length stay zero, so a command that moves data must set them
  // itself. The copy is unchecked: cdb must fit CDBByte, and tests of bad lengths change
  // SRB_CDBLen afterwards.
  static SRB_ExecSCSICmd Command(uint8_t ha, uint8_t target, uint8_t lun,
                                 std::initializer_list<uint8_t> cdb) {
    SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = ha;
    srb.SRB_Target = target;
    srb.SRB_Lun = lun;
    srb.SRB_SenseLen = 24;
    srb.SRB_CDBLen = static_cast<uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), srb.CDBByte);
    return srb;
  }

  TempDir state;
};

TEST_F(Spti, NumbersAdaptersCompactly) {
  struct Address {
    uint8_t ha, target, lun;
    char letter;
    const char* node;
  };
  struct Case {
    const char* name;
    std::vector<FakePassThrough::Drive> drives;
    std::vector<Address> expected;
    uint32_t supportInfo;
  };
  // Adapters are numbered without gaps in order of host number, and drives without a readable
  // address share one more adapter after them. In the last case hosts 3 and 7 become 0 and 1, and
  // sr0 and sr1 become targets 0 and 1 of adapter 2. Letters follow the node number instead, so
  // sr10 comes last with F. The low byte of supportInfo is the adapter count, the high byte
  // SS_COMP.
  const Case cases[] = {
      {"one drive", {{"sr0", Hctl("2:0:0:0")}}, {{0, 0, 0, 'C', "/dev/sr0"}}, 0x0101},
      {"address unreadable", {{"sr0", ""}}, {{1, 0, 0, 'C', "/dev/sr0"}}, 0x0102},
      {"hosts in order, sr10 after sr2",
       {{"sr10", Hctl("3:0:1:0")}, {"sr2", Hctl("7:0:0:2")}, {"sr1", ""}, {"sr0", "bad"}},
       {{2, 0, 0, 'C', "/dev/sr0"},
        {2, 1, 0, 'D', "/dev/sr1"},
        {1, 0, 2, 'E', "/dev/sr2"},
        {0, 1, 0, 'F', "/dev/sr10"}},
       0x0103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before each enumeration: SPTIInit returns 0 while a table exists, as the second
    // call below shows, so the old table must be dropped first.
    zenloSPTI::SetSysCalls(&sys);
    sys.Drives = c.drives;
    EXPECT_EQ(zenloSPTI::SPTIInit(), static_cast<int>(c.drives.size()));
    EXPECT_EQ(zenloSPTI::SPTIInit(), 0);
    EXPECT_EQ(zenloSPTI::GetASPI32SupportInfo(), c.supportInfo);
    for (const Address& a : c.expected) {
      EXPECT_EQ(zenloSPTI::DriveLetter(a.ha, a.target, a.lun), a.letter);
      EXPECT_EQ(zenloSPTI::DeviceNode(a.ha, a.target, a.lun), a.node);
      SRB_GDEVBlock dev{SC_GET_DEV_TYPE, 0, a.ha, 0, 0, a.target, a.lun, 0, 0};
      EXPECT_EQ(Send(&dev), SS_COMP);
      // 5 is the SCSI device type for CD and DVD drives.
      EXPECT_EQ(dev.SRB_DeviceType, 5);
    }
    EXPECT_EQ(sys.OpenHandles(), 0);
  }
}

TEST_F(Spti, LeavesOutDrivesThatCannotBeAsked) {
  // The third field refuses a read-write open, the fourth refuses any open. So sr1 stays in the
  // table through its read-only handle, while sr6 is left out.
  sys.Drives = {{"sr0", Hctl("2:0:0:0")},
                {"sr1", Hctl("2:0:1:0"), true},
                {"sr5", Hctl("4:0:0:0")},
                {"sr6", Hctl("5:0:0:0"), false, true}};
  sys.Execute = [](size_t index, sg_io_hdr_t& io) {
    // Index 2 is sr5. As with a real ioctl, the failure is -1 with the reason in errno.
    return index == 2 ? (errno = EIO, -1) : EmulatedSgIo(index, io);
  };
  EXPECT_EQ(zenloSPTI::SPTIInit(), 2);
  // Only the node this user may not open is named as such (sr5 opens, then fails).
  EXPECT_EQ(zenloSPTI::RefusedNodes(), std::vector<std::string>{"/dev/sr6"});
  // sr0 and sr1 share host 2, so they are two targets of adapter 0. Host 4 gets no adapter number
  // because its only drive was dropped, and asking for it gives the not-found values.
  EXPECT_EQ(zenloSPTI::DriveLetter(0, 0, 0), 'C');
  EXPECT_EQ(zenloSPTI::DriveLetter(0, 1, 0), 'D');
  EXPECT_EQ(zenloSPTI::DriveLetter(1, 0, 0), '\x7F');
  EXPECT_EQ(zenloSPTI::DeviceNode(1, 0, 0), "");
  EXPECT_EQ(zenloSPTI::GetASPI32SupportInfo(), 0x0101u);
  // The refused read-write open fell back to read-only.
  const std::vector<int> flags(sys.OpenFlags.begin(), sys.OpenFlags.begin() + 3);
  // sr0 opens at the first try; the other two entries are sr1, refused and then tried again.
  EXPECT_EQ(flags,
            (std::vector<int>{O_RDWR | O_NONBLOCK, O_RDWR | O_NONBLOCK, O_RDONLY | O_NONBLOCK}));
  EXPECT_EQ(sys.OpenHandles(), 0);
}

// Covers the requests the layer answers or rejects from its own table, without asking the drive.
TEST_F(Spti, AnswersRequestsItself) {
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_EQ(zenloSPTI::SPTIInit(), 1);

  SRB_HAInquiry ha{};
  ha.SRB_Cmd = SC_HA_INQUIRY;
  EXPECT_EQ(Send(&ha), SS_COMP);
  EXPECT_EQ(ha.HA_Count, 1);
  EXPECT_EQ(ha.HA_SCSI_ID, 7);
  // The explicit length of 16 makes the comparison include the NUL padding after the name.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ha.HA_Identifier), 16),
            std::string("SPTI 0\0\0\0\0\0\0\0\0\0\0", 16));
  const uint8_t unique[16] = {0x07, 0, 0, 8, 0, 0, 0xFF, 0};
  EXPECT_EQ(0, std::memcmp(ha.HA_Unique, unique, 16));
  // With one adapter the valid numbers end at 0.
  ha.SRB_HaId = 1;
  EXPECT_EQ(Send(&ha), SS_INVALID_HA);

  SRB_GDEVBlock none{SC_GET_DEV_TYPE, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(Send(&none), SS_NO_DEVICE);
  // 0x1F is the SCSI code for an unknown or absent device type.
  EXPECT_EQ(none.SRB_DeviceType, 0x1F);
  SRB_GetDiskInfo disk{};
  disk.SRB_Cmd = SC_GET_DISK_INFO;
  EXPECT_EQ(Send(&disk), SS_ERR);
  // The call fails without writing a status: the zero from the initialiser is still there, and
  // zero is SS_PENDING.
  EXPECT_EQ(disk.SRB_Status, SS_PENDING);
  uint8_t other[60] = {0x05};
  EXPECT_EQ(Send(other), SS_ERR);
  EXPECT_EQ(Send(nullptr), SS_ERR);
  SRB_ExecSCSICmd missing = Command(0, 1, 0, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Send(&missing), SS_NO_DEVICE);
  const int ioctls = sys.Ioctls;
  // 17 is one more than the CDB field holds. Each length must be rejected before the drive is
  // reached, which the unchanged ioctl count proves.
  for (uint8_t length : {0, 17, 255}) {
    SRB_ExecSCSICmd bad = Command(0, 0, 0, {0, 0, 0, 0, 0, 0});
    bad.SRB_CDBLen = length;
    EXPECT_EQ(Send(&bad), SS_INVALID_SRB) << int(length);
  }
  EXPECT_EQ(sys.Ioctls, ioctls);
}

TEST_F(Spti, InquiryComesFromTheTable) {
  ASSERT_EQ(vdrive_set_identity(0, "VENDOR", "PRODUCT", "1.00"), 0);
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_EQ(zenloSPTI::SPTIInit(), 1);
  // Changed after the enumeration, so the old names in the answer can come only from the table.
  ASSERT_EQ(vdrive_set_identity(0, "CHANGED", "CHANGED", "2.00"), 0);
  const int ioctls = sys.Ioctls;
  uint8_t data[96];
  std::memset(data, 0xAA, sizeof data);
  SRB_ExecSCSICmd srb = Command(0, 0, 0, {0x12, 0, 0, 0, 96, 0});
  srb.SRB_Flags = SRB_DIR_IN;
  srb.SRB_BufPointer = data;
  srb.SRB_BufLen = sizeof data;
  EXPECT_EQ(Send(&srb), SS_COMP);
  EXPECT_EQ(sys.Ioctls, ioctls);
  // The 28 characters are vendor, product and revision, padded with blanks to 8, 16 and 4.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 28), "VENDOR  PRODUCT         1.00");
  // The answer is 36 bytes long, so the filler from byte 36 on must survive even though the buffer
  // holds 96.
  EXPECT_EQ(data[36], 0xAA);
  // A short buffer limits the copy: bytes 0 to 3 are written and byte 4 keeps its filler.
  srb.SRB_BufLen = 4;
  data[4] = 0xAA;
  EXPECT_EQ(Send(&srb), SS_COMP);
  EXPECT_EQ(data[4], 0xAA);
}

TEST_F(Spti, HandlesOpenPerCommandUnlessKept) {
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_EQ(zenloSPTI::SPTIInit(), 1);
  struct Case {
    bool closeAfter;
    int opens, closes, stillOpen;
  };
  // The order matters. The first case ends with no handle open, so the second counts its own open;
  // the other way round, the kept handle would save the first case an open.
  for (Case c : {Case{true, 2, 2, 0}, Case{false, 1, 0, 1}}) {
    zenloSPTI::SetCloseAfterCommand(c.closeAfter);
    const int opens = sys.Opens, closes = sys.Closes;
    for (int i = 0; i < 2; ++i) {
      SRB_ExecSCSICmd tur = Command(0, 0, 0, {0, 0, 0, 0, 0, 0});
      Send(&tur);
    }
    EXPECT_EQ(sys.Opens - opens, c.opens) << c.closeAfter;
    EXPECT_EQ(sys.Closes - closes, c.closes) << c.closeAfter;
    EXPECT_EQ(sys.OpenHandles(), c.stillOpen) << c.closeAfter;
  }
  // A kept handle lives until the table is given up.
  zenloSPTI::SPTIDone();
  EXPECT_EQ(sys.OpenHandles(), 0);
}

// A load/eject or door-lock command leaves the handle open for the commands after it.
TEST_F(Spti, TrayAndDoorCommandsKeepTheHandle) {
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_TRUE(zenloASPI::LoadASPILayer(true, kStubPath));
  ASSERT_EQ(zenloASPI::LayerName(), "ZenloASPI32");
  TSCSIDevice dev;
  dev.HaId = dev.TargetId = dev.Lun = 0;
  // opens: how often the two commands after it open the drive (it is closed after a command
  // that ran with the switch on).
  struct Case {
    const char* name;
    bool closeBefore;
    std::function<bool()> command;
    int opens;
  };
  // False means load for LoadEject and lock for PreventAllowMediumRemoval. Only a lock sent with
  // the switch already off keeps the handle it used, hence 0 opens; load and unlock need a new
  // open even then. Eject stands after the unlock rows, since a locked door would refuse it.
  const Case cases[] = {
      {"load", true, [&] { return dev.LoadEject(false); }, 1},
      {"load, kept before", false, [&] { return dev.LoadEject(false); }, 1},
      {"lock", true, [&] { return dev.PreventAllowMediumRemoval(false); }, 1},
      {"lock, kept before", false, [&] { return dev.PreventAllowMediumRemoval(false); }, 0},
      {"unlock", true, [&] { return dev.PreventAllowMediumRemoval(true); }, 1},
      {"unlock, kept before", false, [&] { return dev.PreventAllowMediumRemoval(true); }, 1},
      {"eject", true, [&] { return dev.LoadEject(true); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closes the handle the previous case kept, so each case starts with none open.
    zenloSPTI::SPTIDone();
    ASSERT_EQ(zenloSPTI::SPTIInit(), 1);
    zenloSPTI::SetCloseAfterCommand(c.closeBefore);
    EXPECT_TRUE(c.command()) << dev.ErrorMessage;
    EXPECT_FALSE(zenloSPTI::CloseAfterCommand());
    // Taken after the command under test, so only the two TestUnitReady calls count. Their results
    // are ignored because readiness is not the point here.
    const int opens = sys.Opens, closes = sys.Closes;
    for (int i = 0; i < 2; ++i) dev.TestUnitReady(5000);
    EXPECT_EQ(sys.Opens - opens, c.opens);
    EXPECT_EQ(sys.Closes - closes, 0);
    EXPECT_EQ(sys.OpenHandles(), 1);
  }
}

// A reservation is an exclusive open that serves every command until the release; a drive
// another program holds exclusively answers RESERVATION CONFLICT.
TEST_F(Spti, ReservationIsAnExclusiveOpen) {
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_TRUE(zenloASPI::LoadASPILayer(true, kStubPath));
  TSCSIDevice dev;
  dev.HaId = dev.TargetId = dev.Lun = 0;
  // With the switch on, a plain handle would close after each command, so one that stays open is
  // due to the reservation.
  zenloSPTI::SetCloseAfterCommand(true);
  ASSERT_TRUE(dev.ReserveUnit()) << dev.ErrorMessage;
  EXPECT_TRUE(sys.OpenFlags.back() & O_EXCL);
  const int opens = sys.Opens, closes = sys.Closes;
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(dev.TestUnitReady(5000));
  EXPECT_TRUE(dev.ReserveUnit());  // held already
  EXPECT_EQ(sys.Opens - opens, 0);
  EXPECT_EQ(sys.Closes - closes, 0);
  EXPECT_TRUE(dev.ReleaseUnit());
  // The release closes the exclusive handle instead of keeping it for later commands.
  EXPECT_EQ(sys.OpenHandles(), 0);
  EXPECT_TRUE(dev.TestUnitReady(5000));  // the plain handle again, closed after the command
  EXPECT_EQ(sys.OpenHandles(), 0);

  sys.Drives[0].RefuseExclusive = true;
  EXPECT_FALSE(dev.ReserveUnit());
  EXPECT_TRUE(dev.ReservationConflict);
  EXPECT_EQ(dev.ErrorMessage, zenloConst::kTargetReservationConflict);
  // The next command that works must clear the conflict flag, or an old refusal would still show.
  EXPECT_TRUE(dev.TestUnitReady(5000));
  EXPECT_FALSE(dev.ReservationConflict);
  // A drive this user may not open for writing is no other program's claim.
  sys.Drives[0] = {"sr0", Hctl("2:0:0:0"), true};
  EXPECT_FALSE(dev.ReserveUnit());
  EXPECT_FALSE(dev.ReservationConflict);
  zenloSPTI::SPTIDone();
}

TEST_F(Spti, PassesStatusAndSenseThrough) {
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_EQ(zenloASPI::LoadASPILayer(true, kStubPath), true);
  ASSERT_EQ(zenloASPI::LayerName(), "ZenloASPI32");
  TSCSIDevice dev;
  dev.HaId = dev.TargetId = dev.Lun = 0;

  ASSERT_EQ(vdrive_eject(0), 0);
  // The medium change is reported first, as real drives do.
  SRB_ExecSCSICmd tur;
  // The medium change arrives as sense key 6, unit attention. Up to three tries get past it to the
  // lasting answer, each with a new block so no old status remains.
  for (int i = 0; i < 3; ++i) {
    tur = Command(0, 0, 0, {0, 0, 0, 0, 0, 0});
    tur.SRB_Flags = SRB_EVENT_NOTIFY;
    // SS_COMP says only that the request was carried out; whether the drive accepted it is in
    // SRB_Status.
    EXPECT_EQ(dev.ExecuteCommand(tur, 10000), SS_COMP);
    if ((dev.SenseData[2] & 0x0F) != 6) break;
  }
  EXPECT_EQ(tur.SRB_Status, SS_ERR);
  EXPECT_EQ(tur.SRB_HaStat, 0);
  EXPECT_EQ(tur.SRB_TargStat, 2);
  // Key 2 is NOT READY and code 0x3A is MEDIUM NOT PRESENT.
  EXPECT_EQ(dev.SenseData[2] & 0x0F, 2);
  EXPECT_EQ(dev.SenseData[12], 0x3A);
  EXPECT_EQ(dev.ErrorMessage.rfind("NOT READY (MEDIUM NOT PRESENT", 0), 0u) << dev.ErrorMessage;

  ASSERT_EQ(vdrive_insert_blank(0, "cd-r"), 0);
  uint8_t config[8] = {};
  SRB_ExecSCSICmd get = Command(0, 0, 0, {0x46, 0x02, 0, 0, 0, 0, 0, 0, sizeof config, 0});
  get.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_IN;
  get.SRB_BufPointer = config;
  get.SRB_BufLen = sizeof config;
  // The block starts with status 0, so the loop runs at least once. It repeats while the drive
  // still reports the new disc, at most five times.
  for (int i = 0; i < 5 && get.SRB_Status != SS_COMP; ++i) dev.ExecuteCommand(get, 10000);
  EXPECT_EQ(get.SRB_Status, SS_COMP) << dev.ErrorMessage;
  EXPECT_EQ(dev.ErrorMessage, "");
  EXPECT_EQ(config[6] << 8 | config[7], 0x0009);  // current profile CD-R
}

// What the kernel reports about a request it could not carry, as the engine then reads it.
TEST_F(Spti, TransportErrorsFail) {
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_TRUE(zenloASPI::LoadASPILayer(true, kStubPath));
  ASSERT_EQ(zenloASPI::LayerName(), "ZenloASPI32");
  TSCSIDevice dev;
  dev.HaId = dev.TargetId = dev.Lun = 0;
  // The kernel's answer: host byte, driver byte, SCSI status and the sense it brought back.
  const auto answer = [](uint16_t host, uint16_t driver, uint8_t status,
                         std::vector<uint8_t> sense = {}) {
    // Captures by value because the returned function runs long after the arguments are gone.
    return [=](size_t, sg_io_hdr_t& io) {
      io.host_status = host;
      io.driver_status = driver;
      io.status = status;
      std::copy(sense.begin(), sense.end(), static_cast<uint8_t*>(io.sbp));
      io.sb_len_wr = static_cast<uint8_t>(sense.size());
      io.info = SG_INFO_CHECK;
      return 0;
    };
  };
  const auto refused = [](int error) {
    return [=](size_t, sg_io_hdr_t&) { return errno = error, -1; };
  };
  // Fixed-format sense with key 6 and code 0x29; the 10 at byte 7 is needed for the code to be
  // read.
  const std::vector<uint8_t> powerOn = {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x29, 0x00};
  struct Case {
    const char* name;
    FakePassThrough::Executor execute;
    uint8_t haStat, targStat;
    const char* text;
  };
  // Unreachable devices (ENODEV, ENXIO, host codes 0x01 and 0x04) all become SELECTION TIMEOUT.
  // Host code 0x07 has no adapter status of its own but must still fail despite the good SCSI
  // status. In driver byte 0x26 the low four bits, 6, mean time-out and the upper ones are a hint
  // to be masked off. Sense that comes with a reset still supplies the detail text.
  const Case cases[] = {
      {"ioctl refused", refused(EIO), 0x00, 0, "CHECK CONDITION"},
      {"device gone", refused(ENODEV), 0x11, 0, "SELECTION TIMEOUT"},
      {"no such address", refused(ENXIO), 0x11, 0, "SELECTION TIMEOUT"},
      {"host error, good status", answer(0x07, 0, 0), 0x00, 0, "CHECK CONDITION"},
      {"no connect", answer(0x01, 0, 0), 0x11, 0, "SELECTION TIMEOUT"},
      {"bad target", answer(0x04, 0, 0), 0x11, 0, "SELECTION TIMEOUT"},
      {"kernel time-out", answer(0x03, 0, 0), 0x09, 0, "COMMAND TIMEOUT"},
      {"driver time-out with hints", answer(0, 0x26, 0), 0x09, 0, "COMMAND TIMEOUT"},
      {"parity", answer(0x06, 0, 0), 0x0F, 0, "PARITY ERROR"},
      {"reset with its sense", answer(0x08, 0x08, 2, powerOn), 0x0E, 2,
       "BUS RESET (POWER ON, RESET, OR BUS DEVICE RESET OCCURRED)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys.Execute = c.execute;
    SRB_ExecSCSICmd tur = Command(0, 0, 0, {0, 0, 0, 0, 0, 0});
    tur.SRB_Flags = SRB_EVENT_NOTIFY;
    EXPECT_EQ(dev.ExecuteCommand(tur, 10000), SS_COMP);
    EXPECT_EQ(tur.SRB_Status, SS_ERR);
    EXPECT_EQ(tur.SRB_HaStat, c.haStat);
    EXPECT_EQ(tur.SRB_TargStat, c.targStat);
    EXPECT_EQ(dev.ErrorMessage, c.text);
  }
  // A drive that cannot be opened any more.
  sys.Execute = &EmulatedSgIo;
  // The table still names /dev/sr0, which the fake system no longer has, so the open itself fails.
  sys.Drives[0].Name = "sr9";
  SRB_ExecSCSICmd tur = Command(0, 0, 0, {0, 0, 0, 0, 0, 0});
  dev.ExecuteCommand(tur, 10000);
  EXPECT_EQ(tur.SRB_Status, SS_ERR);
  EXPECT_EQ(dev.ErrorMessage, "SELECTION TIMEOUT");
}

TEST_F(Spti, LayerChoice) {
  const std::vector<FakePassThrough::Drive> one = {{"sr0", Hctl("2:0:0:0")}};
  struct Case {
    bool preferBuiltIn;
    bool drive;
    const char* layer;
  };
  // The built-in layer is chosen only when it is preferred and also finds a drive; otherwise the
  // library at the stub path is loaded.
  for (Case c : {Case{true, true, "ZenloASPI32"}, Case{false, true, "WNASPI32.DLL"},
                 Case{true, false, "WNASPI32.DLL"}}) {
    zenloASPI::CloseASPILayer();
    sys.Drives = c.drive ? one : std::vector<FakePassThrough::Drive>{};
    TSCSIDevice dev;
    ASSERT_TRUE(dev.InitASPI(c.preferBuiltIn, kStubPath));
    EXPECT_EQ(zenloASPI::LayerName(), c.layer) << c.preferBuiltIn << c.drive;
  }
  // Reloading the built-in layer enumerates the drives again.
  zenloASPI::CloseASPILayer();
  sys.Drives = one;
  ASSERT_TRUE(zenloASPI::LoadASPILayer(true, ""));
  const int opens = sys.Opens;
  EXPECT_TRUE(zenloASPI::ReloadASPILayer());
  EXPECT_EQ(zenloASPI::LayerName(), "ZenloASPI32");
  // One drive means one open per enumeration, so a single extra open shows that the drives were
  // asked again.
  EXPECT_EQ(sys.Opens, opens + 1);
}

TEST_F(Spti, DriveListShowsTheDrives) {
  ASSERT_EQ(vdrive_set_identity(0, "VENDOR", "PRODUCT", "1.00"), 0);
  sys.Drives = {{"sr0", Hctl("5:0:0:0")}, {"sr1", ""}};
  TSCSIDevice dev;
  ASSERT_TRUE(dev.InitASPI(true, ""));
  EXPECT_EQ(dev.HostAdapterCount, 2);
  ASSERT_EQ(dev.Devices.size(), 2u);
  // An entry is adapter, target, unit and letter, followed by the 28 inquiry characters. Host 5 is
  // the only readable host and so becomes adapter 0.
  EXPECT_EQ(dev.Devices[0], "0:0:0,C: VENDOR  PRODUCT         1.00");
  // Only the address part is compared, as this test sets no names for the second drive.
  EXPECT_EQ(dev.Devices[1].substr(0, 9), "1:0:0,D: ");
}

// Callers on several threads share the table and its handles.
TEST_F(Spti, ConcurrentCallersShareTheTable) {
  sys.Drives = {{"sr0", Hctl("2:0:0:0")}};
  ASSERT_EQ(zenloSPTI::SPTIInit(), 1);
  // Atomic because both threads may count a failure at once.
  std::atomic<int> failures{0};
  auto run = [&](bool toggle) {
    for (int i = 0; i < 200; ++i) {
      // Makes handles close and stay open in turn while the other thread is sending. The last
      // round, 199, is odd and leaves the switch off, so a handle may remain for SPTIDone to
      // close.
      if (toggle) zenloSPTI::SetCloseAfterCommand(i % 2 == 0);
      SRB_ExecSCSICmd tur = Command(0, 0, 0, {0, 0, 0, 0, 0, 0});
      if (Send(&tur) != SS_COMP) ++failures;
    }
  };
  std::thread a(run, true), b(run, false);
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  zenloSPTI::SPTIDone();
  EXPECT_EQ(sys.OpenHandles(), 0);
  // Equal counts show that no handle leaked and none was closed twice.
  EXPECT_EQ(sys.Opens, sys.Closes);
}

}  // namespace
