#include "global.h"

bool UnitReady(TSCSIDevice& Drive, int32_t TimeoutMs) {
  if (Drive.TestUnitReady(TimeoutMs)) return true;
  // A drive reports a medium change once (UNIT ATTENTION) before it answers normally.
  constexpr uint8_t kUnitAttention = 0x06;
  return (Drive.SenseData[2] & 0x0F) == kUnitAttention && Drive.TestUnitReady(TimeoutMs);
}
