// Big-endian field access for CDBs and answers; MSF conversion for CD addresses.
#pragma once

#include <cstdint>
#include <string_view>

namespace vdrive {

inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void Put24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  Put16(p + 1, v);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}
inline uint32_t Get16(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}
inline uint32_t Get24(const uint8_t* p) {
  return uint32_t(p[0]) << 16 | Get16(p + 1);
}
inline uint32_t Get32(const uint8_t* p) {
  return Get16(p) << 16 | Get16(p + 2);
}

// Text in a fixed-width field, cut or padded with fill.
inline void PutPadded(uint8_t* p, std::string_view s, size_t width, uint8_t fill = ' ') {
  for (size_t i = 0; i < width; ++i) p[i] = i < s.size() ? uint8_t(s[i]) : fill;
}

// LBA to the four bytes 0,M,S,F; LBAs below 0 map to minute 90 and above.
inline uint32_t LbaToMsf(int32_t lba) {
  int32_t frames = lba >= -150 ? lba + 150 : lba + 450150;
  return uint32_t(frames / 4500) << 16 | uint32_t(frames / 75 % 60) << 8 | uint32_t(frames % 75);
}

}  // namespace vdrive
