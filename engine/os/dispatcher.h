// Runs engine events on the user-interface thread while the worker that raises them waits.
// The application installs how a routine reaches that thread (Qt: a queued invocation on the
// main thread); the engine never includes Qt.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

namespace os {

using TPostRoutine = std::function<void(std::function<void()> Routine)>;

// Installs the way to post a routine to the user-interface thread; an empty one uninstalls it.
// The installing thread is taken as the user-interface thread. Post must not block: the
// worker waits for the routine, and the burner's destructor joins the worker.
void InstallDispatcher(TPostRoutine Post);

// Whether a dispatcher is installed, and whether the calling thread is the one that installed it.
bool DispatcherInstalled();
bool OnMainThread();

// Runs Routine on the user-interface thread and waits until it has returned; on that thread
// itself it runs at once. Returns false, without running it, when Stop is requested before
// that thread took it up, and when no dispatcher is installed (the caller reports that: an
// event must never run on a worker).
bool RunOnMainThread(const std::function<void()>& Routine, std::stop_token Stop);

// Routines posted from any thread and run by the one thread that pumps the queue: the main
// loop of a program without a toolkit, and of tests. Create it before the burner whose events
// it carries, so that it outlives the burner's threads.
class TMainThreadQueue {
 public:
  TMainThreadQueue() = default;
  ~TMainThreadQueue();
  TMainThreadQueue(const TMainThreadQueue&) = delete;
  TMainThreadQueue& operator=(const TMainThreadQueue&) = delete;

  void Post(std::function<void()> Routine);
  // Runs posted routines until Done() holds or Timeout has passed; returns Done().
  bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout);
  // Installs this queue as the dispatcher, until it is destroyed.
  void Install();

 private:
  std::mutex Mutex;
  std::condition_variable Posted;
  std::deque<std::function<void()>> Routines;
  bool Installed = false;
};

}  // namespace os
