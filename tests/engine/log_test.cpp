/*
 * Checks the debug line a device writes for a failed SCSI command, and the table that names the
 * commands in it. The tests build a finished request with Failed, hand it to LogCommand without
 * sending anything, and read what LoggingDevice collected through OnDebugMessage. CommandLogged
 * ties the calls together: the first command uses up the one chance to log, whether or not it
 * writes a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_device.h"

namespace {

struct Logged {
  std::string text;
  uint8_t type;
};

// The handler captures this, so the object must stay where it was made.
struct LoggingDevice : ScriptedDevice {
  std::vector<Logged> lines;
  LoggingDevice() {
    // A component made while a layer is loaded has scanned the drives already.
    CommandLogged = false;
    OnDebugMessage = [this](TObject* sender, const std::string& m, uint8_t t) {
      EXPECT_EQ(sender, this);
      lines.push_back({m, t});
    };
  }
};

alignas(4) uint8_t data[512] = {1, 2, 3, 4};

// A request that ended with a check condition (target status 2) and fixed-format sense data: key 3
// in byte 2, the additional codes in bytes 12 and 13. The defaults describe an unrecovered read
// error.
SRB_ExecSCSICmd Failed(uint8_t opcode, uint8_t asc = 0x11, uint8_t ascq = 0) {
  SRB_ExecSCSICmd s{};
  s.SRB_Status = SS_ERR;
  s.SRB_Flags = 0x48;
  s.SRB_CDBLen = 10;
  s.SRB_HaId = 0;
  s.SRB_Target = 1;
  s.SRB_BufLen = 4;
  s.SRB_BufPointer = data;
  s.SRB_TargStat = 2;
  s.CDBByte[0] = opcode;
  s.CDBByte[5] = 0x10;
  s.CDBByte[8] = 1;
  s.SenseArea[0] = 0x70;
  s.SenseArea[2] = 0x03;
  s.SenseArea[12] = asc;
  s.SenseArea[13] = ascq;
  return s;
}

TEST(CommandLog, FirstFailingCommandWritesTheLine) {
  LoggingDevice d;
  d.ErrorMessage = "MEDIUM ERROR (UNRECOVERED READ ERROR)";
  d.LogCommand(Failed(0x28));
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0].type, 0);
  // In order: name and opcode, {flags|CDB length}, adapter:target:LUN, <status>, [buffer length in
  // hex], the CDB and the data. Of the values after "=", 02 is the target status, and 70 03 are
  // sense bytes 0 and 2.
  EXPECT_EQ(d.lines[0].text,
            "<<< READ (10)              (28) {48|0A} - 0:1:0 <04> [00004] "
            "00 00 00 00 10 00 00 01 00 00 00 00 00 00 00  |01 02 03 04 = 00 02 70 03 "
            "ASC:11,ASQ:00 MEDIUM ERROR (UNRECOVERED READ ERROR)");
  EXPECT_TRUE(d.CommandLogged);
  d.LogCommand(Failed(0x28));
  EXPECT_EQ(d.lines.size(), 1u);
}

TEST(CommandLog, LatchIsUsedUpWithoutALine) {
  struct Case {
    const char* name;
    SRB_ExecSCSICmd first;
  };
  SRB_ExecSCSICmd succeeded = Failed(0x28);
  succeeded.SRB_Status = SS_COMP;
  SRB_ExecSCSICmd pending = Failed(0x2A);
  pending.SRB_Status = SS_PENDING;
  const Case cases[] = {
      {"probing command", Failed(0x12)},
      {"quiet READ TOC", Failed(0x43)},
      {"quiet SET CD SPEED", Failed(0xBB)},
      {"long write in progress", Failed(0x2A, 0x04, 0x08)},
      {"success", succeeded},
      {"time-out still pending", pending},
  };
  // Each case needs a new device, as the latch belongs to the device. The second command would be
  // logged on its own, so its silence shows that the first one used up the latch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggingDevice d;
    d.LogCommand(c.first);
    d.LogCommand(Failed(0x28));
    EXPECT_TRUE(d.lines.empty());
  }
}

TEST(CommandLog, LineFormatsAddressNameAndData) {
  LoggingDevice d;
  SRB_ExecSCSICmd s = Failed(0x5E);
  s.SRB_HaId = 12;
  s.SRB_Target = 10;
  s.SRB_Lun = 3;
  // Far more than the 300 bytes of big, which works only because the line stops after 257.
  s.SRB_BufLen = 0x12345;
  static uint8_t big[300];
  for (int i = 0; i < 300; ++i) big[i] = static_cast<uint8_t>(i);
  s.SRB_BufPointer = big;
  d.LogCommand(s);
  ASSERT_EQ(d.lines.size(), 1u);
  const std::string& line = d.lines[0].text;
  // Adapter 12 is written in decimal but target 10 as hex A, and an opcode without a name shows
  // its two digits instead. Searching backwards from position 0 tests for a prefix.
  EXPECT_EQ(line.rfind("<<< 5E (5E) {48|0A} - 12:A:3 <04> [12345] ", 0), 0u) << line;
  // 257 data bytes at most: the last shown is 0x00 of the second round, then "= ".
  EXPECT_NE(line.find("|00 01 02 "), std::string::npos);
  EXPECT_NE(line.find("FE FF 00 = 00 02 70 03 ASC:11,ASQ:00 "), std::string::npos) << line;
}

TEST(CommandLog, NoHandlerDiscardsLines) {
  ScriptedDevice d;
  d.LogCommand(Failed(0x28));
  d.DebugMessage("text", 1);
  EXPECT_TRUE(d.CommandLogged);
}

TEST(CommandLog, NameTable) {
  EXPECT_EQ(CommandName(0x00), "TEST UNIT READY       ");
  EXPECT_EQ(CommandName(0x4A), "GET EVENT/STATUS NOTIF");
  EXPECT_EQ(CommandName(0x23), "READ FORMAT CAPACITIES");
  EXPECT_EQ(CommandName(0xBF), "SEND DVD STRUCTURE    ");
  EXPECT_EQ(CommandName(0x5E), "5E");
  EXPECT_EQ(CommandName(0x02), "02");
  int named = 0;
  // Names are padded to 22 characters while unnamed opcodes give two, so the length tells them
  // apart.
  for (int op = 0; op < 255; ++op) named += CommandName(static_cast<uint8_t>(op)).size() == 22;
  EXPECT_EQ(named, 51);
}

}  // namespace
