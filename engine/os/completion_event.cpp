#include "completion_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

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
    const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r > 0) {
      uint64_t count = 0;
      (void)!::read(fd_.Get(), &count, sizeof count);
      return true;
    }
    if (r == 0 || errno != EINTR) return false;
  }
}

void CompletionEvent::Signal(int handle) {
  const uint64_t one = 1;
  if (handle > 0) (void)!::write(handle, &one, sizeof one);
}

}  // namespace os
