// Drives that answer fewer commands than a writer (CD/DVD-ROM drives, older and virtual ones):
// the emulated writer's rom model and quirks, and the engine's fall-backs for each.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "emulated_burner.h"
#include "emulated_disc.h"

namespace {

namespace fs = std::filesystem;
using disc::Quote;
using disc::Shell;

// How a drive departs from the full writer.
struct Drive {
  const char* name;
  const char* model;
  std::vector<std::string> quirks;  // "refuse 52", "legacy-toc", ...
};

const Drive kDrives[] = {
    {"rom", "rom", {}},
    {"no READ TRACK INFORMATION", "writer", {"refuse 52"}},
    {"no track information, format capacities or disc information",
     "writer",
     {"refuse 52", "refuse 23", "refuse 51"}},
    {"format 0 for every READ TOC", "writer", {"legacy-toc"}},
    {"no default capabilities", "writer", {"no-default-caps"}},
    {"old IDE CD-ROM drive", "rom", {"refuse 52", "refuse 23", "legacy-toc", "no-default-caps"}},
};

class DriveModels : public disc::EmulatedDiscTest {
 protected:
  void Configure(const Drive& d) {
    ASSERT_EQ(vdrive_set_quirk(0, "clear", 0), 0);
    ASSERT_EQ(vdrive_set_model(0, d.model), 0);
    for (const std::string& q : d.quirks) {
      const size_t blank = q.find(' ');
      const std::string name = q.substr(0, blank);
      const unsigned opcode = blank == std::string::npos
                                  ? 0
                                  : static_cast<unsigned>(std::stoul(q.substr(blank), nullptr, 16));
      ASSERT_EQ(vdrive_set_quirk(0, name.c_str(), opcode), 0) << q;
    }
  }

  std::string Cli(const std::string& args) {
    return Shell("ORVENNA_VDRIVE_STATE=" + Quote(scratch / "vdrive") + " " +
                 std::string(ORVENNA_BINARY_DIR) + "/bin/orvenna-cli " + args + " 2>&1");
  }

  // What the user learns of the disc: its sizes (of a pressed one: a recordable disc's
  // capacity comes from other sources on each drive), its sessions' trees, every extracted byte.
  std::string Seen(int sessions, bool pressed) {
    std::string out;
    std::istringstream disc(Cli("disc"));
    for (std::string line; std::getline(disc, line);)
      if (line.rfind("sessions:", 0) == 0 || line.rfind("used:", 0) == 0 ||
          (pressed && (line.rfind("capacity:", 0) == 0 || line.rfind("free:", 0) == 0)))
        out += line + "\n";
    out += Cli("sessions");
    for (int s = 1; s <= sessions; ++s) {
      const fs::path dest = scratch.path() / ("x" + std::to_string(++extractions));
      Cli("extract " + std::to_string(s) + " " + Quote(dest));
      for (const auto& item : fs::recursive_directory_iterator(dest)) {
        out += fs::relative(item.path(), dest).string();
        out += item.is_regular_file() ? " " + disc::ReadAll(item.path()) + "\n" : "/\n";
      }
    }
    return out;
  }

  void ExpectSameOnEveryDrive(int sessions, bool pressed) {
    Configure({"writer", "writer", {}});
    const std::string writer = Seen(sessions, pressed);
    EXPECT_NE(writer.find("one.txt"), std::string::npos) << writer;
    for (const Drive& d : kDrives) {
      SCOPED_TRACE(d.name);
      Configure(d);
      EXPECT_EQ(Seen(sessions, pressed), writer);
    }
  }

  int extractions = 0;
};

TEST_F(DriveModels, PressedDiscReadsTheSameOnEveryDrive) {
  Source("one.txt", "one\n");
  Source("dir/two.bin", std::string(70000, 't'));
  Press(disc::MakeVolume(scratch / "src", scratch / "pressed.iso", "-J"));
  ExpectSameOnEveryDrive(1, true);
  // The counts are the disc's own: 244 blocks hold LBAs 0 to 243.
  Configure({"writer", "writer", {}});
  const std::string disc = Cli("disc");
  const uint32_t blocks = static_cast<uint32_t>(fs::file_size(scratch / "pressed.iso") / 2048);
  EXPECT_NE(disc.find("used:         " + std::to_string(blocks) + " blocks"), std::string::npos)
      << disc;
}

// The second session's volume is made by xorriso on top of the first one's.
TEST_F(DriveModels, TwoSessionCdReadsTheSameOnEveryDrive) {
  Insert("cd-r");
  Source("one.txt", "first\n");
  const std::string first = disc::MakeVolume(scratch / "src", scratch / "s1.iso", "-J");
  disc::WriteSession(first, 0);
  const std::string image = scratch / "disc.img";
  fs::copy_file(first, image);
  ASSERT_TRUE(burner.ReadTrackInformation(2));
  const uint32_t start = burner.TrackInformation.NextWritable;
  Source("second.txt", "second\n");
  const std::string second =
      disc::MakeVolume(scratch / "src", scratch / "s2.iso",
                       "-J -C 0," + std::to_string(start) + " -M " + Quote(image));
  disc::WriteSession(second, start, false);
  ExpectSameOnEveryDrive(2, false);
}

// A drive that writes nothing shows so: no write speed is made up, no write type is probed.
TEST_F(DriveModels, RomDriveShowsNoWritingAndIsNotProbed) {
  ASSERT_EQ(vdrive_set_model(0, "rom"), 0);
  const std::string drives = Cli("drives");
  const std::string first = drives.substr(0, drives.find("\n1: "));
  EXPECT_NE(first.find("write: -\n"), std::string::npos) << drives;
  EXPECT_NE(first.find("write types: -\n"), std::string::npos) << drives;
  EXPECT_NE(first.find("maximum write speed: 0 KB/s"), std::string::npos) << drives;

  burn::LoggingBurner logged;
  ASSERT_TRUE(logged.InitASPI(true, ""));
  logged.SetDeviceID(logged.Devices[0]);
  logged.GetUsedSpace();
  logged.GetDiscCapacity();
  EXPECT_TRUE(logged.Sent(0x55).empty());
  for (const burn::Command& c : logged.Sent(0x5A)) EXPECT_EQ(c.cdb[2] & 0x3F, 0x2A);

  // Default values refused: the current ones give the same capabilities.
  ASSERT_EQ(vdrive_set_model(0, "writer"), 0);
  const std::string full = Cli("drives");
  ASSERT_EQ(vdrive_set_quirk(0, "no-default-caps", 0), 0);
  const std::string current = Cli("drives");
  const auto lines = [](const std::string& text, const std::string& start) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.find(start) != std::string::npos) out += line + "\n";
    return out;
  };
  for (const char* row : {"read:", "write:", "write types:"})
    EXPECT_EQ(lines(current, row), lines(full, row)) << row;
}

// No medium ends a readiness wait at once; it would not come by itself.
TEST_F(DriveModels, NoMediumEndsTheReadinessWait) {
  ASSERT_EQ(vdrive_eject(0), 0);
  burn::LoggingBurner logged;
  ASSERT_TRUE(logged.InitASPI(true, ""));
  logged.SetDeviceID(logged.Devices[0]);
  logged.TestUnitReady(5000);
  logged.ClearLog();
  EXPECT_FALSE(logged.WaitUntilReady(240000, 5000));
  EXPECT_LE(logged.Sent().size(), 4u);
}

}  // namespace
