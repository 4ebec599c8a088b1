#include "os/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace os {

namespace {

// The nice value "normal" stands for: what the process started with.
int BaseNice() {
  static const int base = ::getpriority(PRIO_PROCESS, 0);
  return base;
}

int NiceOf(TThreadPriority Priority) {
  switch (Priority) {
    case TThreadPriority::TimeCritical:
      return -20;
    case TThreadPriority::Normal:
      return BaseNice();
    case TThreadPriority::BelowNormal:
      return std::min(BaseNice() + 2, 19);
    default:
      return std::min(BaseNice() + 4, 19);
  }
}

}  // namespace

bool SetCurrentThreadPriority(TThreadPriority Priority) {
  const int nice = NiceOf(Priority);  // read the base before this thread changes
  sched_param param{};
  if (Priority == TThreadPriority::Idle) return ::sched_setscheduler(0, SCHED_IDLE, &param) == 0;
  if (::sched_getscheduler(0) == SCHED_IDLE && ::sched_setscheduler(0, SCHED_OTHER, &param) != 0)
    return false;
  // On Linux both calls act on the calling thread only.
  return ::setpriority(PRIO_PROCESS, 0, nice) == 0;
}

}  // namespace os
