// orvenna-cli drives: every drive under the name the wizard shows, with what it can do.
#include <cstdio>
#include <string>

#include "cli.h"
#include "drive_access.h"

namespace {

struct Flag {
  uint32_t Capability;
  const char* Name;
};

// The media rows of the drive information page, in its order.
constexpr Flag kRead[] = {{ReadCDR, "CD-R"},         {ReadCDRW, "CD-RW"},     {ReadDVDROM, "DVD"},
                          {ReadDVDR, "DVD-R"},       {ReadDVDPlusR, "DVD+R"}, {ReadDVDRW, "DVD-RW"},
                          {ReadDVDPlusRW, "DVD+RW"}, {ReadDVDRAM, "DVD-RAM"}};
constexpr Flag kWrite[] = {{WriteCDR, "CD-R"},         {WriteCDRW, "CD-RW"},
                           {WriteTest, "Test"},        {WriteDVDR, "DVD-R"},
                           {WriteDVDPlusR, "DVD+R"},   {WriteDVDRW, "DVD-RW"},
                           {WriteDVDPlusRW, "DVD+RW"}, {WriteDVDRAM, "DVD-RAM"}};

// N is taken from the array itself, so a row added to a table is printed without a count to keep
// in step. Names follow in table order with one space between; a drive with none of them gives
// "-".
template <size_t N>
std::string Names(const TZenloCDBurner& b, const Flag (&flags)[N]) {
  std::string out;
  for (const Flag& f : flags)
    if (b.HasCapability(f.Capability)) out += std::string(out.empty() ? "" : " ") + f.Name;
  return out.empty() ? "-" : out;
}

// types is a set of bits: with those of wtTAO and wtSAO set the result is "TAO SAO". Only the
// first element names std::pair; it fixes the type the bare braces after it take.
std::string WriteTypeNames(uint8_t types) {
  std::string out;
  for (auto [type, name] : {std::pair{wtTAO, "TAO"}, {wtSAO, "SAO"}, {wtRAW, "RAW"}})
    if (types & type) out += std::string(out.empty() ? "" : " ") + name;
  return out.empty() ? "-" : out;
}

// main calls Define for each registered command, so one without options still needs a function
// here.
void Define(CLI::App&) {}

int Run() {
  TZenloCDBurner burner;
  if (!cli::OpenDrives(burner)) return 1;
  if (burner.Devices.empty()) {
    std::printf("no CD/DVD drives\n");
    return 0;
  }
  // A copy, so that the loop's bounds do not depend on what SetDeviceID does to the burner. The
  // numbers printed are the ones --drive takes, which SelectDriveAt looks up in Devices too.
  const std::vector<std::string> devices = burner.Devices;
  for (size_t i = 0; i < devices.size(); ++i) {
    // Has to precede the queries below, which answer for the selected drive.
    burner.SetDeviceID(devices[i]);
    std::printf("%zu: %s\n", i, FormatDriveName(devices[i]).c_str());
    if (burner.DeviceID.empty()) {
      std::printf("   not a CD or DVD drive\n");
      continue;
    }
    std::printf("   read:  %s\n", Names(burner, kRead).c_str());
    std::printf("   write: %s\n", Names(burner, kWrite).c_str());
    std::printf("   buffer underrun protection: %s\n",
                burner.HasCapability(BufferUnderrunFree) ? "yes" : "no");
    std::printf("   write types: %s\n", WriteTypeNames(burner.WriteTypes).c_str());
    std::printf("   maximum read speed: %u KB/s, maximum write speed: %u KB/s\n",
                burner.GetMaxReadSpeed(), burner.GetMaxWriteSpeed());
  }
  return 0;
}

const cli::Registration kReg{
    {"drives", "drives", "lists every drive with what it can do", &Define, &Run}};

}  // namespace
