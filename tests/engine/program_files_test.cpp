/*
 * Checks where the program looks for its own files. ProgramFileCandidates only builds the possible
 * paths, and FindProgramFile returns the first one that exists as a file, so the test creates and
 * removes both under a temporary prefix to see which is chosen.
 */
#include "os/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using os::ProgramFileKind;

TEST(ProgramFiles, ProgramFolderIsTheRunningBinarys) {
  EXPECT_EQ(os::ProgramFolder(), fs::canonical(ORVENNA_BINARY_DIR "/bin").string());
}

// Beside the program (the build tree) first, then the installed folder under the same prefix.
TEST(ProgramFiles, BesideTheProgramThenTheInstalledLayout) {
  TempDir prefix;
  const std::string bin = prefix / "bin";
  fs::create_directories(bin);
  // Indexed by the kind's numeric value, so the two kinds must be 0 and 1.
  std::string installedFolders[2];
  for (ProgramFileKind kind : {ProgramFileKind::PrivateLibrary, ProgramFileKind::Data}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const auto places = os::ProgramFileCandidates(bin, kind, "part");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], bin + "/part");
    const fs::path installed = places[1];
    EXPECT_EQ(installed, installed.lexically_normal());
    EXPECT_EQ(installed.string().rfind(prefix.path().string() + "/", 0), 0u) << installed;
    EXPECT_NE(installed.parent_path(), fs::path(bin));
    installedFolders[static_cast<int>(kind)] = installed.parent_path().string();

    EXPECT_EQ(os::FindProgramFile(bin, kind, "part"), "");
    fs::create_directories(installed);  // a folder of that name is not the file
    EXPECT_EQ(os::FindProgramFile(bin, kind, "part"), "");
    // The folder has to go before a file can take its name.
    fs::remove(installed);
    prefix.Write(fs::relative(installed, prefix.path()).string(), "x");
    EXPECT_EQ(os::FindProgramFile(bin, kind, "part"), installed.string());
    prefix.Write("bin/part", "x");
    EXPECT_EQ(os::FindProgramFile(bin, kind, "part"), places[0]);
    // Clears the shared place beside the program, or the next kind would find this file at once.
    fs::remove(places[0]);
  }
  EXPECT_NE(installedFolders[0], installedFolders[1]);
  EXPECT_TRUE(os::ProgramFileCandidates("", ProgramFileKind::Data, "part").empty());
}

}  // namespace
