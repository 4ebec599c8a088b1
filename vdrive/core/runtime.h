// This process's view of the state folder: runs commands and control changes on a drive
// under the folder's lock, keeping each drive's state and image open between commands and
// saving only what a command changed.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/drive.h"
#include "core/store.h"

namespace vdrive {

class Runtime {
 public:
  static Runtime& Instance();

  void SetStateDir(std::string dir);  // "" returns to the default
  int DriveCount();
  // Runs one CDB; -1 when the drive does not exist or its state is unusable.
  int Execute(int drive, const Request& req, Outcome& out);
  // Changes a drive's state under the lock; fn returns 0 to save, negative to fail.
  int Mutate(int drive, const std::function<int(DriveState&, const Store&)>& fn);
  // Reads a drive's state under the lock with its image open; negative on failure.
  int Inspect(int drive, const std::function<int(const DriveState&, int image)>& fn);

 private:
  struct Cached {
    HostView view;  // outlives a change of folder, as the process's memory of the drive
    std::optional<DriveState> state;  // as last read or saved; checked against the folder
    os::UniqueFd image;
    uint64_t imageOf = 0;  // stamp id of the drive whose image is open
  };
  Store& CurrentStore();
  // With the folder locked: the drive's entry, its state up to date and its image open;
  // null when the drive does not exist or cannot be read.
  Cached* Fresh(Store& store, int drive);

  std::mutex mutex_;  // held across the folder's lock: the entries are shared by threads
  std::string dir_;
  std::optional<Store> store_;  // of the folder in use, with its descriptors
  std::map<std::pair<std::string, int>, Cached> drives_;
};

}  // namespace vdrive
