// What a front end on one user-interface thread relies on: start calls that leave every wait to
// the operation's thread, one end event on that thread, the progress phases in order, one
// operation at a time, and handlers that may be cleared at any moment.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "emulated_burner.h"
#include "zenloConst.h"

namespace {

using burn::Command;
using namespace std::chrono_literals;

// Holds the operation's thread at its first command until the test opens it.
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(mutex);
    reached = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool Reached() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [this] { return reached; });
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false, open = false;
};

class Contract : public burn::EmulatedBurnerTest {
 protected:
  void OneFile(size_t bytes = 100000) {
    Source("f.bin", burn::RandomBytes(bytes, 7));
    Project({"f.bin"});
  }
  // The phase at every command the operations send, each change once.
  void TrackPhases() {
    burner.AfterCommand = [this](const Command&) {
      const TPhase phase = burner.Progress().Phase;
      std::lock_guard lock(phasesMutex);
      if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    };
  }
  std::vector<TPhase> Phases() {
    std::lock_guard lock(phasesMutex);
    return phases;
  }
  bool WaitErased() {
    const size_t before = eraseDone.size();
    return PollUntil([&] { return eraseDone.size() > before; }, 60s);
  }
  void ThreadsEnd() {
    EXPECT_TRUE(PollUntil([&] { return !burner.ThreadsRunning(); }, 10s));
  }

  std::mutex phasesMutex;
  std::vector<TPhase> phases;
};

