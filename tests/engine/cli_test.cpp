/*
 * Runs the command-line program as a child process against emulated drives and checks its exit
 * status and printed lines. The fixture loads media into the drives, and the child finds them
 * through the inherited environment. Standard error is merged into the captured text, so a failed
 * check also prints the program's messages.
 */
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "writer_fixture.h"

namespace {

// The status is -1 when the program could not be started or did not exit normally, for example
// when a signal ended it.
struct Result {
  int status;
  std::string out;
};

// Runs orvenna-cli in the test's state folder (the environment is inherited).
Result Cli(const std::string& args) {
  const std::string command = ORVENNA_BINARY_DIR "/bin/orvenna-cli " + args + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char chunk[4096];
  // Reads to the end of the output before pclose, so the child cannot block on a full pipe.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

using CliCommands = WriterTest;

TEST_F(CliCommands, DrivesListsEveryDriveWithWhatItCanDo) {
  const Result r = Cli("drives");
  ASSERT_EQ(r.status, 0) << r.out;
  for (size_t i = 0; i < burner.Devices.size(); ++i)
    EXPECT_NE(r.out.find(std::to_string(i) + ": " + FormatDriveName(burner.Devices[i]) + "\n"),
              std::string::npos)
        << r.out;
  EXPECT_NE(r.out.find("   write: CD-R CD-RW Test DVD-R DVD+R DVD-RW DVD+RW DVD-RAM\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("   write types: TAO SAO RAW\n"), std::string::npos);
  EXPECT_NE(r.out.find("   maximum read speed: "), std::string::npos);
  EXPECT_EQ(Cli("drives extra").status, 2);
}

TEST_F(CliCommands, DiscShowsMediumSpaceAndVolumeTexts) {
  const std::string image = state.Write("pressed.iso", IsoVolume(300, "HOLIDAY"));
  std::filesystem::resize_file(image, 300 * 2048);
  LoadPressed(1, image);
  const Result r = Cli("disc --drive 1");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* line : {"media:        CD-ROM\n", "status:       closed\n", "sessions:     1\n",
                           "free:         0 blocks (0 MB)\n", "volume:       HOLIDAY\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;

  // Without --drive the command looks at drive 0.
  Load(0, "dvd+r");
  const Result blank = Cli("disc");
  ASSERT_EQ(blank.status, 0) << blank.out;
  // 2295104 blocks of 2048 bytes are 4482.625 MB, printed as 4483.
  for (const char* line :
       {"media:        DVD+R\n", "status:       empty\n", "sessions:     0\n",
        "capacity:     2295104 blocks (4483 MB)\n", "used:         0 blocks (0 MB)\n",
        "volume:       no ISO 9660 primary descriptor\n"})
    EXPECT_NE(blank.out.find(line), std::string::npos) << line << blank.out;
}

// Status 1 means a well-formed command that could not be carried out, such as one for drive 7;
// status 2 means arguments that cannot be understood, such as a drive that is not a number.
TEST_F(CliCommands, DiscRefusesBadInput) {
  Load(0, "");
  EXPECT_EQ(Cli("disc").status, 1);
  EXPECT_EQ(Cli("disc --drive 7").status, 1);
  EXPECT_EQ(Cli("disc --drive one").status, 2);
  EXPECT_EQ(Cli("disc --drive").status, 2);
}

}  // namespace
