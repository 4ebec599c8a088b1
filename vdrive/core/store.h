// The state folder: per drive a metadata file, a live record of what WRITEs move and a sparse
// image, and the lock that serializes every command's read-modify-write across processes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/live.h"
#include "core/state.h"
#include "os/unique_fd.h"

namespace vdrive {

// $ORVENNA_VDRIVE_STATE, else $XDG_STATE_HOME/orvenna/vdrive, else ~/.local/state/...
std::string DefaultStateDir();

// Opens path with O_CLOEXEC and moves the descriptor to a high number.
os::UniqueFd OpenOutOfReach(const std::string& path, int flags);

class Store {
 public:
  // Holds the folder's lock while alive.
  class Lock {
   public:
    Lock() = default;
    explicit Lock(int fd) : fd_(fd) {}
    Lock(Lock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock();
    bool Held() const { return fd_ >= 0; }

   private:
    int fd_ = -1;  // the store's lock descriptor, unlocked but kept open at the end
  };

  explicit Store(std::string dir) : dir_(std::move(dir)) {}
  const std::string& Dir() const { return dir_; }

  // Creates the folder and, on first use, the two default drives. Not held on failure.
  Lock Acquire();
  int DriveCount() const;
  // Brings state up to date with the folder, reading the metadata file only when a save
  // replaced it since; false when the drive does not exist or its files are unusable.
  bool Refresh(int drive, std::optional<DriveState>& state);
  // Saves the whole state under its next stamp.
  bool Save(int drive, DriveState& state);
  // Saves what a WRITE moves; the rest of the state is as last saved.
  bool SaveProgress(int drive, DriveState& state);
  // A process's claim on a drive for its recording or erase (an exclusive lock on the drive's
  // claim file, given back at the latest when the process ends). False when another process
  // holds it.
  bool TakeClaim(int drive);
  void ReleaseClaim(int drive);
  // Another process holds the drive's claim.
  bool ClaimedElsewhere(int drive);
  std::string ImagePath(int drive) const;
  // Opens the medium's image for reading and writing, creating it empty.
  os::UniqueFd OpenImage(int drive) const;
  bool ResetImage(int drive) const;

 private:
  std::string MetaPath(int drive) const;
  std::string LivePath(int drive) const;
  // The state in the metadata file, repaired where it could not be read; nothing when the
  // file cannot be read at all.
  std::optional<DriveState> LoadMeta(int drive, std::vector<std::string>& problems) const;
  int LiveFd(int drive, bool create);
  bool ReadLive(int drive, LiveRecord& out);
  bool WriteLive(int drive, const void* data, size_t size);
  bool CreateDefaults();

  std::string dir_;
  // Kept open between commands by the process that opened them; a forked child opens its own,
  // since a shared descriptor would share the flock too.
  pid_t owner_ = 0;
  os::UniqueFd lock_;
  std::map<int, os::UniqueFd> live_;
  std::map<int, os::UniqueFd> claims_;  // open claim files; a held claim is in held_
  std::map<int, bool> held_;
  int ClaimFd(int drive);
};

// Whole-block image I/O; false on a short transfer.
bool ReadBlocks(int fd, uint32_t lba, uint32_t count, uint8_t* out);
bool WriteBlocks(int fd, uint32_t lba, uint32_t count, const uint8_t* in);

}  // namespace vdrive
