// The command path's diagnostic lines: the one-shot failure line and the drive scan lines.
#include <cstdio>
#include <string_view>

#include "zenloDrvLib.h"

namespace {

// Every opcode first gets its own two-digit hex code as its name, so one absent from kNamed still
// prints something: 0xE5 reads "E5". Listed names then replace the codes.
std::array<std::string, 256> BuildCommandNames() {
  std::array<std::string, 256> names;
  for (int op = 0; op < 256; ++op) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", op);
    names[op] = hex;
  }
  static constexpr std::pair<uint8_t, const char*> kNamed[] = {
      {0x00, "TEST UNIT READY"},
      {0x01, "REWIND UNIT"},
      {0x03, "REQUEST SENSE"},
      {0x04, "FORMAT UNIT"},
      {0x12, "INQUIRY"},
      {0x1B, "START STOP UNIT"},
      {0x1E, "PREVENT/ALLOW REMOVAL"},
      {0x23, "READ FORMAT CAPACITIES"},
      {0x25, "READ CAPACITY"},
      {0x28, "READ (10)"},
      {0x2A, "WRITE (10)"},
      {0x2B, "SEEK (10)"},
      {0x2E, "WRITE AND VERIFY (10)"},
      {0x2F, "VERIFY (10)"},
      {0x35, "SYNCHRONIZE CACHE"},
      {0x42, "READ SUB-CHANNEL"},
      {0x43, "READ TOC/PMA/ATIP"},
      {0x45, "PLAY AUDIO (10)"},
      {0x46, "GET CONFIGURATION"},
      {0x47, "PLAY AUDIO MSF"},
      {0x4A, "GET EVENT/STATUS NOTIF"},
      {0x4B, "PAUSE/RESUME"},
      {0x4E, "STOP PLAY/SCAN"},
      {0x51, "READ DISC INFORMATION"},
      {0x52, "READ TRACK INFORMATION"},
      {0x53, "RESERVE TRACK"},
      {0x54, "SEND OPC INFORMATION"},
      {0x55, "MODE SELECT (10)"},
      {0x58, "REPAIR TRACK"},
      {0x5A, "MODE SENSE (10)"},
      {0x5B, "CLOSE TRACK/SESSION"},
      {0x5C, "READ BUFFER CAPACITY"},
      {0x5D, "SEND CUE SHEET"},
      {0xA1, "BLANK"},
      {0xA2, "SEND EVENT"},
      {0xA3, "SEND KEY"},
      {0xA4, "REPORT KEY"},
      {0xA5, "PLAY AUDIO (12)"},
      {0xA6, "LOAD/UNLOAD CD/DVD"},
      {0xA7, "SET READ AHEAD"},
      {0xA8, "READ (12)"},
      {0xAA, "WRITE (12)"},
      {0xAC, "GET PERFORMANCE"},
      {0xAD, "READ DVD STRUCTURE"},
      {0xB6, "SET STREAMING"},
      {0xB9, "READ CD MSF"},
      {0xBA, "SCAN"},
      {0xBB, "SET CD SPEED"},
      {0xBD, "MECHANISM STATUS"},
      {0xBE, "READ CD"},
      {0xBF, "SEND DVD STRUCTURE"},
  };
  for (const auto& [op, name] : kNamed) {
    names[op] = name;
    // Pads to 22 characters, the length of "READ FORMAT CAPACITIES", so the text after the name
    // lines up. A longer entry would be cut; the hex fallbacks stay two characters.
    names[op].resize(22, ' ');
  }
  return names;
}

// Commands whose failure is part of normal probing, so the first-command line skips them.
bool QuietOpcode(uint8_t op) {
  static constexpr uint8_t kQuiet[] = {0x00, 0x01, 0x04, 0x12, 0x1B, 0x1E, 0x23, 0x35, 0x43,
                                       0x46, 0x51, 0x52, 0x55, 0x5A, 0x5C, 0xB6, 0xBB};
  for (uint8_t q : kQuiet)
    if (q == op) return true;
  return false;
}

