#include "drive_access.h"

#include <cstdio>
#include <string>
#include <vector>

#include "zenloConst.h"
#include "zenloSPTI.h"

namespace cli {

bool OpenDrives(TZenloCDBurner& Burner) {
  const bool loaded = Burner.InitASPI(true, "") && Burner.ASPIInitialized();
  // A drive this user may not open is left out: say which and why, whatever else answers.
  const std::vector<std::string> refused = zenloSPTI::RefusedNodes();
  for (const std::string& node : refused)
    std::fprintf(stderr, "orvenna-cli: %s\n",
                 FormatMessage(zenloConst::kDriveNotPermitted, node.c_str()).c_str());
  if (loaded) {
    Burner.SetCloseAfterCommand(true);
    return true;
  }
  if (refused.empty()) std::fprintf(stderr, "orvenna-cli: ASPI initialization error\n");
  return false;
}

}  // namespace cli
