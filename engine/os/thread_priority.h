// Thread priorities of the engine's workers, mapped onto Linux nice values and SCHED_IDLE.
#pragma once

namespace os {

enum class TThreadPriority { Idle, Lowest, BelowNormal, Normal, TimeCritical };

// Sets the calling thread's priority. Returns false when the system refuses, which happens
// when raising it needs a privilege the process lacks; the thread then keeps its priority.
bool SetCurrentThreadPriority(TThreadPriority Priority);

}  // namespace os
