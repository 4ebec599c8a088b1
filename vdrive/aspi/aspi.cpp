// The ASPI entry points over the emulated drives: host adapter 0, target = drive number.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/runtime.h"
#include "core/sense.h"
#include "os/completion_event.h"
#include "zenloSRB.h"

using namespace vdrive;

namespace {

uint8_t HostAdapterInquiry(SRB_HAInquiry* srb) {
  srb->HA_Count = 1;
  if (srb->SRB_HaId != 0) return srb->SRB_Status = SS_INVALID_HA;
  srb->HA_SCSI_ID = 7;
  PutPadded(srb->HA_ManagerId, "ORVENNA VDRIVE", 16);
  PutPadded(srb->HA_Identifier, "VDRIVE 0", 16, 0);
  std::memset(srb->HA_Unique, 0, sizeof srb->HA_Unique);
  srb->HA_Unique[0] = 0x07;  // buffer alignment mask, little-endian
  srb->HA_Unique[3] = 8;     // targets
  // The adapter carries no more than the drive on it with the smallest limit takes.
  uint32_t maxTransfer = 0x00FF0000;
  for (int d = 0, count = Runtime::Instance().DriveCount(); d < count; ++d)
    Runtime::Instance().Inspect(d, [&](const DriveState& s, int) {
      if (s.faults.maxTransfer) maxTransfer = std::min(maxTransfer, s.faults.maxTransfer);
      return 0;
    });
  std::memcpy(&srb->HA_Unique[4], &maxTransfer, 4);
  return srb->SRB_Status = SS_COMP;
}

bool Addressed(uint8_t ha, uint8_t target, uint8_t lun) {
  int count = Runtime::Instance().DriveCount();
  return ha == 0 && lun == 0 && target < count;
}

uint8_t DeviceType(SRB_GDEVBlock* srb) {
  if (Addressed(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun)) {
    srb->SRB_DeviceType = 0x05;
    return srb->SRB_Status = SS_COMP;
  }
  srb->SRB_DeviceType = 0x1F;
  return srb->SRB_Status = SS_NO_DEVICE;
}

// Drive letters from C on, as the system's own drives get them, so the program shows "C:" and not
// "?:" for an emulated drive; 80h (no BIOS drive) past Z.
uint8_t DiskInfo(SRB_GetDiskInfo* srb) {
  srb->SRB_DriveFlags = 0;
  srb->SRB_Int13HDriveInfo = 0x80;
  if (!Addressed(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun)) {
    return srb->SRB_Status = SS_NO_DEVICE;
  }
  if (srb->SRB_Target < 24) srb->SRB_Int13HDriveInfo = uint8_t(2 + srb->SRB_Target);
  return srb->SRB_Status = SS_COMP;
}

uint8_t ExecuteCommand(SRB_ExecSCSICmd* srb) {
  uint8_t flags = srb->SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
  // Anything but an eventfd would take the completion signal as 8 bytes of data, into
  // whatever file the number happens to name: refused before the command runs.
  bool notify = srb->SRB_Flags & SRB_EVENT_NOTIFY;
  if (notify && !os::CompletionEvent::IsEventHandle(srb->SRB_PostProc)) {
    srb->SRB_Status = SS_INVALID_SRB;
    return SS_INVALID_SRB;
  }
  if (srb->SRB_HaId != 0) {
    srb->SRB_Status = SS_INVALID_HA;
  } else if (srb->SRB_CDBLen == 0 || srb->SRB_CDBLen > sizeof srb->CDBByte ||
             flags == (SRB_DIR_IN | SRB_DIR_OUT) || (srb->SRB_BufLen && !srb->SRB_BufPointer)) {
    srb->SRB_Status = SS_INVALID_SRB;
  } else {
    int direction = flags == SRB_DIR_IN ? kDataIn : flags == SRB_DIR_OUT ? kDataOut : kNoData;
    Request req{srb->CDBByte, srb->SRB_CDBLen, direction, srb->SRB_BufPointer, srb->SRB_BufLen};
    Outcome out;
    if (srb->SRB_Lun != 0 || Runtime::Instance().Execute(srb->SRB_Target, req, out) < 0) {
      srb->SRB_Status = SS_NO_DEVICE;
    } else if (out.refused) {
      // As the built-in layer reports an SG_IO call the system refused: no status, no sense.
      srb->SRB_HaStat = 0;
      srb->SRB_TargStat = 0;
      srb->SRB_Status = SS_ERR;
    } else {
      srb->SRB_HaStat = 0;
      srb->SRB_TargStat = out.status;
      if (out.status == kStatusCheck) {
        SenseBytes b = EncodeSense(out.sense);
        size_t n = std::min<size_t>({srb->SRB_SenseLen, sizeof srb->SenseArea, b.size()});
        std::memcpy(srb->SenseArea, b.data(), n);
      }
      srb->SRB_Status = out.status == kStatusGood ? SS_COMP : SS_ERR;
    }
  }
  // A full eventfd refuses the write: the caller then waits out its time-out.
  if (notify) os::CompletionEvent::Signal(srb->SRB_PostProc);
  return srb->SRB_Status;
}

}  // namespace

extern "C" {

uint32_t GetASPI32SupportInfo() {
  return Runtime::Instance().DriveCount() > 0 ? (uint32_t(SS_COMP) << 8) | 1u
                                              : uint32_t(SS_NO_ADAPTERS) << 8;
}

uint32_t SendASPI32Command(void* srb) {
  if (!srb) return SS_ERR;
  auto* head = static_cast<uint8_t*>(srb);
  switch (head[0]) {
    case SC_HA_INQUIRY:
      return HostAdapterInquiry(static_cast<SRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE:
      return DeviceType(static_cast<SRB_GDEVBlock*>(srb));
    case SC_GET_DISK_INFO:
      return DiskInfo(static_cast<SRB_GetDiskInfo*>(srb));
    case SC_EXEC_SCSI_CMD:
      return ExecuteCommand(static_cast<SRB_ExecSCSICmd*>(srb));
    default:
      return head[1] = SS_INVALID_CMD;
  }
}

}  // extern "C"
