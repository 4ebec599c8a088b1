// Fixed-format sense data and the refusals the drive answers with.
#pragma once

#include <array>
#include <cstdint>

namespace vdrive {

struct Sense {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  // Chooses response code F0h over 70h; EncodeSense copies info into the bytes either way.
  bool valid = false;  // INFORMATION holds an LBA
  uint32_t info = 0;
  // Without this flag EncodeSense leaves bytes 15 to 17 zero, whatever progress holds.
  bool progressValid = false;
  // 32768 therefore means half done.
  uint16_t progress = 0;  // fraction of 65536

  // Compares all fields, so a refusal that has been given an LBA or a progress value no longer
  // equals the constant it was copied from.
  bool operator==(const Sense&) const = default;
};

using SenseBytes = std::array<uint8_t, 18>;
SenseBytes EncodeSense(const Sense& s);

// Sets only the first three members; the others keep their defaults, so the constants below carry
// neither an LBA nor progress.
constexpr Sense MakeSense(uint8_t key, uint8_t asc, uint8_t ascq) {
  return {key, asc, ascq};
}

namespace sense {
inline constexpr Sense kNone{};
inline constexpr Sense kNoMediumTrayClosed = MakeSense(0x02, 0x3A, 0x01);
inline constexpr Sense kNoMediumTrayOpen = MakeSense(0x02, 0x3A, 0x02);
// This and the next three share key 2 and ASC 04h and differ only in ASCQ, so a host has to look
// at all three bytes to tell which wait it is in.
inline constexpr Sense kBecomingReady = MakeSense(0x02, 0x04, 0x01);
inline constexpr Sense kFormatInProgress = MakeSense(0x02, 0x04, 0x04);
inline constexpr Sense kOperationInProgress = MakeSense(0x02, 0x04, 0x07);
inline constexpr Sense kLongWriteInProgress = MakeSense(0x02, 0x04, 0x08);
// Key 6 is UNIT ATTENTION: it reports an event, not a fault in the command that receives it.
inline constexpr Sense kMediumChanged = MakeSense(0x06, 0x28, 0x00);
inline constexpr Sense kInvalidOpcode = MakeSense(0x05, 0x20, 0x00);
inline constexpr Sense kInvalidAddress = MakeSense(0x05, 0x21, 0x00);
inline constexpr Sense kInvalidAddressForWrite = MakeSense(0x05, 0x21, 0x02);
inline constexpr Sense kInvalidFieldInCdb = MakeSense(0x05, 0x24, 0x00);
inline constexpr Sense kParameterLengthError = MakeSense(0x05, 0x1A, 0x00);
inline constexpr Sense kInvalidFieldInParameters = MakeSense(0x05, 0x26, 0x00);
inline constexpr Sense kSavingNotSupported = MakeSense(0x05, 0x39, 0x00);
inline constexpr Sense kOutOfSequence = MakeSense(0x05, 0x2C, 0x00);
inline constexpr Sense kIncompatibleMedium = MakeSense(0x05, 0x30, 0x00);
inline constexpr Sense kCannotWriteIncompatible = MakeSense(0x05, 0x30, 0x05);
inline constexpr Sense kCannotFormatIncompatible = MakeSense(0x05, 0x30, 0x06);
inline constexpr Sense kMediumNotFormatted = MakeSense(0x05, 0x30, 0x10);
inline constexpr Sense kRemovalPrevented = MakeSense(0x05, 0x53, 0x02);
// Same ASC and ASCQ as the constant above; only the key, 2 instead of 5, tells them apart.
inline constexpr Sense kRemovalPreventedNoMedium = MakeSense(0x02, 0x53, 0x02);
inline constexpr Sense kIllegalModeForTrack = MakeSense(0x05, 0x64, 0x00);
inline constexpr Sense kEmptyReservedTrack = MakeSense(0x05, 0x72, 0x04);
inline constexpr Sense kNoMoreTrackReservations = MakeSense(0x05, 0x72, 0x05);
inline constexpr Sense kProgramMemoryAreaFull = MakeSense(0x03, 0x73, 0x05);
inline constexpr Sense kUnrecoveredReadError = MakeSense(0x03, 0x11, 0x00);
inline constexpr Sense kWriteError = MakeSense(0x03, 0x0C, 0x00);
}  // namespace sense

}  // namespace vdrive
