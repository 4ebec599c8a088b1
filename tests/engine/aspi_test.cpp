/*
 * Checks which ASPI library gets loaded, what callers see when none does, and how commands and
 * drive letters pass through a loaded one. The cases hand InitASPI a stub, an incomplete stub, an
 * empty path or a missing file, then read the layer's name and state. That state belongs to
 * zenloASPI, not to the device, so both report on the same library. HaId, TargetId and Lun are set
 * before a device is addressed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "layer_fixture.h"
#include "temp_dir.h"
#include "zenloDrvLib.h"

namespace {

namespace fs = std::filesystem;

using Aspi = LayerTest;

// The identifier may fill all 16 bytes without a terminator, so the length is bounded.
std::string Identifier(const TSCSIDevice& dev) {
  return std::string(reinterpret_cast<const char*>(dev.HAInfo.HA_Identifier),
                     strnlen(reinterpret_cast<const char*>(dev.HAInfo.HA_Identifier), 16));
}

TEST_F(Aspi, GivenLibraryPathComesFirst) {
  TSCSIDevice dev;
  ASSERT_TRUE(dev.InitASPI(true, kStubPath));
  EXPECT_TRUE(dev.ASPIInitialized());
  EXPECT_EQ(zenloASPI::LayerName(), "WNASPI32.DLL");
  EXPECT_FALSE(zenloASPI::BuiltInLayerActive());
  EXPECT_EQ(dev.HostAdapterCount, 1);
  EXPECT_EQ(Identifier(dev), "STUB");
}

TEST_F(Aspi, IncompleteLibraryLeavesNoLayer) {
  TSCSIDevice dev;
  EXPECT_FALSE(dev.InitASPI(true, kIncompleteStubPath));
  EXPECT_FALSE(dev.ASPIInitialized());
  EXPECT_EQ(zenloASPI::LayerName(), "");
  try {
    // Where InitASPI returns false, the direct call throws for the same library. The message is
    // compared whole, its line number included.
    zenloASPI::LoadASPILayer(true, kIncompleteStubPath);
    ADD_FAILURE() << "no assertion failure";
  } catch (const zenloASPI::EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Assertion failure (zenloASPI, line 478)");
  }
  EXPECT_FALSE(zenloASPI::ASPIInitialized());
  dev.HaId = dev.TargetId = dev.Lun = 0;
  SRB_ExecSCSICmd srb{};
  EXPECT_EQ(dev.ExecuteCommand(srb, 0), SS_ILLEGAL_MODE);
}

// A library planted in the folder the user stands in must never be loaded.
TEST_F(Aspi, WorkingFolderIsNeverSearched) {
  TempDir dir;
  const std::string planted = dir / zenloASPI::kLibraryFileName;
  fs::copy_file(kStubPath, planted);
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  TSCSIDevice dev;
  dev.InitASPI(true, "");
  // Restored before the checks, so that the process is out of the temporary folder when TempDir
  // goes.
  fs::current_path(old);
  // RTLD_NOLOAD loads nothing and returns a handle only for a library already in the process, so
  // non-null would mean the planted copy was loaded.
  void* lib = dlopen(planted.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(lib, nullptr);
  if (lib) dlclose(lib);
}

// The emulated writer's library next to the program, found after a path that does not load.
TEST_F(Aspi, ProgramFolderLibraryServesWithoutDrives) {
  const std::string real = ORVENNA_BINARY_DIR "/bin/libwnaspi32.so";
  if (!fs::exists(real)) GTEST_SKIP() << "no " << real;
  TempDir state;
  setenv("ORVENNA_VDRIVE_STATE", state.path().c_str(), 1);
  TSCSIDevice dev;
  ASSERT_TRUE(dev.InitASPI(true, (state / "missing.so")));
  EXPECT_EQ(zenloASPI::LayerName(), "WNASPI32.DLL");
  EXPECT_GT(dev.HostAdapterCount, 0);
  auto timeScale = LoadedFunction<int (*)(int, double)>(real, "vdrive_set_time_scale");
  ASSERT_NE(timeScale, nullptr);
  ASSERT_EQ(timeScale(0, 0), 0);

  dev.HaId = dev.TargetId = dev.Lun = 0;
  uint8_t inquiry[36] = {};
  SRB_ExecSCSICmd srb{};
  srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_IN;
  srb.SRB_BufPointer = inquiry;
  srb.SRB_BufLen = sizeof inquiry;
  srb.SRB_CDBLen = 6;
  // INQUIRY, a six-byte command whose byte 4 is the allocation length, here the 36 bytes of the
  // buffer.
  srb.CDBByte[0] = 0x12;
  srb.CDBByte[4] = sizeof inquiry;
  EXPECT_EQ(dev.ExecuteCommand(srb, 10000), SS_COMP);
  EXPECT_EQ(srb.SRB_Status, SS_COMP) << dev.ErrorMessage;
  // The low five bits hold the peripheral device type; 5 is a CD/DVD drive.
  EXPECT_EQ(inquiry[0] & 0x1F, 5);
  unsetenv("ORVENNA_VDRIVE_STATE");
}

TEST_F(Aspi, UnloadForgetsTheLibrary) {
  ASSERT_TRUE(zenloASPI::LoadASPILayer(false, kStubPath));
  EXPECT_TRUE(zenloASPI::UnloadASPILibrary());
  EXPECT_FALSE(zenloASPI::ASPIInitialized());
  EXPECT_EQ(zenloASPI::LayerName(), "");
  // Nothing is left to unload, so the second call returns false.
  EXPECT_FALSE(zenloASPI::UnloadASPILibrary());
  EXPECT_EQ(zenloASPI::GetASPI32SupportInfo(), 0xE800u);
}

TEST_F(Aspi, LibraryNamesTheDriveLetter) {
  TSCSIDevice dev;
  ASSERT_TRUE(dev.InitASPI(true, kStubPath));
  dev.HaId = dev.TargetId = dev.Lun = 0;
  struct Case {
    uint8_t int13;
    char letter;
  };
  // Drive numbers count from 'A', so 2 is 'C' and 3 is 'D'; 0x80 has no letter and gives NUL.
  for (Case c : {Case{2, 'C'}, Case{3, 'D'}, Case{0x80, '\0'}}) {
    ConfigureStub({.Int13HDriveInfo = c.int13});
    EXPECT_EQ(dev.GetDriveLetter(), c.letter) << int(c.int13);
  }
}

}  // namespace
