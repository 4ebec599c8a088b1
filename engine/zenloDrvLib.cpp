#include "zenloDrvLib.h"

#include "zenloASPI.h"

// Normally created before any layer is loaded; InitASPI then lists the drives.
TSCSIDevice::TSCSIDevice() {
  if (!ASPIInitialized()) return;
  HAInquiry(0);
  RescanDevices();
}

TSCSIDevice::~TSCSIDevice() = default;

void TSCSIDevice::DebugMessage(const std::string& Message, uint8_t mType) {
  if (OnDebugMessage) OnDebugMessage(this, Message, mType);
}

bool TSCSIDevice::ASPIInitialized() const {
  return zenloASPI::ASPIInitialized();
}
