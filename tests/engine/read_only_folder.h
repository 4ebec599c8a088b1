// A folder nothing can be created in, for as long as the object lives, also for root: its mode
// becomes r-x, and a root caller gives up overriding modes on this thread. Threads started
// meanwhile inherit that; start the operation that must fail while the object lives.
#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    if (::chmod(path_.c_str(), 0555) != 0) throw std::runtime_error("chmod " + path_);
    if (::syscall(SYS_capget, &header_, saved_) != 0) throw std::runtime_error("capget");
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
    if (::syscall(SYS_capset, &header_, reduced) != 0) throw std::runtime_error("capset");
  }
  ~ReadOnlyFolder() {
    ::syscall(SYS_capset, &header_, saved_);
    ::chmod(path_.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  std::string path_;
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};
