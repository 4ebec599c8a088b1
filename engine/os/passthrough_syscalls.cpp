/*
 * Passes each operation on to the kernel through one shared object that holds no data, and leaves
 * errno as the call set it for the operations that return -1.
 */
#include "passthrough_syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

namespace os {
namespace {

class SystemCalls final : public PassThroughSysCalls {
 public:
  // O_CLOEXEC is added to the caller's flags so that a program started by this process does not
  // inherit the descriptor.
  int Open(const std::string& Path, int Flags) override {
    return ::open(Path.c_str(), Flags | O_CLOEXEC);
  }
  int Close(int Fd) override { return ::close(Fd); }
  int Ioctl(int Fd, unsigned long Request, void* Arg) override { return ::ioctl(Fd, Request, Arg); }
  std::vector<std::string> ListFolder(const std::string& Path) override {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Path.c_str()), &::closedir);
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir.get())) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    return names;
  }
  int LockForWriting(int Fd) override {
    // The zeroed start and length mean from byte 0 to the end of the file, however far it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(Fd, F_SETLK, &lock);
  }
  std::string ReadLink(const std::string& Path) override {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(Path.c_str(), target.data(), target.size());
    // readlink cuts a long target without telling, so a result that fills the buffer counts as a
    // failure.
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
    target.resize(static_cast<size_t>(n));
    return target;
  }
};

}  // namespace

PassThroughSysCalls& SystemPassThroughSysCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace os
