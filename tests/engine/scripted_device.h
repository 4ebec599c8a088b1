// A device whose drive is a script: it records every request block it is given and answers
// each from a responder, so tests see exactly what the commands send.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "zenloDrvLib.h"

struct Reply {
  bool Ok = true;
  std::vector<uint8_t> Data;  // copied into the buffer of a data-in command
  uint8_t Key = 0, Asc = 0, Ascq = 0;

  static Reply Fail(uint8_t key, uint8_t asc, uint8_t ascq = 0) {
    return Reply{false, {}, key, asc, ascq};
  }
};

struct SentCommand {
  SRB_ExecSCSICmd Srb;
  int32_t TimeoutMs;
  std::vector<uint8_t> DataOut;  // what a data-out command carried
  uint8_t Opcode() const { return Srb.CDBByte[0]; }
};

class ScriptedDevice : public TSCSIDevice {
 public:
  std::function<Reply(const SentCommand&)> Responder;
  std::vector<SentCommand> Sent;
  std::vector<uint32_t> Sleeps;

  uint8_t ExecuteCommand(SRB_ExecSCSICmd& Srb, int32_t TimeoutMs) override {
    SentCommand sent{Srb, TimeoutMs, {}};
    if ((Srb.SRB_Flags & SRB_DIR_OUT) && Srb.SRB_BufPointer)
      sent.DataOut.assign(Srb.SRB_BufPointer, Srb.SRB_BufPointer + Srb.SRB_BufLen);
    Sent.push_back(sent);
    const Reply r = Responder ? Responder(sent) : Reply{};
    SenseData.fill(0);
    if (r.Ok) {
      if ((Srb.SRB_Flags & SRB_DIR_IN) && Srb.SRB_BufPointer)
        std::copy_n(r.Data.begin(), std::min<size_t>(r.Data.size(), Srb.SRB_BufLen),
                    Srb.SRB_BufPointer);
      Srb.SRB_Status = SS_COMP;
      return SS_COMP;
    }
    Srb.SRB_Status = SS_ERR;
    Srb.SRB_TargStat = 0x02;
    Srb.SenseArea[0] = 0x70;
    Srb.SenseArea[2] = r.Key;
    Srb.SenseArea[7] = 10;
    Srb.SenseArea[12] = r.Asc;
    Srb.SenseArea[13] = r.Ascq;
    std::copy_n(Srb.SenseArea, SENSE_LEN, SenseData.begin());
    return SS_COMP;
  }

  std::vector<uint8_t> Opcodes() const {
    std::vector<uint8_t> ops;
    for (const SentCommand& c : Sent) ops.push_back(c.Opcode());
    return ops;
  }

 protected:
  void Sleep(uint32_t Ms) override { Sleeps.push_back(Ms); }
};

// A READ FORMAT CAPACITIES answer: the current/maximum descriptor, then formattable ones,
// each given as its block count and its second word.
inline std::vector<uint8_t> FormatCapacities(
    std::vector<std::pair<uint32_t, uint32_t>> descriptors) {
  std::vector<uint8_t> a = {0, 0, 0, static_cast<uint8_t>(8 * (descriptors.size() - 1))};
  for (auto [blocks, word] : descriptors)
    for (uint32_t v : {blocks, word})
      for (int shift : {24, 16, 8, 0}) a.push_back(static_cast<uint8_t>(v >> shift));
  return a;
}
