// The system calls of the built-in pass-through layer, behind one object so that tests can run
// the layer against an emulated drive and inject failures.
#pragma once

#include <string>
#include <vector>

namespace os {

class PassThroughSysCalls {
 public:
  virtual ~PassThroughSysCalls() = default;
  // Same contracts as open(2), close(2) and ioctl(2): -1 and errno on failure.
  virtual int Open(const std::string& Path, int Flags) = 0;
  virtual int Close(int Fd) = 0;
  virtual int Ioctl(int Fd, unsigned long Request, void* Arg) = 0;
  // Names in a folder without "." and ".."; empty when it cannot be read.
  virtual std::vector<std::string> ListFolder(const std::string& Path) = 0;
  // Target of a symbolic link; empty when it is not one or cannot be read.
  virtual std::string ReadLink(const std::string& Path) = 0;
  // A write lock on the whole file (fcntl F_SETLK), the one other recording programs test
  // for; 0 when taken, -1 and errno when another process holds one. Nothing to take by default.
  virtual int LockForWriting(int /*Fd*/) { return 0; }
};

// The real system.
PassThroughSysCalls& SystemPassThroughSysCalls();

}  // namespace os
