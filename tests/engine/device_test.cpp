/*
 * Checks how a CD or DVD writer is identified, selected and rated for capabilities, speeds, write
 * types and model quirks. In the first half a Drive answers each command block from its fields,
 * Device installs it as the Responder, and Selected goes on to choose the drive through
 * SetDeviceID, after which the tests compare the device's public state. The second half puts the
 * same questions to the burner of the WriterTest fixture and its emulated drives. Two quirk flags,
 * SlowBlankingDrive and CloseSessionImmediate, live outside the device object and so outlast it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scripted_device.h"
#include "writer_fixture.h"

namespace {

// A scripted writer: INQUIRY identity, page 2Ah answers, features, page 30h, write types.
struct Drive {
  uint8_t type = 5;
  // Padded to the INQUIRY field widths 8, 16 and 4. Answer copies 28 bytes from the joined text,
  // so a shorter value would make it read past the end of the string.
  std::string vendor = "HL-DT-ST", product = "DVDRAM GH24NSD1 ", revision = "LG00";
  std::vector<uint8_t> defaults, current;  // page 2Ah answers; empty = command fails
  bool page30 = false;
  std::vector<uint8_t> feature2A, feature2F;  // feature data bytes; empty = not present
  uint8_t acceptedWriteTypes = 0x0F;          // bit per write type 0-3

  // Picks the reply by opcode. A command without a case of its own gets a default Reply, which
  // counts as success with no data.
  Reply Answer(const SentCommand& c) const {
    const uint8_t* cdb = c.Srb.CDBByte;
    switch (c.Opcode()) {
      case 0x12: {
        std::vector<uint8_t> a(96, 0);
        a[0] = type;
        std::memcpy(a.data() + 8, (vendor + product + revision).data(), 28);
        return {true, a};
      }
      case 0x5A: {
        // The low six bits are the page code; the two above them say which set of values is
        // wanted. Bit 80h marks the default values, so the same page can be answered in two ways.
        const uint8_t page = cdb[2] & 0x3F;
        if (page == 0x2A) {
          const auto& a = (cdb[2] & 0x80) ? defaults : current;
          return a.empty() ? Reply::Fail(5, 0x24) : Reply{true, a};
        }
        if (page == 0x30) {
          if (!page30) return Reply::Fail(5, 0x24);
          // The page code goes to index 8, directly after the 8-byte mode header. The rest stays
          // zero because the page's presence is what the capability test varies.
          std::vector<uint8_t> a(24, 0);
          a[8] = 0x30;
          return {true, a};
        }
        // Any other page is answered as the write parameters page: 8 bytes of header, then page
        // code 05h with length 32h.
        std::vector<uint8_t> a(8 + 54, 0);
        a[8] = 0x05;
        a[9] = 0x32;
        return {true, a};
      }
      case 0x46: {
        // Byte 3 of the command is the low byte of the feature number. Requests for anything but
        // 2Ah share the answer of 2Fh.
        const auto& data = cdb[3] == 0x2A ? feature2A : feature2F;
        std::vector<uint8_t> a = {0, 0, 0, 4, 0, 0, 0, 0x1A};
        if (!data.empty()) {
          // The descriptor is added only for a feature that has data: two bytes of feature code, a
          // flags byte, the data length, then the data. An absent feature leaves the 8-byte header
          // alone.
          a.insert(a.end(), {0, cdb[3], 0x05, static_cast<uint8_t>(data.size())});
          a.insert(a.end(), data.begin(), data.end());
        }
        return {true, a};
      }
      case 0x55:
        // Byte 10 is byte 2 of the page behind the 8-byte header, and its low four bits are the
        // write type. With acceptedWriteTypes 02h, type 1 gives 02h >> 1 = 1 and is accepted,
        // while type 2 gives 0 and is refused with 5/26h.
        return (acceptedWriteTypes >> (c.DataOut[10] & 0x0F)) & 1 ? Reply{} : Reply::Fail(5, 0x26);
      default:
        return {};
    }
  }
};

// A page 2Ah answer with the page at Offset.
std::vector<uint8_t> Page2A(int offset, uint8_t read, uint8_t write, uint8_t b4, uint16_t maxRead,
                            uint16_t maxWrite, uint16_t curWrite, uint16_t bufferKB = 2048) {
  // The page takes 2 + 1Ch = 30 bytes, so 32 bytes after the offset hold it whole, whatever the
  // offset is.
  std::vector<uint8_t> a(offset + 32, 0);
  uint8_t* p = a.data() + offset;
  p[0] = 0x2A;
  p[1] = 0x1C;
  p[2] = read;
  p[3] = write;
  p[4] = b4;
  // Stores a 16-bit value high byte first, as the page has it: 8467 is 2113h and becomes 21h, 13h.
  auto put = [p](int at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
  };
  put(8, maxRead);
  put(12, bufferKB);
  // The same read speed is stored as maximum (byte 8) and as current (byte 14), so these tests
  // don't tell the two apart.
  put(14, maxRead);
  put(18, maxWrite);
  put(20, curWrite);
  return a;
}

// The drive is consulted at every command, so a test may change its fields at any time, even
// between two selections. The Responder holds this object's address; a copied Device would go on
// answering from the original.
struct Device : ScriptedDevice {
  Drive drive;
  Device() {
    Responder = [this](const SentCommand& c) { return drive.Answer(c); };
  }
};

TEST(Capabilities, FlagsFromPageFeaturesAndPage30) {
  struct Case {
    const char* name;
    uint8_t read, write, b4;
    bool page30;
    std::vector<uint8_t> f2A, f2F;
    uint32_t expect;
  };
  // The expected sets show the mapping. One DVD-R bit of the page yields both the DVD-R and the
  // DVD-RW flag, and the mere presence of page 30h yields BufferUnderrunFree. For both features
  // bit 0 of the first data byte adds the write flags: 01h gives reading and writing, while 46h
  // has that bit clear and gives reading alone.
  const Case cases[] = {
      {"CD reader", 0x03, 0, 0, false, {}, {}, ReadCDR | ReadCDRW},
      {"page bits",
       0x3F,
       0x37,
       0x80,
       false,
       {},
       {},
       ReadCDR | ReadCDRW | ReadMethod2 | ReadDVDROM | ReadDVDR | ReadDVDRW | ReadDVDRAM |
           WriteCDR | WriteCDRW | WriteTest | WriteDVDR | WriteDVDRW | WriteDVDRAM |
           BufferUnderrunFree},
      {"page 30h means underrun-free",
       0x01,
       0x01,
       0,
       true,
       {},
       {},
       ReadCDR | WriteCDR | BufferUnderrunFree},
      {"DVD+RW feature, writable",
       0,
       0,
       0,
       false,
       {0x01, 0, 0, 0},
       {},
       ReadDVDPlusR | ReadDVDPlusRW | WriteDVDPlusR | WriteDVDPlusRW},
      {"DVD+RW feature, read only",
       0,
       0,
       0,
       false,
       {0x00, 0, 0, 0},
       {},
       ReadDVDPlusR | ReadDVDPlusRW},
      {"DVD-R feature with data 01h",
       0,
       0,
       0,
       false,
       {},
       {0x01, 0, 0, 0},
       ReadDVDR | ReadDVDRW | WriteDVDR | WriteDVDRW},
      {"DVD-R feature with BUF and test bits",
       0,
       0,
       0,
       false,
       {},
       {0x46, 0, 0, 0},
       ReadDVDR | ReadDVDRW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.drive.defaults = Page2A(8, c.read, c.write, c.b4, 8467, 8467, 8467);
    // Default and current values agree here, so the flags come out the same whichever answer they
    // are taken from.
    d.drive.current = d.drive.defaults;
    d.drive.page30 = c.page30;
    d.drive.feature2A = c.f2A;
    d.drive.feature2F = c.f2F;
    EXPECT_TRUE(d.ReadCapabilities());
    EXPECT_EQ(d.DeviceCapabilities, c.expect);
  }
}

TEST(Capabilities, SpeedsAndPageOffsets) {
  // Getters answer from the current page; the published maximums also take the defaults.
  struct Case {
    const char* name;
    std::vector<uint8_t> defaults, current;
    bool ok;
    uint16_t maxWrite, maxRead, curWrite, deviceMaxWrite, deviceMaxRead;
  };
  // In the first case the defaults say 7056 for writing and the current page 4234: the getter
  // gives 4234, the published maximum the larger 7056. A write speed of zero turns into 1385, but
  // a read speed of zero stays 0. If the current page fails, the call returns false and the
  // getters give 0, yet the published maximums still come from the defaults.
  const Case cases[] = {
      {"page after header", Page2A(8, 1, 1, 0, 8467, 7056, 5645),
       Page2A(8, 1, 1, 0, 4234, 4234, 2822), true, 4234, 4234, 2822, 7056, 8467},
      {"page one byte early", Page2A(7, 1, 1, 0, 8467, 7056, 5645),
       Page2A(7, 1, 1, 0, 8467, 7056, 5645), true, 7056, 8467, 5645, 7056, 8467},
      {"zero write speeds become 1385", Page2A(8, 1, 1, 0, 8467, 0, 0),
       Page2A(8, 1, 1, 0, 8467, 0, 0), true, 1385, 8467, 1385, 1385, 8467},
      {"defaults failing too", {}, Page2A(8, 1, 1, 0, 0, 0, 0), true, 1385, 0, 1385, 1385, 0},
      {"current without a page code uses the defaults' offset",
       Page2A(16, 1, 1, 0, 8467, 7056, 5645),
       [] {
         std::vector<uint8_t> a = Page2A(16, 1, 1, 0, 4234, 4234, 4234);
         // Wipes the page code but leaves the speeds in place, so they can be found only by
         // reusing offset 16 from the defaults.
         a[16] = 0;
         return a;
       }(),
       true, 4234, 4234, 4234, 7056, 8467},
      {"current failing", Page2A(8, 1, 1, 0, 8467, 7056, 5645), {}, false, 0, 0, 0, 7056, 8467},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.drive.defaults = c.defaults;
    d.drive.current = c.current;
    EXPECT_EQ(d.ReadCapabilities(), c.ok);
    EXPECT_EQ(d.DeviceMaxWriteSpeed, c.deviceMaxWrite);
    EXPECT_EQ(d.DeviceMaxReadSpeed, c.deviceMaxRead);
    EXPECT_EQ(d.GetMaxWriteSpeed(), c.maxWrite);
    EXPECT_EQ(d.GetMaxReadSpeed(), c.maxRead);
    EXPECT_EQ(d.GetCurrentWriteSpeed(), c.curWrite);
  }
}

// The current page is left empty, so reading fails, yet the flags and maximums taken from the
// defaults must survive. With the DVD-RAM write bit set and all speeds zero, both maximums become
// 1, not the 1385 that the CD writer above gets.
TEST(Capabilities, DvdRamWriterWithoutSpeedsGetsOne) {
  Device d;
  d.drive.defaults = Page2A(8, 0x20, 0x20, 0, 0, 0, 0);
  EXPECT_FALSE(d.ReadCapabilities());
  EXPECT_EQ(d.DeviceMaxWriteSpeed, 1);
  EXPECT_EQ(d.DeviceMaxReadSpeed, 1);
  EXPECT_TRUE(d.HasCapability(WriteDVDRAM));
}

// The drive has to be filled in before SetDeviceID, because selecting it already sends commands.
// Vendor and product appear in the entry text as well as in the INQUIRY answer, so the two sources
// agree. Pass them padded to 8 and 16 characters.
struct Selected : Device {
  explicit Selected(const std::string& product, const std::string& vendor = "HL-DT-ST") {
    drive.product = product;
    drive.vendor = vendor;
    drive.defaults = Page2A(8, 1, 1, 0, 8467, 8467, 8467);
    drive.current = drive.defaults;
    SetDeviceID("0:1:0,C: " + vendor + product + "1.00");
  }
};

class Quirks : public ::testing::Test {
 protected:
  void TearDown() override {
    SlowBlankingDrive = false;
    CloseSessionImmediate = false;
  }
};

TEST_F(Quirks, FromTheModelName) {
  struct Case {
    const char* product;
    const char* vendor;
    bool underrun, linkSize, slowBlank, slowReady, closeImmediate;
  };
  // The near misses pin down how strict the match is. CRX800E needs two spaces before it, vendor
  // TD is not TDK, DVR-105 is not covered by the rule for 103 and 104, and lower case does not
  // match. CloseSessionImmediate is on for each model listed except the LITE-ON one.
  const Case cases[] = {
      {"DVDRAM GH24NSD1 ", "HL-DT-ST", false, false, false, false, true},
      {"CD-W512EB       ", "SONY    ", true, false, false, false, true},
      {"CRX175E         ", "SONY    ", false, true, false, false, true},
      {"CD-RW  CRX800E  ", "SONY    ", false, true, false, false, true},
      {"CD-RW CRX800E   ", "SONY    ", false, false, false, false, true},
      {"UJDA770 DVD/CDRW", "MATSHITA", false, false, true, false, true},
      {"CDRW-1          ", "TDK     ", false, false, true, false, true},
      {"CDRW-1          ", "TD      ", false, false, false, false, true},
      {"DVD-RW  DVR-104 ", "PIONEER ", false, false, false, true, true},
      {"DVD-RW  DVR-103 ", "PIONEER ", false, false, false, true, true},
      {"DVD-RW  DVR-105 ", "PIONEER ", false, false, false, false, true},
      {"CDRW321040X     ", "LITE-ON ", false, false, false, false, false},
      {"cd-w512eb       ", "SONY    ", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    Selected d(c.product, c.vendor);
    // Proves that the selection went through. Without it the rows that expect no quirk could pass
    // on a drive that was never selected.
    ASSERT_EQ(d.DeviceType, 5);
    EXPECT_EQ(d.AssumeUnderrunFree, c.underrun);
    // The scripted page and features claim no underrun protection, so this capability can come
    // from the model quirk alone.
    EXPECT_EQ(d.HasCapability(BufferUnderrunFree), c.underrun);
    EXPECT_EQ(d.LinkSizeValidDrive, c.linkSize);
    EXPECT_EQ(SlowBlankingDrive, c.slowBlank);
    EXPECT_EQ(d.SlowReadyDrive, c.slowReady);
    EXPECT_EQ(CloseSessionImmediate, c.closeImmediate);
  }
}

TEST_F(Quirks, UnderrunQuirkDoesNotCarryOverToTheNextDrive) {
  Selected d("CD-W512EB       ", "SONY    ");
  ASSERT_TRUE(d.HasCapability(BufferUnderrunFree));
  // INQUIRY still reports SONY as the vendor; the new product name and the new entry are enough to
  // drop the quirk. Both the assumption and the capability bit derived from it have to go.
  d.drive.product = "DVDRAM GH24NSD1 ";
  d.SetDeviceID("0:2:0,D: HL-DT-STDVDRAM GH24NSD1 LG00");
  EXPECT_FALSE(d.AssumeUnderrunFree);
  EXPECT_FALSE(d.HasCapability(BufferUnderrunFree));
}

TEST(Selection, ReadsTheAddressFromThreeCharacters) {
  struct Case {
    const char* entry;
    bool selected;
    bool message;
    uint8_t ha, target, lun;
  };
  // Adapter, target and LUN are single digits at positions 0, 2 and 4, so "2:5:1" gives 2, 5 and
  // 1. An empty entry means no drive and is silent, while a malformed one is reported. In both
  // cases the three address fields read FEh.
  const Case cases[] = {
      {"0:1:0,C: HL-DT-ST", true, false, 0, 1, 0},
      {"2:5:1,?: X", true, false, 2, 5, 1},
      {"12:1:0,C: HL-DT-ST", false, true, 0xFE, 0xFE, 0xFE},  // two-digit adapters are misread
      {"", false, false, 0xFE, 0xFE, 0xFE},
      {"0:1", false, true, 0xFE, 0xFE, 0xFE},
      {"a:1:0,C:", false, true, 0xFE, 0xFE, 0xFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Device d;
    std::vector<std::string> lines;
    d.OnDebugMessage = [&](TObject*, const std::string& m, uint8_t t) {
      EXPECT_EQ(t, 0);
      lines.push_back(m);
    };
    // Counts the change events: one for a successful selection, none for an entry that is empty or
    // refused.
    int changes = 0;
    d.OnDeviceChange = [&](TObject* s) {
      EXPECT_EQ(s, &d);
      ++changes;
    };
    d.SetDeviceID(c.entry);
    EXPECT_EQ(!d.DeviceID.empty(), c.selected);
    EXPECT_EQ(changes, c.selected ? 1 : 0);
    EXPECT_EQ(lines, c.message
                         ? std::vector<std::string>{"INVALID DEVICE ID / NOT A CD OR DVD DRIVE"}
                         : std::vector<std::string>{});
    EXPECT_EQ(d.HaId, c.ha);
    EXPECT_EQ(d.TargetId, c.target);
    EXPECT_EQ(d.Lun, c.lun);
    if (!c.selected) {
      EXPECT_EQ(d.DeviceType, 0x7F);
    }
  }
}

TEST(Selection, DeviceTypeDecidesAndNameIsCleaned) {
  struct Case {
    uint8_t type;
    bool selected;
  };
  // 25h has 5 in its low five bits, yet it is refused: the qualifier bits above them must be zero
  // too. Types 4 and 5 are accepted.
  for (Case c : {Case{5, true}, Case{4, true}, Case{0, false}, Case{0x25, false}}) {
    SCOPED_TRACE(int(c.type));
    Device d;
    d.drive.type = c.type;
    // The explicit length 16 keeps the embedded NUL and what follows it; without it the string
    // would end after "RW".
    d.drive.product = std::string("DVD\tRW\0 X       ", 16);
    d.SetDeviceID("0:0:0,C: drive");
    EXPECT_EQ(!d.DeviceID.empty(), c.selected);
    if (c.selected) {
      EXPECT_EQ(d.DeviceType, c.type);
      // The tab and the NUL each turn into one space, and one more space separates vendor, product
      // and revision. Runs of spaces stay as they are, unlike in FormatDriveName.
      EXPECT_EQ(d.DeviceName, "HL-DT-ST DVD RW  X        LG00");
    }
  }
}

TEST(Selection, FailedInquiryPutsTheErrorIntoTheName) {
  Device d;
  // Replaces the scripted drive altogether, so that INQUIRY fails and every other command succeeds
  // without data.
  d.Responder = [](const SentCommand& c) {
    return c.Opcode() == 0x12 ? Reply::Fail(2, 0x3A) : Reply{};
  };
  d.ErrorMessage = "";
  d.ReadDeviceInfo();
  EXPECT_EQ(d.DeviceName, d.ErrorMessage);
  EXPECT_EQ(d.DeviceType, 0x7F);
}

TEST(Selection, ProbesWriteTypesAndLeavesTao) {
  struct Case {
    uint8_t accepted;
    uint8_t types;
  };
  for (Case c :
       {Case{0x0F, wtRAW | wtSAO | wtTAO}, Case{0x02, wtTAO}, Case{0x04, wtSAO}, Case{0x00, 0}}) {
    Device d;
    d.drive.acceptedWriteTypes = c.accepted;
    d.SetDeviceID("0:1:0,C: drive");
    EXPECT_EQ(d.WriteTypes, c.types) << int(c.accepted);
    std::vector<uint8_t> pageTypes;
    for (const SentCommand& s : d.Sent)
      if (s.Opcode() == 0x55) pageTypes.push_back(s.DataOut[10]);
    // The probe tries types 3, 2 and 1 in that order, whether or not the drive accepts them.
    // Track-at-once comes last so that it is the setting left in the drive.
    EXPECT_EQ(pageTypes, (std::vector<uint8_t>{0x03, 0x02, 0x01}));
    const SentCommand& last = d.Sent.back();
    ASSERT_EQ(last.Opcode(), 0x55);
    // 60 bytes: the 8-byte header, two bytes of page code and length, and the 32h bytes of the
    // page. The checks below count from index 8, where the page starts.
    EXPECT_EQ(last.DataOut.size(), 0x32u + 10);
    EXPECT_EQ(last.DataOut[8 + 3], 0);
    EXPECT_EQ(last.DataOut[8 + 4], 0);
    EXPECT_EQ(last.DataOut[8 + 14] << 8 | last.DataOut[8 + 15], 150);
  }
}

TEST(DriveNames, AsTheUserSeesThem) {
  struct Case {
    std::string entry, name;
  };
  // The address in front of the drive letter is dropped, runs of spaces, tabs and NULs shrink to
  // one space, and both ends are trimmed. HL-DT-ST fills its 8 characters, so no space parts it
  // from the product. An entry too short to hold a full address is kept.
  const Case cases[] = {
      {"0:1:0,C: HL-DT-STDVDRAM GH24NSD1 LG00", "C: HL-DT-STDVDRAM GH24NSD1 LG00"},
      {"1:0:0,X: PIONEER DVD-RW  DVR-104 1.00", "X: PIONEER DVD-RW DVR-104 1.00"},
      {"0:0:0,D: TDK     CDRW-1          1.0  (not supported)",
       "D: TDK CDRW-1 1.0 (not supported)"},
      {std::string("0:0:0,E: A\0\0\0\0\0\0\0B\t\t 1   ", 25), "E: A B 1"},
      {"  0:1", "0:1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDriveName(c.entry), c.name) << c.entry;
}

}  // namespace

namespace {

using EmulatedDrives = WriterTest;

TEST_F(EmulatedDrives, ListedUnderTheirAddressesAndSelectable) {
  ASSERT_EQ(burner.Devices.size(), 2u);
  for (size_t i = 0; i < burner.Devices.size(); ++i) {
    const std::string& entry = burner.Devices[i];
    SCOPED_TRACE(entry);
    EXPECT_EQ(entry.substr(0, 6), "0:" + std::to_string(i) + ":0,");
    // Nine characters of address and drive letter, as in "0:0:0,C: ", then the 28 identity
    // characters.
    EXPECT_EQ(entry.size(), 9u + 28);
    burner.SetDeviceID(entry);
    EXPECT_EQ(burner.DeviceID, entry);
    EXPECT_EQ(burner.DeviceType, 5);
    EXPECT_TRUE(burner.HasCapability(WriteCDR));
    EXPECT_GT(burner.GetMaxWriteSpeed(), 0);
    // Masked, because the drive may accept other write types as well.
    EXPECT_EQ(burner.WriteTypes & wtTAO, wtTAO);
    EXPECT_EQ(FormatDriveName(entry).substr(1, 2), ": ");
  }
}

TEST_F(EmulatedDrives, ScanLinesWhenDebugging) {
  std::vector<std::string> lines;
  burner.OnDebugMessage = [&](TObject*, const std::string& m, uint8_t t) {
    // Scan lines arrive with type 1, whereas the message about an invalid entry has type 0.
    EXPECT_EQ(t, 1);
    lines.push_back(m);
  };
  burner.DoDebug = true;
  burner.RescanDevices();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], ">>> WNASPI32.DLL");
  EXPECT_EQ(lines[1].rfind(">>> ", 0), 0u);
  EXPECT_EQ(lines[1].size(), 4u + 16 + 2 + lines[1].substr(22).size());
  EXPECT_EQ(lines[1].back(), ')');
  EXPECT_EQ(burner.ErrorMessage, "");
  EXPECT_EQ(burner.Devices.size(), 2u);
}

TEST_F(EmulatedDrives, QuirksFromTheDrivesIdentity) {
  auto identity = Control<decltype(&vdrive_set_identity)>("vdrive_set_identity");
  ASSERT_EQ(identity(0, "PIONEER ", "DVD-RW  DVR-104 ", "1.00"), 0);
  // The entries hold the names found by the last scan, so after a change of identity the list must
  // be rebuilt and the drive selected again from the new entry.
  burner.RescanDevices();
  burner.SetDeviceID(burner.Devices[0]);
  EXPECT_TRUE(burner.SlowReadyDrive);
  EXPECT_EQ(burner.DeviceName, "PIONEER  DVD-RW  DVR-104  1.00");
  // Skips the drive letter and the colon, as the letter assigned is not what is tested.
  EXPECT_EQ(FormatDriveName(burner.Devices[0]).substr(2), " PIONEER DVD-RW DVR-104 1.00");
  // Names given without padding must match the quirk table just as well.
  ASSERT_EQ(identity(0, "SONY", "CD-W512EB", "1.0"), 0);
  burner.RescanDevices();
  burner.SetDeviceID(burner.Devices[0]);
  EXPECT_FALSE(burner.SlowReadyDrive);
  EXPECT_TRUE(burner.AssumeUnderrunFree);
  EXPECT_TRUE(burner.HasCapability(BufferUnderrunFree));
}

TEST_F(EmulatedDrives, FirstFailingCommandIsLoggedOnce) {
  Load(0, "cd-r");
  std::vector<std::string> lines;
  burner.OnDebugMessage = [&](TObject*, const std::string& m, uint8_t) { lines.push_back(m); };
  // Rearms the log. The first failing command then writes its line, and the same failure right
  // after it adds none.
  burner.CommandLogged = false;
  alignas(4) static uint8_t block[2048];
  EXPECT_FALSE(burner.Read10(100, 1, sizeof block, block));
  EXPECT_FALSE(burner.Read10(100, 1, sizeof block, block));
  ASSERT_EQ(lines.size(), 1u);
  // The address 0:0:0 is that of the selected drive, and 00800 is the 2048-byte buffer size in
  // hex.
  EXPECT_EQ(lines[0].rfind("<<< READ (10)              (28) {48|0A} - 0:0:0 <04> [00800] ", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find(burner.ErrorMessage), std::string::npos);
  EXPECT_FALSE(burner.ErrorMessage.empty());
}

TEST_F(EmulatedDrives, NoDriveSelectedRefusesEveryCommand) {
  burner.SetDeviceID("");
  alignas(4) static uint8_t block[2048];
  // Write10 returns true even with no drive selected, so its result alone does not prove that
  // blocks were written. ErrorMessage stays empty too, which leaves callers no text to show.
  EXPECT_TRUE(burner.Write10(0, 1, 0x50, sizeof block, block));
  EXPECT_FALSE(burner.TestUnitReady(5000));
  EXPECT_EQ(burner.GetMediaType(), 0);
  EXPECT_EQ(burner.ErrorMessage, "");
}

}  // namespace