// Every start returns before its first command: the drive's waits, the format, the layout and
// the priming all run on the operation's thread, and the end comes once on this thread.
TEST_F(Contract, StartCallsLeaveEveryWaitToTheOperationsThread) {
  const std::string image = Source("image.iso", burn::RandomBytes(400 * 2048, 5));
  struct Case {
    const char* name;
    const char* kind;
    std::function<bool()> start;
    bool erase;
  };
  const Case cases[] = {
      {"erase", "cd-rw", [&] { return burner.EraseDisc(true); }, true},
      {"formatted DVD-RW", "dvd-rw-seq", [&] { return burner.BurnProject(); }, false},
      {"project on CD-R", "cd-r", [&] { return burner.BurnProject(); }, false},
      {"image on CD-R", "cd-r", [&] { return burner.BurnImageFile(image); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Insert(c.kind);
    ASSERT_EQ(vdrive_set_time_scale(0, 0.01), 0);
    Source("f.bin", burn::RandomBytes(6 * 1048576, 3));
    Project({"f.bin"});
    burner.SetCacheSize(4 * 1048576);
    burner.LayoutImage(false, nullptr);
    Gate gate;
    burner.AfterCommand = [&](const Command&) {
      if (std::this_thread::get_id() != mainThread) gate.Pass();
    };
    const size_t writes = writeDone.size(), erases = eraseDone.size();
    const std::shared_ptr<TCacheThread> lastCache = burner.CurrentCache();
    burner.WatchedWaits = 0;
    burner.Watched = mainThread;
    ASSERT_TRUE(c.start());
    burner.Watched = std::thread::id();
    EXPECT_EQ(burner.WatchedWaits, 0);
    EXPECT_TRUE(burner.ThreadsRunning());
    ASSERT_TRUE(gate.Reached());
    EXPECT_EQ(burner.Progress().Phase, TPhase::Preparing);
    EXPECT_EQ(burner.CurrentCache(), lastCache) << "primed before the first command";
    gate.Open();
    if (c.erase) {
      ASSERT_TRUE(WaitErased());
      EXPECT_EQ(eraseDone.back(), false);
    } else {
      EXPECT_TRUE(PollUntil([&] { return writeDone.size() > writes; }));
      EXPECT_EQ(writeDone.back(), "");
    }
    EXPECT_EQ(writeDone.size() + eraseDone.size(), writes + erases + 1) << "one end event";
    EXPECT_EQ(burner.Progress().Phase, TPhase::Done);
    ThreadsEnd();
    burner.AfterCommand = nullptr;
    ASSERT_EQ(vdrive_set_time_scale(0, 0), 0);
  }
}

// A failure found before anything is written still ends through the one event, with the same
// text; a false result means it has already come.
TEST_F(Contract, EarlyFailuresEndThroughOneEventOnTheMainThread) {
  const std::string missing = scratch / "src/missing.iso";
  const std::string image = Source("image.iso", burn::RandomBytes(400 * 2048, 5));
  struct Case {
    const char* name;
    const char* kind;  // "" leaves the tray empty
    bool testWrite;
    std::function<bool()> start;
    bool started;
    std::string error;
  };
  const Case cases[] = {
      {"test write on DVD+R", "dvd+r", true, [&] { return burner.BurnProject(); }, true,
       "TEST/DUMMY WRITE NOT POSSIBLE ON DVD+R"},
      {"image test write on DVD-RAM", "dvd-ram", true, [&] { return burner.BurnImageFile(image); },
       true, "TEST/DUMMY WRITE NOT POSSIBLE ON DVD-RAM"},
      {"missing image", "cd-r", false, [&] { return burner.BurnImageFile(missing); }, false,
       FormatMessage(zenloConst::kCantOpenFile, missing.c_str())},
  };
  OneFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Insert(c.kind);
    burner.TestWrite = c.testWrite;
    burner.LayoutImage(false, nullptr);
    burner.ClearLog();
    const size_t before = writeDone.size();
    const bool started = c.start();
    EXPECT_EQ(started, c.started);
    if (!started) {
      EXPECT_EQ(writeDone.size(), before + 1) << "raised before the start returned";
    }
    EXPECT_TRUE(PollUntil([&] { return writeDone.size() > before; }));
    EXPECT_EQ(writeDone.size(), before + 1);
    EXPECT_EQ(writeDone.back(), c.error);
    EXPECT_TRUE(burner.Sent(0x2A).empty());
    ThreadsEnd();
  }
  burner.TestWrite = false;

  // An erase with no disc: the drive never gets ready, and the event says so.
  ASSERT_EQ(vdrive_eject(0), 0);
  ASSERT_TRUE(burner.EraseDisc(true));
  ASSERT_TRUE(WaitErased());
  EXPECT_EQ(eraseDone, std::vector<bool>{true});
  EXPECT_EQ(burner.LastEraseOutcome(), TEraseOutcome::NotReady);
  EXPECT_TRUE(burner.Sent(0xA1).empty());
  EXPECT_EQ(finalizing, 0);
}

// The event routine looks at the handler when it runs: one cleared in between is not called.
TEST_F(Contract, HandlerClearedWhileItsEventIsInFlightIsNotCalled) {
  OneFile();
  Insert("cd-rw");
  struct Case {
    const char* name;
    std::function<bool()> start;
    std::function<void()> clear;
  };
  const std::string out = scratch / "out.iso";
  const Case cases[] = {
      {"image file", [&] { return burner.CreateImageFile(out); },
       [&] { burner.OnWriteDone = nullptr; }},
      {"erase", [&] { return burner.EraseDisc(true); }, [&] { burner.OnEraseDone = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.start());
    // The end event is posted once the phase reads Done; this thread has not run it yet.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (burner.Progress().Phase != TPhase::Done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    c.clear();
    ThreadsEnd();
  }
  EXPECT_TRUE(writeDone.empty());
  EXPECT_TRUE(eraseDone.empty());
}

// The snapshot's phase at every command, for a new disc erased first, a DVD-RW formatted before
// its recording (its format wait seen at a hundredth of real time) and a recorded image.
TEST_F(Contract, PhasesComeInOrder) {
  using P = TPhase;
  const std::string image = Source("image.iso", burn::RandomBytes(400 * 2048, 5));
  struct Case {
    const char* name;
    const char* kind;
    double timeScale;
    bool eraseFirst;
    bool imageFile;
    std::vector<TPhase> phases;
  };
  const Case cases[] = {
      {"new disc, erase first",
       "cd-rw",
       0,
       true,
       false,
       {P::Preparing, P::Erasing, P::Preparing, P::Writing, P::Flushing, P::Closing}},
      {"DVD-RW that needs formatting",
       "dvd-rw-seq",
       0.01,
       false,
       false,
       {P::Preparing, P::Formatting, P::Preparing, P::Writing, P::Flushing, P::Closing}},
      {"image", "cd-r", 0, false, true, {P::Preparing, P::Writing, P::Flushing, P::Closing}},
  };
  OneFile();
  bool completeAtFinalizing = false;
  burner.OnFinalizingTrack = [&](TObject*) {
    ++finalizing;
    completeAtFinalizing = burner.Progress().DataComplete;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Insert(c.kind);
    ASSERT_EQ(vdrive_set_time_scale(0, c.timeScale), 0);
    burner.LayoutImage(false, nullptr);
    {
      std::lock_guard lock(phasesMutex);
      phases.clear();
    }
    TrackPhases();
    if (c.eraseFirst) {
      ASSERT_TRUE(burner.EraseDisc(true));
      ASSERT_TRUE(WaitErased());
    }
    completeAtFinalizing = false;
    EXPECT_EQ(Run([&] { return c.imageFile ? burner.BurnImageFile(image) : burner.BurnProject(); }),
              "");
    burner.AfterCommand = nullptr;
    EXPECT_EQ(Phases(), c.phases);
    const TZenloCDBurner::TProgress end = burner.Progress();
    EXPECT_EQ(end.Phase, P::Done);
    EXPECT_TRUE(end.DataComplete);
    EXPECT_TRUE(completeAtFinalizing);
    EXPECT_EQ(end.BytesWritten, end.BytesTotal);
    EXPECT_EQ(end.BytesTotal, burner.GetImageSize() * 2048);
    ThreadsEnd();
  }
  ASSERT_EQ(vdrive_set_time_scale(0, 0), 0);
}

// The finalizing event of a recording stopped while writing knows that the data is incomplete.
TEST_F(Contract, FinalizingEventTellsAStoppedRecordingFromACompleteOne) {
  Insert("cd-r");
  OneFile(4 * 1048576);
  std::vector<bool> complete;
  burner.OnFinalizingTrack = [&](TObject*) { complete.push_back(burner.Progress().DataComplete); };
  burner.AfterCommand = [&](const Command& c) {
    if (c.Opcode() == 0x2A) burner.AbortWrite();
  };
  EXPECT_EQ(Record(), zenloConst::kOperationAborted);
  burner.AfterCommand = nullptr;
  EXPECT_EQ(complete, std::vector<bool>{false});
  EXPECT_FALSE(burner.Progress().DataComplete);
  ThreadsEnd();
}

// While one operation runs, another start is refused at once with a debug message and no event.
TEST_F(Contract, OneOperationAtATime) {
  Insert("cd-rw");
  OneFile();
  burner.LayoutImage(false, nullptr);
  Gate gate;
  burner.AfterCommand = [&](const Command&) {
    if (std::this_thread::get_id() != mainThread) gate.Pass();
  };
  ASSERT_TRUE(burner.EraseDisc(true));
  ASSERT_TRUE(gate.Reached());
  EXPECT_FALSE(burner.BurnProject());
  EXPECT_FALSE(burner.BurnImageFile(scratch / "src/f.bin"));
  EXPECT_FALSE(burner.CreateImageFile(scratch / "out.iso"));
  EXPECT_FALSE(burner.EraseDisc(true));
  EXPECT_TRUE(Logged(zenloConst::kOperationRunning));
  gate.Open();
  ASSERT_TRUE(WaitErased());
  burner.AfterCommand = nullptr;
  EXPECT_EQ(eraseDone, std::vector<bool>{false});
  EXPECT_TRUE(writeDone.empty());
  EXPECT_EQ(Run([&] { return burner.BurnProject(); }), "");
  ThreadsEnd();
}

// While an operation owns the drive, commands from any other thread are refused at once,
// without waiting for the operation's command and without touching its results.
TEST_F(Contract, CommandsOfOtherThreadsAreRefusedWhileAnOperationOwnsTheDrive) {
  Insert("cd-rw");
  Gate gate;
  burner.AfterCommand = [&](const Command&) {
    if (std::this_thread::get_id() != mainThread) gate.Pass();
  };
  ASSERT_TRUE(burner.EraseDisc(true));
  ASSERT_TRUE(gate.Reached());  // the erase thread is inside its first command now
  const size_t sent = burner.Sent().size();
  auto query = [&] {
    EXPECT_FALSE(burner.TestUnitReady(5000));
    EXPECT_EQ(burner.GetMediaType(), 0);
    EXPECT_EQ(burner.GetDiscCapacity(), 0u);
  };
  query();
  std::thread(query).join();
  EXPECT_EQ(burner.Sent().size(), sent) << "nothing reached the drive";
  EXPECT_TRUE(Logged(zenloConst::kDriveInUse));
  gate.Open();
  ASSERT_TRUE(WaitErased());
  burner.AfterCommand = nullptr;
  EXPECT_EQ(eraseDone, std::vector<bool>{false});
  EXPECT_TRUE(burner.TestUnitReady(5000)) << "the drive is free again after the event";
  ThreadsEnd();
}

// With no operation running, two threads asking the drive take turns, one command at a time.
TEST_F(Contract, CommandsOfTwoThreadsTakeTurns) {
  Insert("cd-r");
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  burner.AfterCommand = [&](const Command&) {
    if (++inside > 1) overlapped = true;
    std::this_thread::sleep_for(50us);
    --inside;
  };
  auto ask = [&] {
    for (int i = 0; i < 200; ++i) {
      EXPECT_EQ(burner.GetMediaType(), mtCdR);
      EXPECT_GT(burner.GetDiscCapacity(), 0u);
    }
  };
  std::thread other(ask);
  ask();
  other.join();
  burner.AfterCommand = nullptr;
  EXPECT_FALSE(overlapped);
}

}  // namespace
