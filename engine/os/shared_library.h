// Owner of one dlopen handle; the library is unloaded when the owner goes.
#pragma once

#include <string>

namespace os {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { Reset(); }
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads Path (a name without "/" goes through the dynamic loader's search); empty on failure.
  static SharedLibrary Open(const std::string& Path);
  explicit operator bool() const { return handle_ != nullptr; }
  void* Symbol(const char* Name) const;
  void Reset() noexcept;

 private:
  void* handle_ = nullptr;
};

}  // namespace os
