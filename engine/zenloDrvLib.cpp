/*
 * Decides which thread may use a drive and carries an operation's events to the main thread. The
 * starting call claims the drive, the operation's thread takes it over, and ReleaseDrive ends
 * both. While the claim stands, a TDriveAccess made on another thread is refused.
 */
#include "zenloDrvLib.h"

#include <cassert>

#include "os/dispatcher.h"
#include "zenloASPI.h"
#include "zenloConst.h"

namespace {

// The component whose operation runs on this thread.
thread_local const TSCSIDevice* tOperationOf = nullptr;

// The command buffers are the process's, so the commands of all components take turns.
std::recursive_mutex gCommandMutex;

}  // namespace

// Normally created before any layer is loaded; InitASPI then lists the drives.
TSCSIDevice::TSCSIDevice() {
  // With no layer active there is nothing to ask; the drive list stays empty until InitASPI.
  if (!ASPIInitialized()) return;
  HAInquiry(0);
  RescanDevices();
}

TSCSIDevice::TSCSIDevice(const TSCSIDevice& Other, TSameDrive)
    : HaId(Other.HaId), TargetId(Other.TargetId), Lun(Other.Lun) {}

TSCSIDevice::~TSCSIDevice() {
  assert(!InsideOwnEvent() && "the component is destroyed from inside its own event");
}

void TSCSIDevice::DebugMessage(const std::string& Message, uint8_t mType) {
  if (OnDebugMessage) OnDebugMessage(this, Message, mType);
}

void TSCSIDevice::RaiseFromWorker(const std::function<void()>& Routine, std::stop_token Stop) {
  if (os::DispatcherInstalled()) {
    os::RunOnMainThread([this, Routine] { RunEvent(Routine); }, Stop);
    return;
  }
  DebugMessage(zenloConst::kNoDispatcher, 0);
  assert(!"an engine event was raised with no main-thread dispatcher installed");
}

void TSCSIDevice::RunEvent(const std::function<void()>& Routine) {
  ++EventDepth;
  Routine();
  --EventDepth;
}

TDriveAccess::TDriveAccess(TSCSIDevice& Device) : Lock(gCommandMutex, std::defer_lock) {
  // Refusal returns with the deferred lock not taken, so the object tests false at once instead of
  // waiting.
  if (Device.DriveClaimed && tOperationOf != &Device) {
    Device.DebugMessage(zenloConst::kDriveInUse, 0);
    return;
  }
  Lock.lock();
}

bool TSCSIDevice::ClaimDrive() {
  bool expected = false;
  // Test and claim are one atomic step, so of two threads starting together just one gets true.
  if (DriveClaimed.compare_exchange_strong(expected, true)) return true;
  DebugMessage(zenloConst::kOperationRunning, 0);
  return false;
}

void TSCSIDevice::TakeDriveOnThisThread() {
  tOperationOf = this;
}

void TSCSIDevice::ReleaseDrive() {
  if (tOperationOf == this) tOperationOf = nullptr;
  DriveClaimed = false;
}

bool TSCSIDevice::ASPIInitialized() const {
  return zenloASPI::ASPIInitialized();
}
