// The sessions of a disc as the sessions page shows them: read on a worker thread into plain
// values that keep no pointer into the burner's tables, which the next import frees.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "global.h"
#include "zenloCDBC.h"

// One file or folder of a session, with its folder's items in the page's order. Its record is
// made here, off the user-interface thread, so that the page only has to add the nodes.
struct TDiscItem {
  QString Text;  // the name as it is extracted
  bool Folder = false;
  // Entry holds the file fields only: Directory and Next are cleared. SourcePath
  // ("C:\FOLDER\name") is display text.
  TNodePath Path;
  std::vector<TDiscItem> Children;
};

struct TDiscSession {
  uint32_t TrackSize = 0;  // sectors
  std::vector<TDiscItem> Items;
};

// How the disc answered: not ready, blank, or its sessions from the first on.
struct TDiscListing {
  bool Ready = false;
  std::vector<TDiscSession> Sessions;
};

// Loads the disc and reads every session of it, each imported on its own; a session that cannot
// be imported has no items. Sends drive commands: nothing else may use the burner meanwhile.
// Stops between sessions when asked.
TDiscListing ReadDiscListing(TZenloCDBurner& Burner, std::stop_token Stop);

// Files after folders, then names without regard to case in the user interface's language;
// items that compare equal keep the disc's order.
void SortItems(std::vector<TDiscItem>& Items);
