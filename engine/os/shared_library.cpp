#include "shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

namespace os {

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary SharedLibrary::Open(const std::string& Path) {
  SharedLibrary lib;
  lib.handle_ = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib;
}

void* SharedLibrary::Symbol(const char* Name) const {
  return handle_ ? ::dlsym(handle_, Name) : nullptr;
}

void SharedLibrary::Reset() noexcept {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace os
