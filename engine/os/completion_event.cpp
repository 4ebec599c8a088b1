/*
 * Uses an eventfd's counter as a completion flag: one side adds to it through the bare handle, the
 * other polls and then empties it. A signal given before the wait stays in the counter, so it is
 * not missed.
 */
#include "completion_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace os {

bool CompletionEvent::Create() {
  fd_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  return static_cast<bool>(fd_);
}

bool CompletionEvent::Wait(int TimeoutMs) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  pollfd p{fd_.Get(), POLLIN, 0};
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Only the time left is waited for, so interrupts cannot stretch the timeout: 300 ms into
    // 1000, poll gets 700.
    const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r > 0) {
      uint64_t count = 0;
      (void)!::read(fd_.Get(), &count, sizeof count);
      return true;
    }
    if (r == 0 || errno != EINTR) return false;
  }
}

bool CompletionEvent::IsEventHandle(intptr_t handle) {
  if (handle < 0 || handle > INT32_MAX) return false;
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  char target[64];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  static constexpr char kEventFd[] = "anon_inode:[eventfd]";
  // readlink adds no terminator, so the length is compared before the bytes.
  return n == ssize_t(sizeof kEventFd - 1) && std::memcmp(target, kEventFd, size_t(n)) == 0;
}

void CompletionEvent::Signal(intptr_t handle) {
  const uint64_t one = 1;
  if (handle > 0) (void)!::write(static_cast<int>(handle), &one, sizeof one);
}

}  // namespace os
