/*
 * Checks how a device turns the status bytes and sense data of a failed request into error text.
 * StatusMessage is tested on the three status bytes alone; CheckConditionMessage takes a whole
 * request block, which Request builds from a Failure, and adds the detail found in the sense
 * bytes. The last test takes its expected texts from a tab-separated file. No command is sent: the
 * tests call the device directly and read back ErrorMessage, SenseData and TargetBusy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "zenloDrvLib.h"

namespace {

// The defaults describe a check condition with fixed-format sense and key 0, so a case names just
// the fields it changes. Designated initializers must follow the declaration order of these
// fields.
struct Failure {
  uint8_t Status = SS_ERR;
  uint8_t HaStat = 0;
  uint8_t TargStat = 2;
  uint8_t Response = 0x70;
  uint8_t Byte2 = 0;
  // Counts the sense bytes after byte 7; 10 reaches byte 17 and so covers the codes at 12 and 13.
  // With 0 the codes are ignored: Asc 0x24 then gives plain ILLEGAL REQUEST.
  uint8_t AdditionalLength = 10;
  uint8_t Asc = 0;
  uint8_t Ascq = 0;
};

SRB_ExecSCSICmd Request(const Failure& f) {
  // Zeroed first because the whole sense area is compared later, not just the bytes set here.
  SRB_ExecSCSICmd srb{};
  srb.SRB_Status = f.Status;
  srb.SRB_HaStat = f.HaStat;
  srb.SRB_TargStat = f.TargStat;
  srb.SenseArea[0] = f.Response;
  srb.SenseArea[2] = f.Byte2;
  srb.SenseArea[7] = f.AdditionalLength;
  srb.SenseArea[12] = f.Asc;
  srb.SenseArea[13] = f.Ascq;
  return srb;
}

TEST(Sense, StatusTextsWithoutSense) {
  struct Case {
    uint8_t status, haStat, targStat;
    const char* text;
  };
  // Under status 0x04 a nonzero adapter byte wins over the target byte: 0x09 with 0x02 is COMMAND
  // TIMEOUT, and 0x0A, which has no text, with 0x08 is UNKNOWN rather than TARGET BUSY. Statuses
  // 0x01 and 0x03 ignore both bytes.
  const Case cases[] = {
      {0x00, 0x00, 0x00, ""},
      {0x01, 0x11, 0x02, ""},
      {0x02, 0x00, 0x00, "OPERATION ABORTED BY USER"},
      {0x03, 0x09, 0x08, "OPERATION ABORTED BY USER"},
      {0x04, 0x00, 0x00, "CHECK CONDITION"},
      {0x04, 0x00, 0x02, "CHECK CONDITION"},
      {0x04, 0x00, 0x08, "TARGET BUSY"},
      {0x04, 0x00, 0x18, "TARGET RESERVATION CONFLICT"},
      {0x04, 0x00, 0x28, "TARGET QUEUE FULL"},
      {0x04, 0x00, 0x04, "UNKNOWN"},
      {0x04, 0x09, 0x02, "COMMAND TIMEOUT"},
      {0x04, 0x0B, 0x00, "SRB TIMEOUT"},
      {0x04, 0x0D, 0x00, "MESSAGE REJECT"},
      {0x04, 0x0E, 0x00, "BUS RESET"},
      {0x04, 0x0F, 0x00, "PARITY ERROR"},
      {0x04, 0x10, 0x00, "REQUEST SENSE FAILED"},
      {0x04, 0x11, 0x00, "SELECTION TIMEOUT"},
      {0x04, 0x12, 0x00, "DATA OVERRUN"},
      {0x04, 0x13, 0x00, "UNEXPECTED BUS FREE"},
      {0x04, 0x0A, 0x08, "UNKNOWN"},
      {0x80, 0x00, 0x00, "INVALID REQUEST"},
      {0x81, 0x00, 0x00, "INVALID HOST ADAPTER"},
      {0x82, 0x00, 0x00, "NO DEVICE"},
      {0xE0, 0x00, 0x00, "INVALID SRB"},
      {0xE1, 0x00, 0x00, "BUFFER ALIGNMENT"},
      {0xE5, 0x00, 0x00, "ASPI IS BUSY"},
      {0xE6, 0x00, 0x00, "BUFFER TOO BIG"},
      {0xE2, 0x00, 0x00, "UNKNOWN"},
      {0xE8, 0x00, 0x00, "UNKNOWN"},
  };
  // One device serves all rows, so the call after the TARGET BUSY row has to clear TargetBusy
  // again.
  TSCSIDevice dev;
  for (const Case& c : cases) {
    EXPECT_EQ(dev.StatusMessage(c.status, c.haStat, c.targStat), c.text)
        << std::hex << int(c.status) << " " << int(c.haStat) << " " << int(c.targStat);
    EXPECT_EQ(dev.TargetBusy, c.status == 0x04 && c.haStat == 0 && c.targStat == 0x08);
  }
}

TEST(Sense, FailureTexts) {
  struct Case {
    Failure f;
    const char* text;
  };
  // In Byte2 the low four bits are the key and the top three are flags. With key 0 the highest
  // flag set decides: 0xC0 is FILEMARK, 0x60 is END OF MEDIA. Codes without a text print in
  // decimal, so 0x3B/0xFF becomes (59,255).
  const Case cases[] = {
      {{.Byte2 = 0x05, .Asc = 0x24}, "ILLEGAL REQUEST (INVALID FIELD IN CDB)"},
      {{.Byte2 = 0x05, .AdditionalLength = 0, .Asc = 0x24}, "ILLEGAL REQUEST"},
      {{.Byte2 = 0x02, .Asc = 0x3A, .Ascq = 0x01}, "NOT READY (MEDIUM NOT PRESENT - TRAY CLOSED)"},
      {{.Byte2 = 0xC0, .AdditionalLength = 0}, "FILEMARK"},
      {{.Byte2 = 0x60, .AdditionalLength = 0}, "END OF MEDIA"},
      {{.Byte2 = 0x20, .AdditionalLength = 0}, "ILLEGAL LENGTH"},
      {{.Byte2 = 0x00, .AdditionalLength = 0}, "NO ADDITIONAL SENSE INFORMATION"},
      // Length bits are only read for key 0.
      {{.Byte2 = 0x83, .AdditionalLength = 0}, "MEDIUM ERROR"},
      {{.Byte2 = 0x09}, "CHECK CONDITION (NO ADDITIONAL SENSE INFORMATION)"},
      {{.Byte2 = 0x0C, .AdditionalLength = 0}, "CHECK CONDITION"},
      {{.Byte2 = 0x0A, .AdditionalLength = 0}, "COPYABORTED"},
      {{.Byte2 = 0x0F, .AdditionalLength = 0}, "RESERVED"},
      {{.Response = 0x72, .Byte2 = 0x05, .Asc = 0x24}, "UNKNOWN (INVALID FIELD IN CDB)"},
      {{.Response = 0x72, .AdditionalLength = 0}, "UNKNOWN"},
      {{.Response = 0xF1, .Byte2 = 0x06, .Asc = 0x28},
       "UNIT ATTENTION (NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED)"},
      {{.Byte2 = 0x03, .Asc = 0x52}, "MEDIUM ERROR (82,0)"},
      {{.Byte2 = 0x03, .Asc = 0x3B, .Ascq = 0xFF}, "MEDIUM ERROR (59,255)"},
      {{.Byte2 = 0x03, .Asc = 0x5D, .Ascq = 0xFF},
       "MEDIUM ERROR (FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE))"},
      // No sense data at all: the check condition has no text of its own.
      {{.Response = 0x00, .AdditionalLength = 0}, ""},
      {{.TargStat = 0x08, .Response = 0, .AdditionalLength = 0}, "TARGET BUSY"},
      {{.HaStat = 0x09, .Response = 0, .AdditionalLength = 0}, "COMMAND TIMEOUT"},
      // The detail follows whatever the first-level text was.
      {{.HaStat = 0x11, .Byte2 = 0x05, .Asc = 0x24}, "SELECTION TIMEOUT (INVALID FIELD IN CDB)"},
      {{.Status = SS_INVALID_HA, .Response = 0, .AdditionalLength = 0}, "INVALID HOST ADAPTER"},
  };
  for (const Case& c : cases) {
    // A new device for each case, so no text or sense bytes carry over from the last one.
    TSCSIDevice dev;
    const SRB_ExecSCSICmd srb = Request(c.f);
    EXPECT_EQ(dev.CheckConditionMessage(srb), c.text);
    EXPECT_EQ(dev.ErrorMessage, c.text);
    EXPECT_EQ(0, std::memcmp(dev.SenseData.data(), srb.SenseArea, SENSE_LEN)) << c.text;
    EXPECT_EQ(dev.TargetBusy, c.f.TargStat == 0x08) << c.text;
  }
}

// Every additional sense text, checked against a list kept apart from the code.
TEST(Sense, EveryAdditionalSenseText) {
  std::ifstream in(ORVENNA_SOURCE_DIR "/tests/engine/data/asc_texts.tsv");
  ASSERT_TRUE(in);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string asc, ascq, text;
    // A line with fewer than three fields stops the test, a blank one included.
    ASSERT_TRUE(std::getline(fields, asc, '\t') && std::getline(fields, ascq, '\t') &&
                std::getline(fields, text));
    TSCSIDevice dev;
    dev.CheckConditionMessage(
        Request({.Byte2 = 0x05,
                 .Asc = static_cast<uint8_t>(std::stoi(asc, nullptr, 16)),
                 .Ascq = static_cast<uint8_t>(std::stoi(ascq, nullptr, 16))}));
    EXPECT_EQ(dev.ErrorMessage, "ILLEGAL REQUEST (" + text + ")") << asc << "/" << ascq;
    ++count;
  }
  // Without the count an empty or shortened file would pass.
  EXPECT_EQ(count, 256);
}

}  // namespace
