// A completion signal over an eventfd: a layer writes to Handle(), the requester waits. It can
// serve one request after another, since a wait takes the signals it sees.
#pragma once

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
  // What a layer does on completion; for a handle it did not create.
  static void Signal(int handle);

 private:
  UniqueFd fd_;
};

}  // namespace os
