// The ASPI entry points: host adapter inquiry, device type, and SCSI requests with an eventfd.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

#include "vdrive_fixture.h"
#include "zenloSRB.h"

// C linkage leaves the parameter types out of the symbol, so linking does not notice when these
// declarations and the library disagree.
extern "C" uint32_t GetASPI32SupportInfo();
extern "C" uint32_t SendASPI32Command(void* srb);

namespace vdtest {
namespace {

class Aspi : public VdriveTest {
 protected:
  // Sends an execute request the way the engine does, and waits on its eventfd.
  SRB_ExecSCSICmd Exec(uint8_t target, std::vector<uint8_t> cdb, uint8_t flags,
                       std::vector<uint8_t>& buf, bool* signalled) {
    SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_Target = target;
    // With this flag SRB_PostProc is taken as the event to signal, here an eventfd descriptor.
    srb.SRB_Flags = uint8_t(flags | SRB_EVENT_NOTIFY);
    srb.SRB_BufLen = uint32_t(buf.size());
    srb.SRB_BufPointer = buf.empty() ? nullptr : buf.data();
    srb.SRB_SenseLen = 24;
    srb.SRB_CDBLen = uint8_t(cdb.size());
    // The CDB must fit in CDBByte, as its length is not checked here. An empty one is let through
    // on purpose, for the malformed requests.
    if (!cdb.empty()) std::memcpy(srb.CDBByte, cdb.data(), cdb.size());
    // A new descriptor for each request, so a signal left from an earlier one cannot pass for this
    // one.
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    srb.SRB_PostProc = fd;
    uint32_t rc = SendASPI32Command(&srb);
    EXPECT_EQ(rc, srb.SRB_Status);
    // The second is an upper limit, not a delay: poll returns as soon as the event is signalled,
    // and a timeout leaves signalled false.
    pollfd p{fd, POLLIN, 0};
    *signalled = poll(&p, 1, 1000) == 1;
    close(fd);
    // The copy still holds the number of the closed descriptor and a pointer into buf; callers
    // read only its status and sense fields.
    return srb;
  }
};

TEST_F(Aspi, SupportInfoAndHostAdapterInquiry) {
  // The high byte is the status, SS_COMP, and the low byte the number of host adapters, one.
  EXPECT_EQ(GetASPI32SupportInfo(), 0x0101u);
  SRB_HAInquiry ha{};
  ha.SRB_Cmd = SC_HA_INQUIRY;
  EXPECT_EQ(SendASPI32Command(&ha), SS_COMP);
  EXPECT_EQ(ha.HA_Count, 1);
  EXPECT_EQ(ha.HA_SCSI_ID, 7);
  EXPECT_EQ(ha.HA_Unique[3], 8);
  // With one adapter, 0 is the only valid number.
  ha.SRB_HaId = 1;
  EXPECT_EQ(SendASPI32Command(&ha), SS_INVALID_HA);
  EXPECT_EQ(SendASPI32Command(nullptr), SS_ERR);
}

TEST_F(Aspi, DeviceTypeAndDiskInfoByAddress) {
  struct Row {
    uint8_t ha, target, lun, status, type, int13;
  } rows[] = {{0, 0, 0, SS_COMP, 5, 2},
              {0, 1, 0, SS_COMP, 5, 3},
              {0, 2, 0, SS_NO_DEVICE, 0x1F, 0x80},
              {0, 0, 1, SS_NO_DEVICE, 0x1F, 0x80},
              {1, 0, 0, SS_NO_DEVICE, 0x1F, 0x80}};
  // The output fields are checked for absent devices too. The SRB starts zeroed, and device type 0
  // would mean a disk, so 1Fh (no known device) has to be written although the request fails.
  for (const Row& r : rows) {
    SRB_GDEVBlock dev{};
    dev.SRB_Cmd = SC_GET_DEV_TYPE;
    dev.SRB_HaId = r.ha;
    dev.SRB_Target = r.target;
    dev.SRB_Lun = r.lun;
    EXPECT_EQ(SendASPI32Command(&dev), r.status) << int(r.target);
    EXPECT_EQ(dev.SRB_DeviceType, r.type);
    SRB_GetDiskInfo disk{};
    disk.SRB_Cmd = SC_GET_DISK_INFO;
    disk.SRB_HaId = r.ha;
    disk.SRB_Target = r.target;
    disk.SRB_Lun = r.lun;
    EXPECT_EQ(SendASPI32Command(&disk), r.status) << int(r.target);
    EXPECT_EQ(disk.SRB_Int13HDriveInfo, r.int13);
  }
}

TEST_F(Aspi, ExecuteCompletesThroughEventfd) {
  std::vector<uint8_t> buf(128, 0);
  bool signalled = false;
  SRB_ExecSCSICmd srb = Exec(1, {0x12, 0, 0, 0, 0x80, 0}, SRB_DIR_IN, buf, &signalled);
  EXPECT_TRUE(signalled);
  EXPECT_EQ(srb.SRB_Status, SS_COMP);
  EXPECT_EQ(srb.SRB_TargStat, 0);
  EXPECT_EQ(buf[0], 0x05);
  EXPECT_EQ(buf[1], 0x80);
  // The additional length counts from byte 5, so the whole INQUIRY answer is 91 + 5 = 96 bytes and
  // fits the 128 asked for.
  EXPECT_EQ(buf[4], 91);
  EXPECT_EQ(std::string(buf.begin() + 8, buf.begin() + 16), "ORVENNA ");

  // A refusal: error status, target status CHECK CONDITION, fixed sense in the SRB.
  ASSERT_EQ(vdrive_eject(1), 0);
  std::vector<uint8_t> none;
  srb = Exec(1, {0x00, 0, 0, 0, 0, 0}, 0, none, &signalled);
  EXPECT_TRUE(signalled);
  EXPECT_EQ(srb.SRB_Status, SS_ERR);
  // The adapter reports no error of its own; the refusal comes from the drive, as CHECK CONDITION
  // in the target status.
  EXPECT_EQ(srb.SRB_HaStat, 0);
  EXPECT_EQ(srb.SRB_TargStat, 2);
  EXPECT_EQ(srb.SenseArea[0], 0x70);
  EXPECT_EQ(srb.SenseArea[2], 0x06);  // the medium change comes first
  EXPECT_EQ(srb.SenseArea[7], 0x0A);
  // Reporting the unit attention cleared it, so the same command now gets the lasting state: not
  // ready, medium not present.
  srb = Exec(1, {0x00, 0, 0, 0, 0, 0}, 0, none, &signalled);
  EXPECT_EQ(srb.SenseArea[2], 0x02);
  EXPECT_EQ(srb.SenseArea[12], 0x3A);
  EXPECT_EQ(srb.SenseArea[13], 0x01);
}

// Asks the adapter again on each call, so a limit set or cleared in between is seen.
uint32_t MaxTransfer() {
  SRB_HAInquiry ha{};
  ha.SRB_Cmd = SC_HA_INQUIRY;
  EXPECT_EQ(SendASPI32Command(&ha), SS_COMP);
  uint32_t bytes = 0;
  std::memcpy(&bytes, &ha.HA_Unique[4], 4);  // little-endian, as ASPI has it
  return bytes;
}

// A system that carries no more than max-transfer bytes in one command (set by the tool, from
// another process): a longer READ is refused as SG_IO refuses it, before the drive sees it;
// the adapter reports the limit.
TEST_F(Aspi, TransferLongerThanTheLimitIsRefusedWithoutSense) {
  Insert(0, "cd-r");
  ASSERT_TRUE(Write(0, 0, 64).Good());
  EXPECT_EQ(MaxTransfer(), 0x00FF0000u) << "no limit";
  ASSERT_EQ(Tool("fault 0 max-transfer 65536").exit, 0);
  EXPECT_NE(Tool("show 0").output.find("max transfer: 65536 bytes\n"), std::string::npos);
  EXPECT_EQ(MaxTransfer(), 65536u);
  bool signalled = false;
  struct Row {
    uint16_t blocks;
    bool refused;
  } rows[] = {{32, false}, {33, true}, {64, true}};
  // The limit itself still passes: 32 blocks are 65,536 bytes, 33 are 67,584.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.blocks);
    std::vector<uint8_t> buf(size_t{r.blocks} * 2048, 0);
    SRB_ExecSCSICmd srb =
        Exec(0, {0x28, 0, 0, 0, 0, 0, 0, 0, uint8_t(r.blocks), 0}, SRB_DIR_IN, buf, &signalled);
    EXPECT_TRUE(signalled);
    EXPECT_EQ(srb.SRB_Status, r.refused ? SS_ERR : SS_COMP);
    EXPECT_EQ(srb.SRB_HaStat, 0);
    // Good target status and empty sense leave SRB_Status as the only sign of the refusal, so a
    // caller cannot tell the reason from the SRB.
    EXPECT_EQ(srb.SRB_TargStat, 0);
    EXPECT_EQ(srb.SenseArea[0], 0) << "no sense";
    uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, uint8_t(r.blocks), 0};
    // The same READ given straight to the drive core, without the ASPI layer, meets the same limit
    // and returns -2.
    EXPECT_EQ(vdrive_execute(0, cdb, sizeof cdb, 1, buf.data(), uint32_t(buf.size()), nullptr, 0,
                             nullptr),
              r.refused ? -2 : 0);
  }
  EXPECT_TRUE(Tur(0).Good()) << "commands without data pass";
  for (uint32_t bad : {1u, 65535u}) EXPECT_LT(vdrive_fault_max_transfer(0, bad), 0) << bad;
  ASSERT_EQ(vdrive_fault_clear(0), 0);
  EXPECT_EQ(MaxTransfer(), 0x00FF0000u);
  // The 64 blocks refused above are read in one command once the limit is gone.
  EXPECT_TRUE(Read(0, 0, 64).Good());
}

