/*
 * Takes a subcommand from its --drive number to a selected drive and tells the user on stderr why
 * when that fails. The burner carries the selection from call to call, so SelectDriveAt, or
 * SelectDriveToWrite which goes through it, has to succeed before the functions that ask about the
 * disc.
 */
#include "drive.h"

#include <cstdio>
#include <string>

#include "cmdline.h"
#include "drive_access.h"
#include "zenloCDBC.h"

namespace cli {

void AddDriveOption(CLI::App& sub, size_t& index) {
  cmdline::AddWhole(sub, "--drive", index, 0, 255, "--drive needs a drive number from 0 to 255",
                    "the drive, numbered as \"drives\" lists them (default 0)");
}

bool SelectDriveAt(TZenloCDBurner& burner, size_t index) {
  if (!OpenDrives(burner)) return false;
  // Also covers an empty list, where even the default index 0 is out of range.
  if (index >= burner.Devices.size()) {
    std::fprintf(stderr, "orvenna-cli: there is no drive %zu (%zu found)\n", index,
                 burner.Devices.size());
    return false;
  }
  if (!burner.SelectWhenNotBusy(burner.Devices[index])) {
    std::fprintf(stderr, "orvenna-cli: drive %zu stays busy\n", index);
    return false;
  }
  burner.UnderrunProtection = burner.HasCapability(BufferUnderrunFree);
  return true;
}

bool SelectDriveToWrite(TZenloCDBurner& burner, size_t index) {
  if (!SelectDriveAt(burner, index)) return false;
  // A layer without reservations has nothing to claim; the recording goes on unclaimed.
  if (burner.ReserveUnit() || !burner.ReservationConflict) return true;
  std::fprintf(stderr, "orvenna-cli: drive %zu is in use by another program\n", index);
  return false;
}

bool WaitForDisc(TZenloCDBurner& burner) {
  if (burner.TestUnitReady(5000)) return true;
  std::fprintf(stderr, "orvenna-cli: the disc is not ready: %s\n", burner.ErrorMessage.c_str());
  return false;
}

void TellWhenStillWorking(TZenloCDBurner& burner) {
  // Byte 12 of the sense data is the additional sense code; 0x04 means the unit is not ready.
  // Other causes, such as a missing disc, have other codes and print nothing here.
  if (burner.TestUnitReady(5000) || burner.SenseData[12] != 0x04) return;
  std::fprintf(
      stderr, "orvenna-cli: the drive goes on by itself (%s); the disc is usable when it is done\n",
      burner.ErrorMessage.c_str());
}

}  // namespace cli