void AppendHex(std::string& out, uint8_t b) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", b);
  out += hex;
}

// The casts matter: with a signed char, bytes from 0x80 up would compare as negative and be
// trimmed too.
std::string TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

const std::string& CommandName(uint8_t Opcode) {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // returned reference.
  static const std::array<std::string, 256> names = BuildCommandNames();
  return names[Opcode];
}

// The text ends with the member ErrorMessage, not with anything from Srb, so the failure must be
// decoded first; ExecuteCommand calls CheckConditionMessage before LogCommand.
std::string TSCSIDevice::CommandLine(const SRB_ExecSCSICmd& Srb) const {
  const uint8_t op = Srb.CDBByte[0];
  std::string line = "<<< " + CommandName(op) + " (";
  AppendHex(line, op);
  line += ") {";
  AppendHex(line, Srb.SRB_Flags);
  line += "|";
  AppendHex(line, Srb.SRB_CDBLen);
  char address[64];
  // The buffer length is hex with at least five digits: 2048 bytes print as [00800].
  std::snprintf(address, sizeof address, "} - %u:%X:%u <%02X> [%05X] ", Srb.SRB_HaId,
                Srb.SRB_Target, Srb.SRB_Lun, Srb.SRB_Status, Srb.SRB_BufLen);
  line += address;
  // Starts at 1 because the opcode is already printed, and shows the whole 16-byte block whatever
  // SRB_CDBLen says.
  for (int i = 1; i < 16; ++i) {
    AppendHex(line, Srb.CDBByte[i]);
    line += ' ';
  }
  line += " |";
  if (Srb.SRB_BufLen != 0 && Srb.SRB_BufPointer) {
    // Caps the dump, so a 65536-byte transfer adds 257 bytes to the line and not all of them.
    const uint32_t shown = Srb.SRB_BufLen < 257 ? Srb.SRB_BufLen : 257;
    for (uint32_t i = 0; i < shown; ++i) {
      AppendHex(line, Srb.SRB_BufPointer[i]);
      line += ' ';
    }
  }
  line += "= ";
  // Sense byte 0 is the response code and byte 2 holds the sense key; bytes 12 and 13 follow as
  // ASC and ASQ.
  for (uint8_t b : {Srb.SRB_HaStat, Srb.SRB_TargStat, Srb.SenseArea[0], Srb.SenseArea[2]}) {
    AppendHex(line, b);
    line += ' ';
  }
  line += "ASC:";
  AppendHex(line, Srb.SenseArea[12]);
  line += ",ASQ:";
  AppendHex(line, Srb.SenseArea[13]);
  line += ' ';
  return line + ErrorMessage;
}

void TSCSIDevice::LogCommand(const SRB_ExecSCSICmd& Srb) {
  if (!CommandLogged) {
    // Set before the result is looked at: a first command that succeeds or is filtered out also
    // uses up the line, and later failures stay silent while the flag is set.
    CommandLogged = true;
    // A timed-out command is still pending here, because ExecuteCommand puts in its error status
    // only after this call, so it writes no line.
    const bool failed = Srb.SRB_Status != SS_PENDING && Srb.SRB_Status != SS_COMP;
    // 04h/08h means a long write is in progress: the drive is busy for the moment, which is normal
    // while burning.
    const bool longWrite = Srb.SenseArea[12] == 0x04 && Srb.SenseArea[13] == 0x08;
    if (failed && !QuietOpcode(Srb.CDBByte[0]) && !longWrite) DebugMessage(CommandLine(Srb), 0);
  }
}

void TSCSIDevice::LogAdapter(const SRB_HAInquiry& Answer) {
  // Both are fixed 16-byte fields that need not end in a zero byte, hence the explicit lengths.
  const auto* manager = reinterpret_cast<const char*>(Answer.HA_ManagerId);
  const auto* identifier = reinterpret_cast<const char*>(Answer.HA_Identifier);
  DebugMessage(">>> " + std::string(manager, 16) + " (" +
                   TrimControls(std::string_view(identifier, 16)) + ")",
               1);
}
