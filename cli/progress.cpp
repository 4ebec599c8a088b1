#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "os/dispatcher.h"
#include "zenloCDBC.h"
#include "zenloConst.h"

namespace cli {

namespace {

using namespace std::chrono_literals;

// What Ctrl+C does. While a recording's data is written it stops the recording (AbortWrite only
// stores a lock-free atomic flag, which is safe in a signal handler) and a second one ends the
// program at once. While the drive does what cannot be stopped (an erase, the flush and close
// of a session) it is a stop request for what would follow, and the waiting loop says why the
// drive goes on; the program is not ended then.
std::atomic<TZenloCDBurner*> gRecording{nullptr};
std::atomic<const char*> gUnstoppable{nullptr};  // why the drive cannot be stopped now
std::atomic<bool> gStopRequested{false};
std::atomic<bool> gUnheeded{false};  // pressed while unstoppable, not yet answered
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<TZenloCDBurner*>::is_always_lock_free &&
              std::atomic<const char*>::is_always_lock_free);

void OnInterrupt(int signal) {
  if (gUnstoppable.load()) {
    gStopRequested = true;
    gUnheeded = true;
    return;
  }
  if (gStopRequested.exchange(true)) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  if (TZenloCDBurner* burner = gRecording.load()) burner->AbortWrite();
}

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Answers a Ctrl+C pressed while the drive cannot be stopped, on a line of its own.
void AnswerUnheeded(bool terminal) {
  if (!gUnheeded.exchange(false)) return;
  if (const char* why = gUnstoppable.load())
    std::fprintf(stderr, "%s%s\n", terminal ? "\n" : "", why);
}

// Marks the time the drive cannot be stopped, with the reason Ctrl+C is told.
class TUnstoppable {
 public:
  explicit TUnstoppable(const char* Why) { gUnstoppable = Why; }
  ~TUnstoppable() { gUnstoppable = nullptr; }
  TUnstoppable(const TUnstoppable&) = delete;
  TUnstoppable& operator=(const TUnstoppable&) = delete;
};

constexpr char kClosing[] =
    "closing the session, this cannot be stopped; the disc is usable when it ends";
constexpr char kFinishing[] = "finishing the recording, this cannot be stopped";

// What the progress line adds while the engine retries a drive that cannot take a command;
// padded so that it also blanks what a longer text left.
const char* WaitText(TDriveWait wait) {
  switch (wait) {
    case TDriveWait::Busy:
      return " waiting: the drive is busy     ";
    case TDriveWait::NotReady:
      return " waiting: the drive is not ready";
    default:
      return "                                ";
  }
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
  std::fprintf(stderr, "%s", WaitText(progress.DriveWait));
  std::fflush(stderr);
}

// How the drive's buffer fared, once a recording to disc has written data: whether the disc was
// written without stalls.
void TellBufferHealth(const TZenloCDBurner::TProgress& p) {
  if (p.AverageWriteKBps <= 0) return;
  if (p.BufferLowestPercent < 0)
    std::fprintf(stderr, "drive buffer not read after the first second;");
  else
    std::fprintf(stderr, "drive buffer lowest %d%% after the first second, empty %d times;",
                 p.BufferLowestPercent, p.BufferEmptyTimes);
  std::fprintf(stderr, " average write speed %d KB/s\n", p.AverageWriteKBps);
}

}  // namespace

std::string RunRecording(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue,
                         const std::function<bool()>& Start) {
  bool finished = false;
  bool finalizing = false;
  bool closing = false;                     // a session close follows the flush
  std::optional<TUnstoppable> unstoppable;  // from the flush on
  std::string error;
  Burner.OnWriteDone = [&](TObject*, const std::string& message) {
    finished = true;
    error = message;
  };
  Burner.OnFinalizingTrack = [&](TObject*) {
    finalizing = true;
    closing = Burner.SessionCloseFollows();
    unstoppable.emplace(closing ? kClosing : kFinishing);
  };
  InstallInterruptHandler();

  const bool terminal = ::isatty(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  gRecording = &Burner;
  bool started = false;
  try {
    started = Start();
  } catch (const std::exception& e) {  // out of memory or threads: files fail through the event
    error = e.what();
  }
  if (started) {
    if (gStopRequested) Burner.AbortWrite();  // pressed while the cache filled: not yet running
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
      AnswerUnheeded(terminal && !finalizingShown);
    }
    if (terminal && !finalizingShown) {
      ShowProgress(Burner, start);
      std::fputc('\n', stderr);
    }
  }
  AnswerUnheeded(false);
  TellBufferHealth(Burner.Progress());
  gRecording = nullptr;
  Burner.OnWriteDone = nullptr;
  Burner.OnFinalizingTrack = nullptr;
  return error;
}

bool RunVerify(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue,
               const std::function<bool()>& Start) {
  bool finished = false;
  TVerifyResult result;
  Burner.OnVerifyDone = [&](TObject*, const TVerifyResult& r) {
    finished = true;
    result = r;
  };
  InstallInterruptHandler();
  const bool terminal = ::isatty(STDERR_FILENO);
  gRecording = &Burner;
  const bool started = !gStopRequested && Start();
  if (started) {
    const auto start = std::chrono::steady_clock::now();
    auto show = [&] {
      const TZenloCDBurner::TProgress p = Burner.Progress();
      const double mb = 1048576.0, done = static_cast<double>(p.VerifyBytesDone);
      const double total = static_cast<double>(p.VerifyBytesTotal);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::fprintf(stderr, "\rverifying %3.0f%%  %.1f of %.1f MB  %.1f MB/s ",
                   total > 0 ? done / total * 100 : 0, done / mb, total / mb,
                   seconds > 0 ? done / mb / seconds : 0);
      std::fflush(stderr);
    };
    while (!Queue.RunUntil([&] { return finished; }, 200ms))
      if (terminal) show();
    if (terminal) {
      show();
      std::fputc('\n', stderr);
    }
  } else {
    result = {TVerifyOutcome::Aborted, "", -1,
              gStopRequested ? zenloConst::kOperationAborted : "the verification did not start"};
  }
  gRecording = nullptr;
  Burner.OnVerifyDone = nullptr;
  if (result.Outcome == TVerifyOutcome::Verified) {
    std::fprintf(stderr, "verified\n");
    return true;
  }
  std::fprintf(stderr, "orvenna-cli: verify failed: %s\n", result.Message.c_str());
  return false;
}

bool StopRequested() {
  return gStopRequested;
}

bool RunErase(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue, bool Quick,
              bool RecordingFollows) {
  InstallInterruptHandler();
  const TUnstoppable unstoppable(
      RecordingFollows
          ? "erasing the disc, this cannot be stopped; the recording after it will not start"
          : "erasing the disc, this cannot be stopped; the disc is usable when it ends");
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
      AnswerUnheeded(terminal && progress >= 0);
      if (!terminal || (progress < 0 && Burner.Progress().Phase != TPhase::Erasing)) continue;
      progress = std::max(progress, Burner.EraseProgress());
      std::fprintf(stderr, "\r%3d%%  erasing %s", progress, WaitText(Burner.Progress().DriveWait));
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
    case TEraseOutcome::Lost:
      std::fprintf(stderr,
                   "orvenna-cli: the erase failed: the tray was opened before the drive was "
                   "done; the disc may still hold data\n");
      return false;
  }
  return false;
}

}  // namespace cli
