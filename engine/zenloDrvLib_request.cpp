#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "os/completion_event.h"
#include "zenloASPI.h"
#include "zenloConst.h"
#include "zenloDrvLib.h"
#include "zenloSPTI.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMinTimeoutMs = 10000;
constexpr uint8_t kHostCommandTimeout = 0x09;

// An asynchronous layer writes the status from its own thread.
uint8_t Status(SRB_ExecSCSICmd& srb) {
  return std::atomic_ref<uint8_t>(srb.SRB_Status).load(std::memory_order_acquire);
}

int MsUntil(Clock::time_point Deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool TSCSIDevice::InitASPI(bool PreferBuiltIn, const std::string& LibraryPath) {
  bool loaded = false;
  try {
    loaded = zenloASPI::LoadASPILayer(PreferBuiltIn, LibraryPath);
  } catch (...) {
    return false;
  }
  if (loaded) {
    HAInquiry(0);
    RescanDevices();
  }
  return loaded;
}

void TSCSIDevice::HAInquiry(uint8_t Id) {
  SRB_HAInquiry srb{};
  srb.SRB_Cmd = SC_HA_INQUIRY;
  srb.SRB_HaId = Id;
  zenloASPI::SendASPI32Command(&srb);
  if (srb.SRB_Status == SS_COMP)
    HostAdapterCount = static_cast<int8_t>(srb.HA_Count == 0 ? 7 : srb.HA_Count);
  else
    HostAdapterCount = -1;
  HAInfo = srb;
}

uint8_t TSCSIDevice::ExecuteCommand(SRB_ExecSCSICmd& Srb, int32_t TimeoutMs) {
  // Refused, nothing is touched: the last command's results are the operation's.
  const TDriveAccess access(*this);
  if (!access) return SS_ILLEGAL_MODE;
  ErrorMessage.clear();
  TargetBusy = false;
  ReservationConflict = false;
  SenseData.fill(0);
  if (!zenloASPI::ASPIInitialized() || HaId == 0xFE) return SS_ILLEGAL_MODE;

  const bool notify = Srb.SRB_Flags & SRB_EVENT_NOTIFY;
  const bool shared = notify && !CompletionBusy.exchange(true, std::memory_order_acquire);
  os::CompletionEvent own;
  os::CompletionEvent& done = shared ? Completion : own;
  // Without an eventfd the layer must not be told to signal one.
  if (notify && !done && !done.Create()) Srb.SRB_Flags &= ~SRB_EVENT_NOTIFY;
  Srb.SRB_PostProc = notify && done ? done.Handle() : 0;
  Srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  Srb.SRB_HaId = HaId;
  Srb.SRB_Target = TargetId;
  Srb.SRB_Lun = Lun;
  Srb.SRB_SenseLen = 24;
  Srb.CDBByte[1] = static_cast<uint8_t>((Srb.CDBByte[1] & 0x1F) | (Lun << 5));
  const int32_t timeout = std::max(TimeoutMs, kMinTimeoutMs);

  zenloASPI::SendASPI32Command(&Srb);
  if (done && Status(Srb) == SS_PENDING) {
    // The status decides, not the signal: a signal left by an earlier request that finished
    // without a wait only wakes this one up once more.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    while (Status(Srb) == SS_PENDING && done.Wait(MsUntil(deadline))) {
    }
  }
  const uint8_t status = Status(Srb);
  if (status != SS_PENDING && status != SS_COMP) {
    CheckConditionMessage(Srb);
    // A failure that brought no sense data back still reads as a failure.
    if (ErrorMessage.empty()) ErrorMessage = zenloConst::kCheckCondition;
  }
  LogCommand(Srb);
  if (status == SS_PENDING) {
    // Not aborted: the layer may still finish it, so its event is kept until the layer goes and
    // the next request gets a fresh one. The text names the time-out so that the failure is
    // never reported with an empty message.
    if (done) zenloASPI::RetainUntilUnload(std::move(done));
    Srb.SRB_Status = SS_ERR;
    Srb.SRB_HaStat = kHostCommandTimeout;
    ErrorMessage = StatusMessage(SS_ERR, kHostCommandTimeout, 0);
  }
  if (shared) CompletionBusy.store(false, std::memory_order_release);
  const auto address = reinterpret_cast<uintptr_t>(Srb.SRB_BufPointer);
  if (address % 4 != 0) DebugMessage("aaaa" + std::to_string(address), 0);
  return SS_COMP;
}

char TSCSIDevice::GetDriveLetter() {
  if (zenloASPI::BuiltInLayerActive()) return zenloSPTI::DriveLetter(HaId, TargetId, Lun);
  // A library's drives are not system volumes here, so only the library itself can tell.
  SRB_GetDiskInfo srb{};
  srb.SRB_Cmd = SC_GET_DISK_INFO;
  srb.SRB_HaId = HaId;
  srb.SRB_Target = TargetId;
  srb.SRB_Lun = Lun;
  zenloASPI::SendASPI32Command(&srb);
  if (srb.SRB_Status == SS_COMP && srb.SRB_Int13HDriveInfo != 0x80)
    return static_cast<char>('A' + srb.SRB_Int13HDriveInfo);
  return 0;
}

void TSCSIDevice::SetCloseAfterCommand(bool Value) {
  zenloSPTI::SetCloseAfterCommand(Value);
}
