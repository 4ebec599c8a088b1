// orvenna-cli disc [--drive N]: what disc is in a drive, and the texts of its volume.
#include <cstdio>
#include <string>

#include "cli.h"
#include "drive.h"
#include "zenloCDBC.h"

namespace {

size_t gDrive = 0;

// Run tests code 2 itself to show no free space, so the meaning of the codes here and there has to
// agree.
const char* StatusName(int32_t status) {
  switch (status) {
    case 0:
      return "empty";
    case 1:
      return "appendable";
    case 2:
      return "closed";
    case 3:
      return "other";
    default:
      return "unknown";
  }
}

void PrintLine(const std::string& caption, const std::string& text) {
  std::printf("%-13s %s\n", (caption + ":").c_str(), text.c_str());
}

// A block is 2048 bytes and a megabyte 1048576. The double factor keeps the product from wrapping
// in 32 bits: 360000 blocks are 737280000 bytes, shown as 703 MB.
void PrintBlocks(const char* caption, uint32_t blocks) {
  char text[64];
  std::snprintf(text, sizeof text, "%u blocks (%.0f MB)", blocks, blocks * 2048.0 / 1048576.0);
  PrintLine(caption, text);
}

void PrintVolume(TZenloCDBurner& b) {
  TVolumeDescriptors volume;
  if (!b.ReadLastVolume(volume)) {
    PrintLine("volume", "no ISO 9660 primary descriptor");
    return;
  }
  const uint8_t* pvd = volume.Primary.data();
  struct Field {
    const char* Caption;
    size_t Offset, Length;
  };
  // Zero-based byte offsets in the primary descriptor. ISO 9660 counts from 1, so its bytes 41 to
  // 72 are offset 40, length 32. The loop below recognises the volume row by its offset 40.
  static constexpr Field kFields[] = {
      {"volume", 40, 32},      {"system", 8, 32},      {"volume set", 190, 128},
      {"publisher", 318, 128}, {"preparer", 446, 128}, {"application", 574, 128},
      {"copyright", 702, 37},  {"abstract", 739, 37},  {"bibliography", 776, 37},
  };
  // The primary's volume identifier as it stands; the other texts as written, from the Joliet
  // copy when there is one (the primary's characters are restricted).
  for (const Field& f : kFields)
    std::printf("%-13s %s\n", (std::string(f.Caption) + ":").c_str(),
                (f.Offset == 40 ? DescriptorText(pvd + f.Offset, f.Length)
                                : volume.Text(f.Offset, f.Length))
                    .c_str());
  // The creation time is 16 digits, down to hundredths of a second, which are not shown:
  // 2024031509304500 becomes 2024-03-15 09:30:45. Text of another length prints nothing; the
  // length test also keeps substr from throwing on a short one.
  const std::string date = DescriptorText(pvd + 813, 16);
  std::printf("%-13s %s\n", "created:",
              date.size() == 16
                  ? (date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " +
                     date.substr(8, 2) + ":" + date.substr(10, 2) + ":" + date.substr(12, 2))
                        .c_str()
                  : "");
  PrintLine("label", volume.VolumeLabel());
}

void Define(CLI::App& sub) {
  cli::AddDriveOption(sub, gDrive);
}

int Run() {
  const size_t index = gDrive;
  TZenloCDBurner burner;
  if (!cli::SelectDriveAt(burner, index)) return 1;
  // A number within the list can still belong to a device of another kind, which shows only now as
  // an empty DeviceID.
  if (burner.DeviceID.empty()) {
    std::fprintf(stderr, "orvenna-cli: drive %zu is not a CD or DVD drive\n", index);
    return 1;
  }
  PrintLine("drive", FormatDriveName(burner.DeviceID));
  burner.TestUnitReady(5000);  // takes a pending medium change
  const uint8_t media = burner.GetMediaType();
  PrintLine("media", MediaTypeNames[media]);
  if (media == mtUnknown) {
    std::printf("no disc, or a disc the drive cannot identify\n");
    return 1;
  }
  const int32_t status = burner.GetDiscStatus();
  PrintLine("status", StatusName(status));
  PrintLine("sessions", std::to_string(burner.GetSessionCount()));
  const uint32_t capacity = burner.GetDiscCapacity();
  const uint32_t used = burner.GetUsedSpace();
  PrintBlocks("capacity", capacity);
  PrintBlocks("used", used);
  // The subtraction is unsigned: with 100 blocks of capacity and 101 used it would wrap to
  // 4294967295, so that case gives 0, as does a closed disc.
  PrintBlocks("free", status == 2 || used > capacity ? 0 : capacity - used);
  PrintVolume(burner);
  return 0;
}

const cli::Registration kReg{{"disc", "disc [--drive N]",
                              "describes the disc in a drive and the texts of its volume", &Define,
                              &Run}};

}  // namespace
