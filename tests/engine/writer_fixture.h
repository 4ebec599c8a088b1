// The emulated writer behind the engine: libwnaspi32.so from the build loaded as the ASPI
// library, in a scratch state folder, at time scale 0. Its control API is taken from the
// loaded library, so tests and engine share one drive core.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "vdrive_control.h"
#include "zenloASPI.h"
#include "zenloCDBC.h"

// The first 18 sectors of a volume of Sectors blocks: its primary descriptor gives that size.
inline std::string IsoVolume(uint32_t sectors, const std::string& volumeId) {
  std::string image(18 * 2048, '\0');
  char* pvd = image.data() + 16 * 2048;
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  std::memset(pvd + 8, ' ', 32 + 32);
  std::memcpy(pvd + 40, volumeId.data(), volumeId.size());
  for (int i = 0; i < 4; ++i) {
    pvd[80 + i] = static_cast<char>(sectors >> (8 * i));
    pvd[87 - i] = static_cast<char>(sectors >> (8 * i));
  }
  char* end = image.data() + 17 * 2048;
  end[0] = static_cast<char>(0xFF);
  std::memcpy(end + 1, "CD001", 5);
  end[6] = 1;
  return image;
}

// At time scale 0 the drive is instant, so the engine's waits need not sleep either.
class InstantBurner : public TZenloCDBurner {
 protected:
  void Sleep(uint32_t) override {}
};

class WriterTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ORVENNA_VDRIVE_STATE", state.path().c_str(), 1);
    ASSERT_TRUE(burner.InitASPI(false, ORVENNA_BINARY_DIR "/bin/libwnaspi32.so"));
    ASSERT_EQ(zenloASPI::LayerName(), "WNASPI32.DLL");
    for (int d = 0; d < Control<decltype(&vdrive_drive_count)>("vdrive_drive_count")(); ++d)
      Control<decltype(&vdrive_set_time_scale)>("vdrive_set_time_scale")(d, 0);
  }
  void TearDown() override {
    CurrentMediaType = 0;
    zenloASPI::CloseASPILayer();
    ::unsetenv("ORVENNA_VDRIVE_STATE");
  }

  template <typename Fn>
  static Fn Control(const char* name) {
    void* lib = ::dlopen(ORVENNA_BINARY_DIR "/bin/libwnaspi32.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(lib, nullptr);
    Fn fn = lib ? reinterpret_cast<Fn>(::dlsym(lib, name)) : nullptr;
    if (lib) ::dlclose(lib);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  // Selects emulated drive n with a fresh medium of a kind ("" leaves the tray empty) and
  // takes the unit attention of the change.
  void Load(int n, const std::string& kind) {
    if (kind.empty())
      ASSERT_EQ(Control<decltype(&vdrive_eject)>("vdrive_eject")(n), 0);
    else
      ASSERT_EQ(Control<decltype(&vdrive_insert_blank)>("vdrive_insert_blank")(n, kind.c_str()), 0)
          << kind;
    ASSERT_GT(burner.Devices.size(), size_t(n));
    burner.SetDeviceID(burner.Devices[n]);
    ASSERT_FALSE(burner.DeviceID.empty());
    burner.TestUnitReady(5000);
  }

  void LoadPressed(int n, const std::string& image) {
    ASSERT_EQ(Control<decltype(&vdrive_insert_pressed)>("vdrive_insert_pressed")(n, image.c_str()),
              0);
    burner.SetDeviceID(burner.Devices[n]);
    burner.TestUnitReady(5000);
  }

  // Writes Blocks blocks at the next writable address of the invisible track, 27 at a time.
  bool WriteTrack(uint32_t start, uint32_t blocks, uint8_t fill = 0x5A) {
    std::vector<uint8_t> data(27 * 2048, fill);
    for (uint32_t done = 0; done < blocks;) {
      const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(27, blocks - done));
      if (!burner.Write10(start + done, n, 0x50, n * 2048u, data.data())) return false;
      if (burner.SenseData[12] != 0) return false;
      done += n;
    }
    return burner.SynchronizeCache(60000, false);
  }

  // One TAO session of Blocks blocks on a CD; Finalize closes the disc.
  void RecordCdSession(uint16_t media, uint32_t blocks, bool finalize) {
    burner.FinalizeDisc = finalize;
    ASSERT_TRUE(burner.SetWriteParameters(false, false, media)) << burner.ErrorMessage;
    ASSERT_TRUE(burner.ReadTrackInformation(0xFF)) << burner.ErrorMessage;
    ASSERT_TRUE(WriteTrack(burner.TrackInformation.NextWritable, blocks)) << burner.ErrorMessage;
    ASSERT_TRUE(burner.CloseTrackOrSession(true, false, false)) << burner.ErrorMessage;
    ASSERT_TRUE(burner.CloseTrackOrSession(false, false, false)) << burner.ErrorMessage;
    burner.FinalizeDisc = false;
  }

  TempDir state;
  InstantBurner burner;
};
