// The volume of the last session: what the information page, the disc checks and the CLI's
// "disc" command show of a disc's ISO 9660 texts.
#include <cstring>

#include "zenloBytes.h"
#include "zenloDrvLib.h"
#include "zenloISOLib.h"

namespace {

constexpr uint32_t kSector = 2048;
// A descriptor set is a few sectors long; a run without terminator stops here.
constexpr uint32_t kMaxDescriptors = 32;

bool JolietEscape(const uint8_t* Descriptor) {
  const uint8_t* e = Descriptor + 88;
  return e[0] == '%' && e[1] == '/' && (e[2] == '@' || e[2] == 'C' || e[2] == 'E');
}

std::string TrimmedText(std::string Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.pop_back();
  return Text;
}

}  // namespace

std::string TVolumeDescriptors::Text(size_t Offset, size_t Length) const {
  if (!HasJoliet) return HasPrimary ? DescriptorText(Primary.data() + Offset, Length) : "";
  std::string text = Utf16BeToUtf8(Joliet.data() + Offset, Length & ~size_t{1});
  text.resize(std::strlen(text.c_str()));
  return TrimmedText(std::move(text));
}

std::string TVolumeDescriptors::VolumeLabel() const {
  if (HasJoliet) return JolietVolumeId;
  return HasPrimary ? DescriptorText(Primary.data() + 40, 32) : std::string();
}

bool TSCSIDevice::ReadLastVolume(TVolumeDescriptors& Volume) {
  Volume = {};
  // Format 1 of READ TOC: the first track of the last complete session.
  uint8_t track = 0, session = 0;
  uint32_t start = 0;
  if (ReadLastSessionStart(track, session, start)) Volume.SessionStart = start;
  alignas(4) std::array<uint8_t, kSector> sector{};
  for (uint32_t i = 0; i < kMaxDescriptors; ++i) {
    if (!Read10(Volume.SessionStart + 16 + i, 1, kSector, sector.data())) break;
    if (std::memcmp(sector.data() + 1, "CD001", 5) != 0 || sector[0] == 0xFF) break;
    if (sector[0] == 1 && !Volume.HasPrimary) {
      Volume.Primary = sector;
      Volume.HasPrimary = true;
    } else if (sector[0] == 2 && JolietEscape(sector.data()) && !Volume.HasJoliet) {
      Volume.Joliet = sector;
      Volume.JolietVolumeId = TrimmedText(Utf16BeToUtf8(sector.data() + 40, 32));
      Volume.HasJoliet = true;
    }
  }
  return Volume.HasPrimary;
}