TEST_F(Aspi, MalformedRequestsNeverReachTheDrive) {
  std::vector<uint8_t> buf(16, 0);
  bool signalled = false;
  struct Row {
    std::vector<uint8_t> cdb;
    uint8_t target, flags, status;
  } rows[] = {
      {{0x12, 0, 0, 0, 16, 0}, 5, SRB_DIR_IN, SS_NO_DEVICE},
      {{0x12, 0, 0, 0, 16, 0}, 0, SRB_DIR_IN | SRB_DIR_OUT, SS_INVALID_SRB},
      {{}, 0, SRB_DIR_IN, SS_INVALID_SRB},
  };
  // A refused request must signal its event as well, or a caller that waits on it without a
  // timeout would hang. The buffer matches the 16 bytes asked for, so each row has one fault only:
  // an absent target, both directions at once, or an empty CDB.
  for (const Row& r : rows) {
    SRB_ExecSCSICmd srb = Exec(r.target, r.cdb, r.flags, buf, &signalled);
    EXPECT_EQ(srb.SRB_Status, r.status);
    EXPECT_TRUE(signalled);
  }
  // Sent directly, because Exec always fills in the execute command code.
  SRB_ExecSCSICmd bad{};
  bad.SRB_Cmd = 0x7F;
  EXPECT_EQ(SendASPI32Command(&bad), SS_INVALID_CMD);
}

}  // namespace
}  // namespace vdtest
