/*
 * Checks ExecuteCommand of TSCSIDevice against a stub ASPI layer: addressing, waiting, time-outs
 * and error state. A test sets the stub's behaviour with ConfigureStub, sends a request through
 * dev, then reads the request, the device's fields or the copy that StubRequests hands back. Two
 * results are kept apart: the return value says whether the request was sent at all, SRB_Status
 * how it ended.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "zenloDrvLib.h"

namespace {

class Request : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(dev.InitASPI(true, kStubPath));
    // Set after InitASPI, so lines holds nothing from loading the layer. Each line is stored as
    // "type:text".
    dev.OnDebugMessage = [this](TObject*, const std::string& m, uint8_t type) {
      lines.push_back(std::to_string(type) + ":" + m);
    };
    Select(0, 1, 0);
  }
  void Select(uint8_t ha, uint8_t target, uint8_t lun) {
    dev.HaId = ha;
    dev.TargetId = target;
    dev.Lun = lun;
  }
  // TEST UNIT READY as callers send it.
  static SRB_ExecSCSICmd TestUnitReady() {
    SRB_ExecSCSICmd srb{};
    srb.SRB_Flags = SRB_EVENT_NOTIFY;
    srb.SRB_CDBLen = 6;
    return srb;
  }

  TSCSIDevice dev;
  std::vector<std::string> lines;
};

TEST_F(Request, RefusedWithoutLayerOrDrive) {
  Select(0xFE, 0xFE, 0xFE);
  SRB_ExecSCSICmd srb = TestUnitReady();
  // Even a refused command must clear the error text of the one before.
  dev.ErrorMessage = "OLD";
  EXPECT_EQ(dev.ExecuteCommand(srb, 1000), SS_ILLEGAL_MODE);
  EXPECT_EQ(srb.SRB_Status, SS_PENDING);
  EXPECT_EQ(dev.ErrorMessage, "");

  Select(0, 1, 0);
  zenloASPI::CloseASPILayer();
  EXPECT_EQ(dev.ExecuteCommand(srb, 1000), SS_ILLEGAL_MODE);
  // SRB_Cmd is still 0, so a refused request is not even filled in.
  EXPECT_EQ(srb.SRB_Cmd, 0);
  EXPECT_TRUE(lines.empty());
}

TEST_F(Request, AddressesTheSelectedDrive) {
  ConfigureStub({});
  Select(1, 3, 5);
  struct Case {
    uint8_t flags;
    bool event;
  };
  for (Case c : {Case{SRB_EVENT_NOTIFY | SRB_DIR_IN, true}, Case{SRB_DIR_OUT, false}}) {
    SRB_ExecSCSICmd srb{};
    srb.SRB_Flags = c.flags;
    srb.SRB_CDBLen = 10;
    srb.CDBByte[0] = 0x28;
    srb.CDBByte[1] = 0xFF;
    // A leftover in the caller's request. With SRB_EVENT_NOTIFY it is replaced by the event;
    // without it the layer must not see 12345 either.
    srb.SRB_PostProc = 12345;
    EXPECT_EQ(dev.ExecuteCommand(srb, 1000), SS_COMP);
    SRB_ExecSCSICmd sent{};
    ASSERT_EQ(StubRequests(&sent), 1);
    ConfigureStub({});
    EXPECT_EQ(sent.SRB_Cmd, SC_EXEC_SCSI_CMD);
    EXPECT_EQ(sent.SRB_HaId, 1);
    EXPECT_EQ(sent.SRB_Target, 3);
    EXPECT_EQ(sent.SRB_Lun, 5);
    EXPECT_EQ(sent.SRB_SenseLen, 24);
    EXPECT_EQ(sent.CDBByte[1], 0xBF);  // LUN 5 in bits 7-5, bits 4-0 kept
    EXPECT_EQ(sent.SRB_PostProc > 0, c.event);
    EXPECT_EQ(srb.SRB_Status, SS_COMP);
  }
}

TEST_F(Request, FailureStateLastsOneCommand) {
  AspiStubConfig busy{.Status = SS_ERR, .TargStat = 0x08};
  ConfigureStub(busy);
  SRB_ExecSCSICmd srb = TestUnitReady();
  // SS_COMP although the drive was busy: the failure shows in SRB_Status and ErrorMessage.
  EXPECT_EQ(dev.ExecuteCommand(srb, 1000), SS_COMP);
  EXPECT_EQ(srb.SRB_Status, SS_ERR);
  EXPECT_EQ(dev.ErrorMessage, "TARGET BUSY");
  EXPECT_TRUE(dev.TargetBusy);

  AspiStubConfig notReady{.Status = SS_ERR, .TargStat = 0x02};
  notReady.Sense[0] = 0x70;
  notReady.Sense[2] = 0x02;
  notReady.Sense[7] = 10;
  notReady.Sense[12] = 0x3A;
  notReady.Sense[13] = 0x02;
  ConfigureStub(notReady);
  srb = TestUnitReady();
  dev.ExecuteCommand(srb, 1000);
  EXPECT_EQ(dev.ErrorMessage, "NOT READY (MEDIUM NOT PRESENT - TRAY OPEN)");
  EXPECT_FALSE(dev.TargetBusy);
  EXPECT_EQ(dev.SenseData[12], 0x3A);

  // A success must clear both the text and the sense bytes that the failure left behind.
  ConfigureStub({});
  srb = TestUnitReady();
  dev.ExecuteCommand(srb, 1000);
  EXPECT_EQ(srb.SRB_Status, SS_COMP);
  EXPECT_EQ(dev.ErrorMessage, "");
  EXPECT_EQ(dev.SenseData[12], 0);
}

// Completion comes from another thread after the caller's own time-out but within the floor.
TEST_F(Request, WaitsAtLeastTenSeconds) {
  // The answer after 6 s comes too late for the caller's 5 s, so only the ten-second minimum lets
  // the request succeed.
  ConfigureStub({.Mode = AspiStubMode::Late, .DelayMs = 6000});
  SRB_ExecSCSICmd srb = TestUnitReady();
  EXPECT_EQ(dev.ExecuteCommand(srb, 5000), SS_COMP);
  EXPECT_EQ(srb.SRB_Status, SS_COMP);
  EXPECT_EQ(dev.ErrorMessage, "");
}

TEST_F(Request, UnfinishedRequestTimesOut) {
  ConfigureStub({.Mode = AspiStubMode::Never});
  SRB_ExecSCSICmd srb = TestUnitReady();
  // A time-out of 0 is raised to the same minimum, so this call takes about ten seconds.
  EXPECT_EQ(dev.ExecuteCommand(srb, 0), SS_COMP);
  EXPECT_EQ(srb.SRB_Status, SS_ERR);
  EXPECT_EQ(srb.SRB_HaStat, 0x09);
  EXPECT_EQ(dev.ErrorMessage, "COMMAND TIMEOUT");
  // A late signal must still find the request's own event.
  const int event = static_cast<int>(srb.SRB_PostProc);
  // F_GETFD fails on a closed descriptor, so this shows that the event is still open after the
  // time-out.
  EXPECT_NE(fcntl(event, F_GETFD), -1);
  // The next request signals a fresh event of its own.
  ConfigureStub({});
  srb = TestUnitReady();
  dev.ExecuteCommand(srb, 1000);
  EXPECT_EQ(srb.SRB_Status, SS_COMP);
  const int fresh = static_cast<int>(srb.SRB_PostProc);
  EXPECT_GT(fresh, 0);
  // The abandoned event is still open and may yet be signalled, so it must not serve another
  // request.
  EXPECT_NE(fresh, event);
  zenloASPI::CloseASPILayer();
  // Closing the layer is what finally releases the abandoned event.
  EXPECT_EQ(fcntl(event, F_GETFD), -1);
}

// The device's event serves request after request; what a request finished without waiting
// left in it must not end the next one's wait early.
TEST_F(Request, EventServesTheNextRequest) {
  ConfigureStub({});
  SRB_ExecSCSICmd first = TestUnitReady();
  dev.ExecuteCommand(first, 1000);
  ASSERT_EQ(first.SRB_Status, SS_COMP);
  const int event = static_cast<int>(first.SRB_PostProc);
  // Round 0 follows a request that finished at once, round 1 one that really waited. A signal left
  // over from either would end the 200 ms wait before the status is SS_COMP.
  for (int round = 0; round < 2; ++round) {
    ConfigureStub({.Mode = AspiStubMode::Late, .DelayMs = 200});
    SRB_ExecSCSICmd srb = TestUnitReady();
    EXPECT_EQ(dev.ExecuteCommand(srb, 1000), SS_COMP);
    EXPECT_EQ(srb.SRB_Status, SS_COMP) << round;
    EXPECT_EQ(dev.ErrorMessage, "") << round;
    EXPECT_EQ(static_cast<int>(srb.SRB_PostProc), event) << round;
  }
}

TEST_F(Request, NotesBuffersOffFourByteBoundaries) {
  ConfigureStub({});
  alignas(4) uint8_t buffer[8] = {};
  // The buffer itself is aligned, so the offset alone decides; 4 shows that a multiple other than
  // 0 is accepted too. The note gives the address in decimal after "aaaa", and the request is sent
  // either way.
  for (size_t offset : {0, 1, 2, 4}) {
    lines.clear();
    SRB_ExecSCSICmd srb = TestUnitReady();
    srb.SRB_BufPointer = buffer + offset;
    srb.SRB_BufLen = 4;
    srb.SRB_Flags |= SRB_DIR_IN;
    dev.ExecuteCommand(srb, 1000);
    const auto address = reinterpret_cast<uintptr_t>(buffer + offset);
    if (offset % 4 == 0)
      EXPECT_TRUE(lines.empty()) << offset;
    else
      EXPECT_EQ(lines, std::vector<std::string>{"0:aaaa" + std::to_string(address)});
  }
}

}  // namespace
