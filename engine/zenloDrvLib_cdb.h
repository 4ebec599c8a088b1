// One zero-filled request block for a drive command, as every command wrapper builds it.
#pragma once

#include <cstdint>

#include "zenloDrvLib.h"

struct CommandBlock {
  SRB_ExecSCSICmd Srb{};

  CommandBlock(uint8_t Opcode, uint8_t CdbLen, uint8_t Direction = 0, uint8_t* Buffer = nullptr,
               uint32_t Length = 0) {
    Srb.SRB_Flags = SRB_EVENT_NOTIFY | Direction;
    Srb.SRB_CDBLen = CdbLen;
    Srb.SRB_BufLen = Length;
    Srb.SRB_BufPointer = Buffer;
    Srb.CDBByte[0] = Opcode;
  }
  uint8_t* Cdb() { return Srb.CDBByte; }
  // Sends the block; success is request status 01h.
  bool Send(TSCSIDevice& Device, int32_t TimeoutMs) {
    Device.ExecuteCommand(Srb, TimeoutMs);
    return Srb.SRB_Status == SS_COMP;
  }
};

// Offset of a mode page in a MODE SENSE (10) answer: after a block descriptor (16), right after
// the header (8), or one byte early (7) as some drives answer; Fallback when none holds Page.
inline int FindModePage(const uint8_t* Answer, uint8_t Page, int Fallback) {
  for (int at : {16, 8, 7})
    if (Answer[at] == Page) return at;
  return Fallback;
}
