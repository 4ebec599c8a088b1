// Media kinds: profile, capacity and write model of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vdrive {

enum class Kind : uint8_t {
  None,
  CdRom,
  CdR,
  CdRw,
  DvdRom,
  DvdR,
  DvdRwSeq,
  DvdRwRo,
  DvdPlusR,
  DvdPlusRw,
  DvdRam,
};

struct KindInfo {
  Kind kind;
  std::string_view name;  // the tool's word
  uint16_t profile;
  uint32_t capacity;  // user blocks; 0 for pressed media (sized by the image)
  bool cd;
  bool erasable;
  bool sequential;  // sessions and tracks with a next writable address
  bool pressed;
};

const KindInfo& Info(Kind kind);
std::optional<Kind> KindByName(std::string_view name);

// 80-minute CD: ATIP lead-in 97:15:35, last possible lead-out 79:59:74.
inline constexpr int32_t kCdLeadInStart = -12490;
inline constexpr uint32_t kCdLeadOut = 359849;
// A pressed image up to this many blocks is a CD-ROM, larger ones a DVD-ROM.
inline constexpr uint32_t kCdRomMaxBlocks = 360000;

inline constexpr uint32_t kBlock = 2048;

}  // namespace vdrive
