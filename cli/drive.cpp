#include "drive.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "drive_access.h"
#include "zenloCDBC.h"

namespace cli {

namespace {

// A drive answers BUSY for a while when it is occupied; asked every 100 ms for up to 30 s.
constexpr int kBusyPolls = 300;

// Waits until the selected drive takes commands; true at once when it is not busy. What the
// selection read from a busy drive is not the drive's, so it is read again afterwards.
bool WaitWhileBusy(TZenloCDBurner& burner, const std::string& device) {
  for (int poll = 0; poll < kBusyPolls; ++poll) {
    burner.TestUnitReady(5000);
    if (!burner.TargetBusy) {
      if (poll > 0) burner.SetDeviceID(device);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

bool TakeDriveIndex(Args& args, size_t& index) {
  index = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--drive") continue;
    if (i + 1 >= args.size() || args[i + 1].empty() ||
        args[i + 1].find_first_not_of("0123456789") != std::string::npos)
      return false;
    index = std::stoul(args[i + 1]);
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  return true;
}

bool SelectDrive(TZenloCDBurner& burner, Args& args) {
  size_t index = 0;
  if (!TakeDriveIndex(args, index)) {
    std::fprintf(stderr, "orvenna-cli: --drive needs a drive number\n");
    return false;
  }
  return SelectDriveAt(burner, index);
}

bool SelectDriveAt(TZenloCDBurner& burner, size_t index) {
  if (!OpenDrives(burner)) return false;
  if (index >= burner.Devices.size()) {
    std::fprintf(stderr, "orvenna-cli: there is no drive %zu (%zu found)\n", index,
                 burner.Devices.size());
    return false;
  }
  burner.SetDeviceID(burner.Devices[index]);
  if (!WaitWhileBusy(burner, burner.Devices[index])) {
    std::fprintf(stderr, "orvenna-cli: drive %zu stays busy\n", index);
    return false;
  }
  burner.UnderrunProtection = burner.HasCapability(BufferUnderrunFree);
  return true;
}

}  // namespace cli
