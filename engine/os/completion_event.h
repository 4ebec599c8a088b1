// A completion signal over an eventfd: a layer writes to Handle(), the requester waits. It can
// serve one request after another, since a wait takes the signals it sees.
#pragma once

#include <cstdint>

#include "unique_fd.h"

namespace os {

class CompletionEvent {
 public:
  // Creates the eventfd; false when the system refuses one.
  bool Create();
  int Handle() const { return fd_.Get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  // True when signalled within TimeoutMs, taking the signals given so far; restarts after
  // interrupts.
  bool Wait(int TimeoutMs) const;
  // True when handle is an eventfd of this process: what a layer checks before it signals a
  // handle it did not create, since any other descriptor would take the write as data.
  static bool IsEventHandle(intptr_t handle);
  // What a layer does on completion; for a handle it did not create and has checked.
  static void Signal(intptr_t handle);

 private:
  UniqueFd fd_;
};

}  // namespace os
