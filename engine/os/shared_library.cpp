/*
 * Wraps dlopen, dlsym and dlclose so that one object at a time holds a handle; a move empties its
 * source.
 */
#include "shared_library.h"

#include <dlfcn.h>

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
  // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
  // symbols from libraries loaded later.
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

}  // namespace os
