// A stand-in for the system under the built-in layer: drives listed in a fake sysfs, counted
// opens and closes, and SG_IO answered by a function the test gives (the emulated drive core).
#pragma once

#include <fcntl.h>
#include <scsi/sg.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "os/passthrough_syscalls.h"

class FakePassThrough : public os::PassThroughSysCalls {
 public:
  struct Drive {
    std::string Name;  // "sr0"
    std::string Link;  // target of /sys/class/block/<Name>/device; empty: unreadable
    bool RefuseReadWrite = false;
    bool RefuseAll = false;        // the node's permissions let this user open it in no way
    bool RefuseExclusive = false;  // another program has it open exclusively
  };
  // Runs one SG_IO request on drive Index; returns what ioctl would.
  using Executor = std::function<int(size_t Index, sg_io_hdr_t& Io)>;

  std::vector<Drive> Drives;
  Executor Execute;
  int Opens = 0;
  int Closes = 0;
  int Ioctls = 0;
  std::vector<int> OpenFlags;

  int OpenHandles() const { return static_cast<int>(open_.size()); }

  int Open(const std::string& Path, int Flags) override {
    OpenFlags.push_back(Flags);
    for (size_t i = 0; i < Drives.size(); ++i) {
      if (Path != "/dev/" + Drives[i].Name) continue;
      if (Drives[i].RefuseAll || (Drives[i].RefuseReadWrite && (Flags & O_ACCMODE) == O_RDWR))
        return Fail(EACCES);
      if (Drives[i].RefuseExclusive && (Flags & O_EXCL)) return Fail(EBUSY);
      ++Opens;
      const int fd = kFirstFd + static_cast<int>(i);
      if (!open_.insert(fd).second) return Fail(EBUSY);
      return fd;
    }
    return Fail(ENOENT);
  }
  int Close(int Fd) override {
    ++Closes;
    return open_.erase(Fd) ? 0 : Fail(EBADF);
  }
  int Ioctl(int Fd, unsigned long Request, void* Arg) override {
    ++Ioctls;
    if (!open_.count(Fd)) return Fail(EBADF);
    if (Request != SG_IO || !Execute) return Fail(ENOTTY);
    return Execute(static_cast<size_t>(Fd - kFirstFd), *static_cast<sg_io_hdr_t*>(Arg));
  }
  std::vector<std::string> ListFolder(const std::string& Path) override {
    if (Path != "/sys/class/block") return {};
    std::vector<std::string> names{"loop0", "sda", "sda1"};
    for (const Drive& d : Drives) names.push_back(d.Name);
    return names;
  }
  std::string ReadLink(const std::string& Path) override {
    for (const Drive& d : Drives)
      if (Path == "/sys/class/block/" + d.Name + "/device") return d.Link;
    return {};
  }

 private:
  static constexpr int kFirstFd = 100;
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  std::set<int> open_;
};
