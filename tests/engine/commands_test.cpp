/*
 * Checks the bytes each drive command sends and how its reply is decoded, without a drive.
 * ScriptedDevice records every request in Sent and answers through Responder, so a test sets the
 * reply, calls one method and then looks at the request, the outputs or the fields kept in the
 * device. Failed replies are scripted as well, because several methods must clear old results or
 * keep a setting when the drive refuses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scripted_device.h"

namespace {

// One call and the request it must produce. The flags follow the direction of the data: 0x48 from
// the drive, 0x50 to the drive, 0x40 for none.
struct CdbCase {
  const char* name;
  std::function<void(ScriptedDevice&)> run;
  std::vector<uint8_t> cdb;  // every byte of the CDB, its length included
  uint8_t flags;
  uint32_t bufLen;
  int32_t timeoutMs;
};

// At namespace scope because the lambdas in the table capture nothing. The sizes cover the largest
// transfers there: 4096 bytes in Read10, 28 bytes in ModeSelect10 and SetStreaming.
uint8_t buffer[4096];
const uint8_t list[28] = {};

TEST(Commands, EachCommandSendsItsBlock) {
  // Multi-byte fields go out high byte first, so a mode sense length of 512 is sent as 2, 0.
  // Asking for defaults sets the top bit of the page code: 0x2A becomes 0xAA. The argument of
  // PreventAllowMediumRemoval means allow, so false sends 1, which locks the tray.
  // CloseTrackOrSession puts 1, 2 or 5 in byte 2 for track, session or finalizing; only the
  // session form sets byte 1, and the other two name track 0xFF.
  const CdbCase cases[] = {
      {"TestUnitReady", [](auto& d) { d.TestUnitReady(7000); }, {0, 0, 0, 0, 0, 0}, 0x40, 0, 7000},
      {"RezeroUnit", [](auto& d) { d.RezeroUnit(); }, {1, 0, 0, 0, 0, 0}, 0x40, 0, 10000},
      {"RequestSense", [](auto& d) { d.RequestSense(buffer, 40); }, {3, 0, 0, 0, 40, 0}, 0x48, 40,
       10000},
      {"FormatUnit", [](auto& d) { d.FormatUnit(0x11, list, 12); }, {4, 0x11, 0, 0, 0, 0}, 0x50,
       12, 10000},
      {"Inquiry", [](auto& d) { d.Inquiry(); }, {0x12, 0, 0, 0, 0x80, 0}, 0x48, 128, 10000},
      {"Eject", [](auto& d) { d.LoadEject(true); }, {0x1B, 0, 0, 0, 2, 0}, 0x40, 0, 20000},
      {"Load", [](auto& d) { d.LoadEject(false); }, {0x1B, 0, 0, 0, 3, 0}, 0x40, 0, 20000},
      {"Prevent", [](auto& d) { d.PreventAllowMediumRemoval(false); }, {0x1E, 0, 0, 0, 1, 0},
       0x40, 0, 10000},
      {"Allow", [](auto& d) { d.PreventAllowMediumRemoval(true); }, {0x1E, 0, 0, 0, 0, 0}, 0x40,
       0, 10000},
      {"ReadFormatCapacities",
       [](auto& d) {
         uint32_t b, l;
         d.ReadFormatCapacities(b, l);
       },
       {0x23, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0}, 0x48, 248, 10000},
      {"ReadCapacity",
       [](auto& d) {
         uint32_t b, l;
         d.ReadCapacity(b, l);
       },
       {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x48, 8, 10000},
      {"Read10", [](auto& d) { d.Read10(0x12345678, 0x0102, 4096, buffer); },
       {0x28, 0, 0x12, 0x34, 0x56, 0x78, 0, 0x01, 0x02, 0}, 0x48, 4096, 10000},
      {"Write10", [](auto& d) { d.Write10(0xABCDEF, 27, 0x50, 4096, buffer); },
       {0x2A, 0, 0, 0xAB, 0xCD, 0xEF, 0, 0, 27, 0}, 0x50, 4096, 120000},
      {"SynchronizeCacheImmed", [](auto& d) { d.SynchronizeCache(30000, true); },
       {0x35, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 0x40, 0, 30000},
      {"SynchronizeCache", [](auto& d) { d.SynchronizeCache(60000, false); },
       {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x40, 0, 60000},
      {"ReadTOC", [](auto& d) { d.ReadTOC(4, buffer, true, 3, 0x40, 26); },
       {0x43, 2, 4, 0, 0, 0, 3, 0, 26, 0x40}, 0x48, 26, 10000},
      {"ReadTOCLba", [](auto& d) { d.ReadTOC(0, buffer, false, 0, 0, 114); },
       {0x43, 0, 0, 0, 0, 0, 0, 0, 114, 0}, 0x48, 114, 10000},
      {"GetConfiguration", [](auto& d) { d.GetConfiguration(2, 0x2A, 114, buffer); },
       {0x46, 2, 0, 0x2A, 0, 0, 0, 0, 114, 0}, 0x48, 114, 30000},
      {"ReadDiscInformation", [](auto& d) { d.ReadDiscInformation(); },
       {0x51, 0, 0, 0, 0, 0, 0, 0, 0x38, 0}, 0x48, 56, 10000},
      {"ReadTrackInformation", [](auto& d) { d.ReadTrackInformation(2); },
       {0x52, 1, 0, 0, 0, 2, 0, 0, 0x28, 0}, 0x48, 40, 60000},
      {"ReserveTrack", [](auto& d) { d.ReserveTrack(0x01020304); },
       {0x53, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0}, 0x40, 0, 10000},
      {"SendOPCInformation", [](auto& d) { d.SendOPCInformation(); },
       {0x54, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0x40, 0, 150000},
      {"ModeSelect10", [](auto& d) { d.ModeSelect10(list, 28); },
       {0x55, 0x10, 0, 0, 0, 0, 0, 0, 28, 0}, 0x50, 28, 10000},
      {"ModeSenseDefaults", [](auto& d) { d.ModeSense10(0x2A, buffer, true, 255, 255); },
       {0x5A, 0, 0xAA, 0, 0, 0, 0, 0, 0xFF, 0}, 0x48, 255, 20000},
      {"ModeSenseCurrent", [](auto& d) { d.ModeSense10(0x05, buffer, false, 512, 511); },
       {0x5A, 0, 0x05, 0, 0, 0, 0, 2, 0, 0}, 0x48, 512, 20000},
      {"CloseTrackSession", [](auto& d) { d.CloseTrackSession(true, 2, 3, 4, 5); },
       {0x5B, 1, 2, 3, 4, 5, 0, 0, 0, 0}, 0x40, 0, 180000},
      {"CloseTrack", [](auto& d) { d.CloseTrackOrSession(true, false, false); },
       {0x5B, 0, 1, 0, 0, 0xFF, 0, 0, 0, 0}, 0x40, 0, 180000},
      {"CloseSession", [](auto& d) { d.CloseTrackOrSession(false, true, false); },
       {0x5B, 1, 2, 0, 0, 0, 0, 0, 0, 0}, 0x40, 0, 180000},
      {"Finalize", [](auto& d) { d.CloseTrackOrSession(true, false, true); },
       {0x5B, 0, 5, 0, 0, 0xFF, 0, 0, 0, 0}, 0x40, 0, 180000},
      {"ReadBufferCapacity",
       [](auto& d) {
         uint32_t s, f;
         d.ReadBufferCapacity(s, f);
       },
       {0x5C, 0, 0, 0, 0, 0, 0, 0, 0x20, 0}, 0x48, 32, 10000},
      {"SetStreaming", [](auto& d) { d.SetStreaming(list, 28); },
       {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}, 0x50, 28, 10000},
      {"SetCDSpeedMaximum", [](auto& d) { d.SetCDSpeed(0, 0); },
       {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0x40, 0, 10000},
      {"SetCDSpeed", [](auto& d) { d.SetCDSpeed(1764, 5645); },
       {0xBB, 0, 0x06, 0xE4, 0x16, 0x0D, 0, 0, 0, 0, 0, 0}, 0x40, 0, 10000},
      {"WriteSpeedSetter",
       [](auto& d) {
         // A read speed of 0 is sent as 0xFFFF, the maximum, so that setting the write speed does
         // not limit reading; 4234 is 0x108A.
         d.ReadSpeed = 0;
         d.SetWriteSpeed(4234);
       },
       {0xBB, 0, 0xFF, 0xFF, 0x10, 0x8A, 0, 0, 0, 0, 0, 0}, 0x40, 0, 10000},
      {"SendDVDStructure", [](auto& d) { d.SendDVDStructure(0x0F, list, 22); },
       {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 22, 0, 0}, 0x50, 22, 10000},
  };
  for (const CdbCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for each case, so that one recorded command is the whole list and no setting
    // carries over.
    ScriptedDevice d;
    c.run(d);
    ASSERT_EQ(d.Sent.size(), 1u);
    const SRB_ExecSCSICmd& srb = d.Sent[0].Srb;
    EXPECT_EQ(srb.SRB_CDBLen, c.cdb.size());
    // Compares all 16 bytes of the field, not just the command's length, so leftovers behind a 6,
    // 10 or 12 byte command are caught.
    EXPECT_EQ(std::vector<uint8_t>(srb.CDBByte, srb.CDBByte + 16), [&] {
      std::vector<uint8_t> all = c.cdb;
      all.resize(16, 0);
      return all;
    }());
    EXPECT_EQ(srb.SRB_Flags, c.flags);
    EXPECT_EQ(srb.SRB_BufLen, c.bufLen);
    // A command without data must carry a null pointer as well as a zero length.
    EXPECT_EQ(srb.SRB_BufPointer != nullptr, c.bufLen != 0);
    EXPECT_EQ(d.Sent[0].TimeoutMs, c.timeoutMs);
    EXPECT_EQ(srb.SRB_Cmd, 0);
    EXPECT_EQ(intptr_t{srb.SRB_PostProc}, 0);
  }
}

TEST(Commands, WriteSpeedIsKeptWhateverTheDriveSays) {
  ScriptedDevice d;
  // The drive rejects the command, yet the chosen speed must still be there for later reads of
  // WriteSpeed.
  d.Responder = [](const SentCommand&) { return Reply::Fail(5, 0x24); };
  d.SetWriteSpeed(2822);
  EXPECT_EQ(d.WriteSpeed(), 2822);
}

TEST(Commands, ReadBufferCapacityTakesAllFreeAsTheBufferSize) {
  struct Case {
    uint32_t free;
    uint32_t expectFree;
  };
  // The scripted buffer size is 0x200000. A free count of 0xFFFFFFFF is handed to the caller
  // unchanged, but the device's own field takes the buffer size instead, so that later arithmetic
  // on it stays within the buffer.
  for (Case c : {Case{0x12345, 0x12345}, Case{0xFFFFFFFF, 0x200000}}) {
    ScriptedDevice d;
    d.Responder = [&](const SentCommand&) {
      Reply r;
      r.Data = {0,
                10,
                0,
                0,
                0x00,
                0x20,
                0x00,
                0x00,
                uint8_t(c.free >> 24),
                uint8_t(c.free >> 16),
                uint8_t(c.free >> 8),
                uint8_t(c.free)};
      return r;
    };
    uint32_t size = 0, free = 0;
    EXPECT_TRUE(d.ReadBufferCapacity(size, free));
    EXPECT_EQ(size, 0x200000u);
    EXPECT_EQ(free, c.free);
    EXPECT_EQ(d.DeviceBufferSize, 0x200000u);
    EXPECT_EQ(d.DeviceFreeBufferSize, c.expectFree);
  }
  ScriptedDevice failing;
  // An old value that the failed call must reset to 0, so that nobody counts on space reported
  // earlier.
  failing.DeviceFreeBufferSize = 77;
  failing.Responder = [](const SentCommand&) { return Reply::Fail(2, 0x3A); };
  uint32_t size, free;
  EXPECT_FALSE(failing.ReadBufferCapacity(size, free));
  EXPECT_EQ(failing.DeviceFreeBufferSize, 0u);
}

TEST(Commands, ReadFormatCapacitiesPicksTheDescriptor) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> descriptors;
    uint32_t blocks;
  };
  // Each pair is a block count and a word whose top byte is the type and whose low 24 bits are a
  // block length or parameter. A first descriptor with type byte 0 wins outright. Otherwise a
  // later one is taken if its word is 0x800 or 0x98000000 (26h shifted left by 2); 0x40000010 is
  // passed over because its low part is 16. When none fits, the first count is used, as with 777.
  // The length comes out as 2048 in every case.
  const Case cases[] = {
      {"formatted current", {{2236704, 0x00000800}, {1, 0x00000800}}, 2236704},
      {"blank DVD+RW takes format 26h", {{2295104, 0x01000800}, {2295104, 0x98000000}}, 2295104},
      {"first formattable 2048", {{9, 0x02000800}, {2297888, 0x00000800}}, 2297888},
      {"second formattable 2048",
       {{9, 0x01000800}, {5, 0x40000010}, {2297888, 0x00000800}},
       2297888},
      {"none fits: current count", {{777, 0x03000800}, {5, 0x40000010}, {6, 0x54000010}}, 777},
      {"26h with a parameter does not fit", {{777, 0x01000800}, {5, 0x98000001}}, 777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice d;
    d.Responder = [&](const SentCommand&) { return Reply{true, FormatCapacities(c.descriptors)}; };
    uint32_t blocks = 0, length = 0;
    EXPECT_TRUE(d.ReadFormatCapacities(blocks, length));
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(length, 2048u);
  }
}

TEST(Commands, ReadTrackInformationConvertsToHostOrder) {
  ScriptedDevice d;
  d.Responder = [](const SentCommand&) {
    // Numbers arrive high byte first: 0, 0, 0x2C, 0x88 is 11400 and 0, 0x05, 0x3B, 0x41 is 342849.
    // Rest starts at byte 32 and is kept as received, so Rest[2] is byte 34.
    return Reply{true, {0x00, 0x22, 2,    1,    0, 0x05, 0x41, 0x01, 0,    0,    0x2C, 0x88,
                        0,    0,    0x2C, 0x88, 0, 0x05, 0x3B, 0x41, 0,    0,    0,    16,
                        0,    0x05, 0x3B, 0x41, 0, 0,    0,    0,    0x00, 0x00, 0xAA, 0xBB}};
  };
  ASSERT_TRUE(d.ReadTrackInformation(2));
  const TTrackInformation& t = d.TrackInformation;
  EXPECT_EQ(t.DataLength, 0x22);
  EXPECT_EQ(t.TrackNumber, 2);
  EXPECT_EQ(t.SessionNumber, 1);
  EXPECT_EQ(t.TrackMode, 5);
  EXPECT_EQ(t.DataMode, 0x41);
  EXPECT_EQ(t.ValidFlags, 1);
  EXPECT_EQ(t.TrackStart, 11400u);
  EXPECT_EQ(t.NextWritable, 11400u);
  EXPECT_EQ(t.FreeBlocks, 342849u);
  EXPECT_EQ(t.PacketSize, 16u);
  EXPECT_EQ(t.TrackSize, 342849u);
  EXPECT_EQ(t.Rest[2], 0xAA);

  // The failed read must wipe track 2's values, or its writable address could be taken for that of
  // track 3.
  d.Responder = [](const SentCommand&) { return Reply::Fail(5, 0x24); };
  EXPECT_FALSE(d.ReadTrackInformation(3));
  EXPECT_EQ(d.TrackInformation.NextWritable, 0u);
  EXPECT_EQ(d.TrackInformation.FreeBlocks, 0u);
}

TEST(Commands, ReadDiscInformationKeepsTheLengthInHostOrder) {
  ScriptedDevice d;
  d.Responder = [](const SentCommand&) { return Reply{true, {0x00, 0x20, 0x0E, 1, 1, 1, 1}}; };
  ASSERT_TRUE(d.ReadDiscInformation());
  uint16_t length;
  // Reading the two bytes as a native integer shows that they were swapped in place.
  // DiscInformation is not a member of the device, so it holds the latest reply whichever device
  // asked.
  std::memcpy(&length, DiscInformation.data(), 2);
  EXPECT_EQ(length, 0x20);
  EXPECT_EQ(DiscInformation[2], 0x0E);
}

TEST(Commands, ModeSenseClearsThenCopies) {
  ScriptedDevice d;
  uint8_t out[16];
  // A filler other than 0 shows how far the clearing goes. The last argument is the last index
  // cleared, inclusive: with 9, byte 9 becomes 0 and byte 10 keeps 0xEE, even though the command
  // fails.
  std::memset(out, 0xEE, sizeof out);
  d.Responder = [](const SentCommand&) { return Reply::Fail(5, 0x24); };
  EXPECT_FALSE(d.ModeSense10(0x2A, out, false, 4, 9));
  EXPECT_EQ(out[9], 0);
  EXPECT_EQ(out[10], 0xEE);
  // The reply has five bytes but only four were asked for, so out[4] keeps the 0 from the call
  // before.
  d.Responder = [](const SentCommand&) { return Reply{true, {1, 2, 3, 4, 5}}; };
  EXPECT_TRUE(d.ModeSense10(0x2A, out, false, 4, 0));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 3, 4, 0}));
}

// True from Write10 is thus no proof that the drive took the data, whereas Read10 returns false
// for the same refusal.
TEST(Commands, Write10CountsARefusedRequestAsAccepted) {
  // No layer and no drive: the request path leaves the status pending.
  class Refusing : public ScriptedDevice {
    uint8_t ExecuteCommand(SRB_ExecSCSICmd&, int32_t) override { return 0xE2; }
  } d;
  EXPECT_TRUE(d.Write10(0, 1, 0x50, 2048, buffer));
  EXPECT_FALSE(d.Read10(0, 1, 2048, buffer));
}

TEST(Commands, TimeStampListCarriesTheLocalTime) {
  ScriptedDevice d;
  // 2025-01-01 13:45:30
  const TDateTime when = 45658 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
  // The whole part of the time counts days from 1899-12-30 and the fraction is the time of day:
  // 45658 is 2025-01-01, and 49530 of 86400 seconds is 13:45:30.
  d.SendTimeStamp(when);
  ASSERT_EQ(d.Sent.size(), 1u);
  const std::vector<uint8_t>& data = d.Sent[0].DataOut;
  ASSERT_EQ(data.size(), 22u);
  // The length field 0x0014 is 20: the 22 bytes sent, less the two of the field itself. The 14
  // digits of the time follow the 8 byte header without a terminating zero.
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8),
            (std::vector<uint8_t>{0, 0x14, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::string(data.begin() + 8, data.end()), "20250101134530");
  EXPECT_EQ(d.Sent[0].Srb.CDBByte[7], 0x0F);
}

}  // namespace
