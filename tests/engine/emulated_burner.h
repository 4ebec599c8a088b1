// A burner on emulated drive 0 that logs the commands it sends and waits a hundredth of
// every pause, for the erase and recording tests; events run on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "emulated_disc.h"
#include "os/dispatcher.h"
#include "temp_dir.h"
#include "vdrive_control.h"
#include "zenloCDBC.h"

namespace burn {

struct Command {
  std::vector<uint8_t> cdb;
  uint8_t status;  // request status after the command
  uint8_t asc;
  uint8_t Opcode() const { return cdb[0]; }
  uint32_t Lba() const { return uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]; }
  uint16_t Blocks() const { return uint16_t(cdb[7] << 8 | cdb[8]); }
};

class LoggingBurner : public TZenloCDBurner {
 public:
  uint8_t ExecuteCommand(SRB_ExecSCSICmd& Srb, int32_t TimeoutMs) override {
    CountWatched();
    const uint8_t r = TZenloCDBurner::ExecuteCommand(Srb, TimeoutMs);
    const Command sent{std::vector<uint8_t>(Srb.CDBByte, Srb.CDBByte + Srb.SRB_CDBLen),
                       Srb.SRB_Status, SenseData[12]};
    {
      std::lock_guard lock(Mutex);
      Commands.push_back(sent);
    }
    if (AfterCommand) AfterCommand(sent);
    return r;
  }
  // Runs on the thread that sent the command, after it; set before the operation starts.
  std::function<void(const Command&)> AfterCommand;
  std::vector<Command> Sent() {
    std::lock_guard lock(Mutex);
    return Commands;
  }
  std::vector<Command> Sent(uint8_t opcode) {
    std::vector<Command> out;
    for (const Command& c : Sent())
      if (c.Opcode() == opcode) out.push_back(c);
    return out;
  }
  void ClearLog() {
    std::lock_guard lock(Mutex);
    Commands.clear();
    Sleeps.clear();
  }
  std::vector<uint32_t> SleepsMs() {
    std::lock_guard lock(Mutex);
    return Sleeps;
  }
  // Commands sent and pauses made on the thread named here (none by default).
  std::atomic<std::thread::id> Watched{};
  std::atomic<int> WatchedWaits{0};

 protected:
  void Sleep(uint32_t Ms) override {
    CountWatched();
    {
      std::lock_guard lock(Mutex);
      Sleeps.push_back(Ms);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(Ms * 10));
  }

 private:
  void CountWatched() {
    if (std::this_thread::get_id() == Watched.load()) ++WatchedWaits;
  }
  std::mutex Mutex;
  std::vector<Command> Commands;
  std::vector<uint32_t> Sleeps;
};

inline int ThreadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

class EmulatedBurnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::thread([] {}).join();  // ThreadSanitizer starts its helper with the first thread
    baselineThreads = ThreadCount();
    ASSERT_EQ(vdrive_set_time_scale(0, 0), 0);
    queue.Install();
    burner.OnDebugMessage = [this](TObject*, const std::string& text, uint8_t type) {
      std::lock_guard lock(messagesMutex);
      messages.push_back({text, type});
    };
    burner.OnWriteDone = [this](TObject* sender, const std::string& error) {
      EXPECT_EQ(sender, &burner);
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      writeDone.push_back(error);
    };
    burner.OnFinalizingTrack = [this](TObject*) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      ++finalizing;
    };
    burner.OnEraseDone = [this](TObject*, bool withError) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      eraseDone.push_back(withError);
    };
    ASSERT_TRUE(burner.InitASPI(true, ""));
    ASSERT_FALSE(burner.Devices.empty());
    burner.SetDeviceID(burner.Devices[0]);
    burner.PerformOPC = true;
  }

  void TearDown() override {
    // Every thread of the operation ends on its own once it has reported.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() > baselineThreads && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadCount(), baselineThreads);
  }

  void Insert(const char* kind) {
    ASSERT_EQ(vdrive_insert_blank(0, kind), 0);
    burner.TestUnitReady(5000);  // takes the unit attention of the new medium
  }

  // Files below src/ and the project of the same tree.
  std::string Source(const std::string& name, const std::string& bytes) {
    return scratch.Write("src/" + name, bytes);
  }
  void Project(const std::vector<std::string>& names) {
    burner.ClearProject(65535, 8191);
    for (const std::string& name : names) {
      std::string dir = "\\";
      const size_t slash = name.rfind('/');
      if (slash != std::string::npos) {
        dir += name.substr(0, slash);
        for (char& c : dir)
          if (c == '/') c = '\\';
        burner.ForceDirectory(dir);
        dir += "\\";
      }
      ASSERT_EQ(burner.AddFile(dir, scratch / ("src/" + name), false), 1) << name;
    }
  }

  // Lays the project out for the disc and records it; the error text of OnWriteDone.
  std::string Record(bool continueDisc = false) {
    burner.ImportSessionNumber = continueDisc ? -1 : 0;
    burner.LayoutImage(false, nullptr);
    return Run([this] { return burner.BurnProject(); });
  }
  // Starts an operation and waits for its OnWriteDone, which must come exactly once.
  std::string Run(const std::function<bool()>& start) {
    const size_t before = writeDone.size();
    if (start()) PollUntil([&] { return writeDone.size() > before; });
    EXPECT_EQ(writeDone.size(), before + 1) << "OnWriteDone exactly once";
    return writeDone.size() > before ? writeDone.back() : "(no OnWriteDone)";
  }
  // Runs the events posted to this thread until done holds (checked every few ms).
  bool PollUntil(const std::function<bool()>& done,
                 std::chrono::seconds timeout = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!queue.RunUntil(done, std::chrono::milliseconds(5)))
      if (std::chrono::steady_clock::now() > until) return false;
    return true;
  }

  bool Logged(const std::string& text) {
    std::lock_guard lock(messagesMutex);
    for (const auto& m : messages)
      if (m.first == text) return true;
    return false;
  }
  bool LoggedPrefix(const std::string& text) {
    std::lock_guard lock(messagesMutex);
    for (const auto& m : messages)
      if (m.first.rfind(text, 0) == 0) return true;
    return false;
  }

  // The disc as an image file (Session 0: the whole disc).
  std::string Export(int session = 0) {
    const std::string out = scratch / ("disc" + std::to_string(++exports) + ".iso");
    disc::Shell(std::string(ORVENNA_BINARY_DIR) + "/bin/orvenna-vdrive --state " +
                disc::Quote(scratch / "vdrive") + " export 0 " + disc::Quote(out) +
                (session ? " --session " + std::to_string(session) : ""));
    return out;
  }

  TempDir scratch;
  disc::TEmulatedState state{scratch / "vdrive"};
  os::TMainThreadQueue queue;
  LoggingBurner burner;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> writeDone;
  std::vector<bool> eraseDone;
  int finalizing = 0;
  std::mutex messagesMutex;
  std::vector<std::pair<std::string, uint8_t>> messages;
  int exports = 0;
  int baselineThreads = 0;
};

}  // namespace burn
