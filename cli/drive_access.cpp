#include "drive_access.h"

#include <cstdio>

namespace cli {

bool OpenDrives(TZenloCDBurner& Burner) {
  if (Burner.InitASPI(true, "") && Burner.ASPIInitialized()) {
    Burner.SetCloseAfterCommand(true);
    return true;
  }
  std::fprintf(stderr, "orvenna-cli: ASPI initialization error\n");
  return false;
}

}  // namespace cli
