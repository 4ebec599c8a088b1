#include "os/dispatcher.h"

#include <memory>
#include <thread>

namespace os {

namespace {

std::mutex gDispatcherMutex;
TPostRoutine gPost;
std::thread::id gMainThread;

// One call handed to the user-interface thread; shared so that a caller that stopped waiting
// leaves nothing dangling for a routine that runs late.
struct TCall {
  std::mutex Mutex;
  std::condition_variable_any Finished;
  bool Started = false, Cancelled = false, Done = false;
};

}  // namespace

void InstallDispatcher(TPostRoutine Post) {
  std::lock_guard lock(gDispatcherMutex);
  gPost = std::move(Post);
  gMainThread = gPost ? std::this_thread::get_id() : std::thread::id();
}

bool DispatcherInstalled() {
  std::lock_guard lock(gDispatcherMutex);
  return static_cast<bool>(gPost);
}

bool OnMainThread() {
  std::lock_guard lock(gDispatcherMutex);
  return gPost && gMainThread == std::this_thread::get_id();
}

bool RunOnMainThread(const std::function<void()>& Routine, std::stop_token Stop) {
  TPostRoutine post;
  bool here = false;
  {
    std::lock_guard lock(gDispatcherMutex);
    post = gPost;
    here = gMainThread == std::this_thread::get_id();
  }
  if (!post) return false;
  if (here) {
    Routine();
    return true;
  }
  auto call = std::make_shared<TCall>();
  // The routine is copied: the waiting side may return before it runs.
  post([call, Routine] {
    {
      std::lock_guard lock(call->Mutex);
      if (call->Cancelled) return;
      call->Started = true;
    }
    Routine();
    std::lock_guard lock(call->Mutex);
    call->Done = true;
    call->Finished.notify_all();
  });
  std::unique_lock lock(call->Mutex);
  call->Finished.wait(lock, Stop, [&] { return call->Done; });
  if (call->Done) return true;
  if (!call->Started) {
    call->Cancelled = true;
    return false;
  }
  // Already running on the user-interface thread: it must be allowed to finish.
  call->Finished.wait(lock, [&] { return call->Done; });
  return true;
}

TMainThreadQueue::~TMainThreadQueue() {
  if (Installed) InstallDispatcher(nullptr);
}

void TMainThreadQueue::Post(std::function<void()> Routine) {
  // Notified under the lock: once the waiting side has seen the routine it may destroy the
  // queue, and a worker still inside notify_one would touch freed memory.
  std::lock_guard lock(Mutex);
  Routines.push_back(std::move(Routine));
  Posted.notify_one();
}

bool TMainThreadQueue::RunUntil(const std::function<bool()>& Done,
                                std::chrono::milliseconds Timeout) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  std::unique_lock lock(Mutex);
  while (true) {
    while (!Routines.empty()) {
      std::function<void()> routine = std::move(Routines.front());
      Routines.pop_front();
      lock.unlock();
      routine();
      lock.lock();
    }
    lock.unlock();
    if (Done()) return true;
    lock.lock();
    if (Routines.empty() &&
        Posted.wait_until(lock, deadline, [&] { return !Routines.empty(); }) == false)
      break;
  }
  lock.unlock();
  return Done();
}

void TMainThreadQueue::Install() {
  Installed = true;
  InstallDispatcher([this](std::function<void()> Routine) { Post(std::move(Routine)); });
}

}  // namespace os
