// Long engine operations run from the terminal: the progress line and the wait for their end.
#pragma once

#include <functional>
#include <string>

class TZenloCDBurner;
namespace os {
class TMainThreadQueue;
}

namespace cli {

// Starts a recording with Start (BurnProject, BurnImageFile, CreateImageFile), then runs the
// engine's events from Queue (installed, outliving the burner) until OnWriteDone, with the
// progress line on a terminal. Ctrl+C asks the recording to stop, until the flush: from then on
// it says why the drive goes on. Returns the error text (an exception's text when Start throws);
// empty means success.
std::string RunRecording(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue,
                         const std::function<bool()>& Start);

// Erases the disc (quick or full) and waits for the end, showing the percentage. Prints the
// reason and returns false when the erase could not start or failed. An erase cannot be stopped:
// Ctrl+C says so and, when a recording follows (RecordingFollows), asks StopRequested() to skip it.
bool RunErase(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue, bool Quick,
              bool RecordingFollows);

// Verifies the recording just made with Start (VerifyProject, VerifyImageFile) and waits for
// OnVerifyDone, with a progress line on a terminal; Ctrl+C stops it. Prints "verified", or the
// difference, and returns whether the disc was verified.
bool RunVerify(TZenloCDBurner& Burner, os::TMainThreadQueue& Queue,
               const std::function<bool()>& Start);

// Whether Ctrl+C was pressed since the program started.
bool StopRequested();

}  // namespace cli
