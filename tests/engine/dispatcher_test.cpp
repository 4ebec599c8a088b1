// Where engine events run: on the user-interface thread, at once when raised there, and never
// on a worker when no dispatcher is installed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "os/dispatcher.h"
#include "scripted_device.h"
#include "zenloConst.h"

namespace {

using namespace std::chrono_literals;

TEST(Dispatcher, RunsOnTheMainThreadAndAtOnceThere) {
  os::TMainThreadQueue queue;
  queue.Install();
  EXPECT_TRUE(os::OnMainThread());

  bool ran = false;
  EXPECT_TRUE(os::RunOnMainThread([&] { ran = true; }, {}));
  EXPECT_TRUE(ran) << "without the queue being pumped";

  std::thread::id where;
  std::jthread worker([&] {
    EXPECT_FALSE(os::OnMainThread());
    EXPECT_TRUE(os::RunOnMainThread([&] { where = std::this_thread::get_id(); }, {}));
  });
  EXPECT_TRUE(queue.RunUntil([&] { return where != std::thread::id(); }, 10s));
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(Dispatcher, NothingRunsWithoutOne) {
  ASSERT_FALSE(os::DispatcherInstalled());
  bool ran = false;
  std::jthread([&] { EXPECT_FALSE(os::RunOnMainThread([&] { ran = true; }, {})); }).join();
  EXPECT_FALSE(os::RunOnMainThread([&] { ran = true; }, {}));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(os::OnMainThread());
}

// An erase's end event with no dispatcher: a debug message and, in debug builds, an assertion,
// never the handler on the erase thread.
TEST(Dispatcher, WorkerEventWithoutOneIsReportedNotRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_FALSE(os::DispatcherInstalled());
  ScriptedDevice dev;
  dev.HaId = dev.TargetId = dev.Lun = 0;
  std::atomic<bool> reported{false}, called{false};
  dev.OnDebugMessage = [&](TObject*, const std::string& text, uint8_t) {
    if (text == zenloConst::kNoDispatcher) reported = true;
  };
  dev.OnEraseDone = [&](TObject*, bool) { called = true; };
  EXPECT_DEBUG_DEATH(
      {
        ASSERT_TRUE(dev.EraseDisc(true));
        while (dev.ThreadsRunning()) std::this_thread::sleep_for(1ms);
      },
      "no main-thread dispatcher");
#ifdef NDEBUG
  EXPECT_TRUE(reported);
#endif
  EXPECT_FALSE(called);
}

}  // namespace
