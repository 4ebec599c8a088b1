#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>

#include "os/dispatcher.h"
#include "zenloCDBC.h"

namespace cli {

namespace {

using namespace std::chrono_literals;

// The burner whose recording Ctrl+C stops. AbortWrite only stores a lock-free atomic flag,
// which is safe in a signal handler.
std::atomic<TZenloCDBurner*> gRecording{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<TZenloCDBurner*>::is_always_lock_free);

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
  gInterrupted = 1;
  if (TZenloCDBurner* burner = gRecording.load()) burner->AbortWrite();
}

// One line, rewritten in place: percent, megabytes done of the total, the rate and the fill of
// the drive's buffer.
void ShowProgress(TZenloCDBurner& burner, std::chrono::steady_clock::time_point start) {
  const TZenloCDBurner::TProgress progress = burner.Progress();
  const double total = static_cast<double>(progress.BytesTotal);
  const double done = static_cast<double>(progress.BytesWritten);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double mb = 1048576.0;
  std::fprintf(stderr, "\r%3.0f%%  %.1f of %.1f MB  %.1f MB/s ", total > 0 ? done / total * 100 : 0,
               done / mb, total / mb, seconds > 0 ? done / mb / seconds : 0);
  // The drive's buffer, as the recording thread last read it (none for an image file).
  const uint32_t size = progress.DeviceBufferSize, free = progress.DeviceFreeBufferSize;
  if (size > 0 && free <= size)
    std::fprintf(stderr, " buffer %3.0f%% ", 100.0 * (size - free) / size);
  std::fflush(stderr);
}

}  // namespace

std::string RunRecording(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue,
                         const std::function<bool()>& Start) {
  bool finished = false;
  bool finalizing = false;
  bool closing = false;  // a session close follows the flush
  std::string error;
  Burner.OnWriteDone = [&](TObject*, const std::string& message) {
    finished = true;
    error = message;
  };
  Burner.OnFinalizingTrack = [&](TObject*) {
    finalizing = true;
    closing = Burner.SessionCloseFollows();
  };
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND | SA_RESTART;  // a second Ctrl+C ends the program at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const bool terminal = ::isatty(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  gRecording = &Burner;
  bool started = false;
  try {
    started = Start();
  } catch (const std::exception& e) {  // a source the layout could not open, for one
    error = e.what();
  }
  if (started) {
    if (gInterrupted) Burner.AbortWrite();  // pressed while the cache filled: not yet running
    bool finalizingShown = false;
    while (!Queue.RunUntil([&] { return finished; }, 200ms)) {
      if (finalizing && !finalizingShown) {
        if (terminal) ShowProgress(Burner, start);
        if (closing)
          std::fprintf(stderr, "%sclosing the session...\n", terminal ? "\n" : "");
        else if (terminal)
          std::fputc('\n', stderr);
        finalizingShown = true;
      } else if (terminal && !finalizing) {
        ShowProgress(Burner, start);
      }
    }
    if (terminal && !finalizingShown) {
      ShowProgress(Burner, start);
      std::fputc('\n', stderr);
    }
  }
  gRecording = nullptr;
  Burner.OnWriteDone = nullptr;
  Burner.OnFinalizingTrack = nullptr;
  return error;
}

bool RunErase(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue, bool Quick) {
  bool finished = false, withError = false;
  Burner.OnEraseDone = [&](TObject*, bool error) {
    finished = true;
    withError = error;
  };
  const bool terminal = ::isatty(STDERR_FILENO);
  const bool started = Burner.EraseDisc(Quick);
  if (started) {
    // The progress only rises while the erase runs and reads 0 once it has ended, which must
    // not replace the last value shown. Nothing is shown before the drive took the erase.
    int32_t progress = -1;
    while (!Queue.RunUntil([&] { return finished; }, 200ms)) {
      if (!terminal || (progress < 0 && Burner.Progress().Phase != TPhase::Erasing)) continue;
      progress = std::max(progress, Burner.EraseProgress());
      std::fprintf(stderr, "\r%3d%%  erasing ", progress);
    }
    // An erase that ended without an error has done all of its work.
    if (progress >= 0) std::fprintf(stderr, withError ? "\n" : "\r100%%  erasing \n");
  }
  Burner.OnEraseDone = nullptr;
  const TEraseOutcome outcome = started ? Burner.LastEraseOutcome() : TEraseOutcome::NotReady;
  switch (outcome) {
    case TEraseOutcome::Erased:
      return true;
    case TEraseOutcome::NotReady:
      std::fprintf(stderr, "orvenna-cli: the drive is not ready; the erase did not start\n");
      return false;
    case TEraseOutcome::Refused:
      std::fprintf(stderr, "orvenna-cli: the drive refused to erase this disc\n");
      return false;
    case TEraseOutcome::Failed:
      std::fprintf(stderr, "orvenna-cli: the erase failed; the disc may still hold data\n");
      return false;
  }
  return false;
}

}  // namespace cli
