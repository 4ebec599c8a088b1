// The MMC commands of TSCSIDevice: one request block per command, sent by ExecuteCommand.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "zenloBytes.h"
#include "zenloDrvLib.h"
#include "zenloDrvLib_cdb.h"

// Turns each drive command into a request block, sends it and reports the outcome as a bool.
// Except for ReserveUnit and ReleaseUnit, a command method first takes a TDriveAccess and returns
// false without sending when that is refused; methods that call each other take it again. Answers
// land in the caller's buffer, in members or in the buffers below. Several commands share
// ParamBuffer and DataBuffer, so a result must be copied out before the next command overwrites
// it.
std::array<uint8_t, 65536> DataBuffer;
std::array<uint8_t, 4096> ParamBuffer;
std::array<uint8_t, 56> DiscInformation;
std::array<uint8_t, 512> ModePageBuffer;
std::array<uint8_t, 512> ModeSelectBuffer;

void TSCSIDevice::Sleep(uint32_t Ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

bool TSCSIDevice::TestUnitReady(int32_t TimeoutMs) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x00, 6);
  return r.Send(*this, TimeoutMs);
}

bool TSCSIDevice::RezeroUnit() {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x01, 6);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::ReserveUnit() {
  CommandBlock r(0x16, 6);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::ReleaseUnit() {
  CommandBlock r(0x17, 6);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::RequestSense(uint8_t* Buffer, uint8_t Length) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x03, 6, SRB_DIR_IN, Buffer, Length);
  r.Cdb()[4] = Length;
  return r.Send(*this, 10000);
}

bool TSCSIDevice::FormatUnit(uint8_t Byte1, const uint8_t* ParamList, uint16_t Length) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x04, 6, SRB_DIR_OUT, const_cast<uint8_t*>(ParamList), Length);
  r.Cdb()[1] = Byte1;
  return r.Send(*this, 10000);
}

bool TSCSIDevice::Inquiry() {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x12, 6, SRB_DIR_IN, InquiryBuffer.data(), 128);
  r.Cdb()[4] = 0x80;
  return r.Send(*this, 10000);
}

bool TSCSIDevice::LoadEject(bool Eject) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x1B, 6);
  // Bit 1 moves the tray and bit 0 starts the disc: 02h stops and ejects, 03h loads and spins up.
  r.Cdb()[4] = Eject ? 0x02 : 0x03;
  // The flag covers this one command and is dropped whether or not it succeeded, so later commands
  // do not inherit it.
  SetCloseAfterCommand(true);
  const bool ok = r.Send(*this, 20000);
  SetCloseAfterCommand(false);
  return ok;
}

bool TSCSIDevice::PreventAllowMediumRemoval(bool Allow) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x1E, 6);
  if (!Allow) r.Cdb()[4] = 0x01;
  if (Allow) SetCloseAfterCommand(true);
  const bool ok = r.Send(*this, 10000);
  SetCloseAfterCommand(false);
  return ok;
}

bool TSCSIDevice::ReadFormatCapacities(uint32_t& Blocks, uint32_t& BlockLength) {
  const TDriveAccess access(*this);
  if (!access) return false;
  uint8_t* a = ParamBuffer.data();
  std::fill_n(a, 248, 0);
  CommandBlock r(0x23, 10, SRB_DIR_IN, a, 248);
  r.Cdb()[8] = 0xF8;
  if (!r.Send(*this, 10000)) return false;
  // The length is fixed at 2048 rather than taken from the answer; after a failed command neither
  // output is touched.
  BlockLength = 2048;
  // Descriptors of 8 bytes follow a 4-byte header: a block count, a type byte and a 24-bit block
  // length. The descriptor at d matches when its second word is 00 00 08 00.
  auto is2048Data = [a](int d) {
    return a[d + 4] == 0x00 && (GetBE32(a + d + 4) & 0xFFFFFF) == 2048;
  };
  // The first match at 4, 12 or 20 wins, and without one the count at 4 is used. If byte 8 is 02h
  // and bytes 12 to 19 are 00 23 05 40 00 00 08 00, Blocks becomes 2295104.
  if (is2048Data(4))
    Blocks = GetBE32(a + 4);
  else if (is2048Data(12) || GetBE32(a + 16) == 0x98000000)
    Blocks = GetBE32(a + 12);
  else if (is2048Data(20))
    Blocks = GetBE32(a + 20);
  else
    Blocks = GetBE32(a + 4);
  return true;
}

// Gives the address of the last block, not a count, so a caller that wants the size adds one.
bool TSCSIDevice::ReadCapacity(uint32_t& LastLBA, uint32_t& BlockLength) {
  const TDriveAccess access(*this);
  if (!access) return false;
  uint8_t* a = ParamBuffer.data();
  std::fill_n(a, 8, 0);
  CommandBlock r(0x25, 10, SRB_DIR_IN, a, 8);
  if (!r.Send(*this, 10000)) return false;
  LastLBA = GetBE32(a);
  BlockLength = GetBE32(a + 4);
  return true;
}

// Blocks goes to the drive and BufLen to the request; nothing here ties them together, so the
// caller must pass a BufLen that fits Blocks, such as 2048 for one data sector.
bool TSCSIDevice::Read10(uint32_t LBA, uint16_t Blocks, uint32_t BufLen, uint8_t* Buffer) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x28, 10, SRB_DIR_IN, Buffer, BufLen);
  PutBE32(r.Cdb() + 2, LBA);
  PutBE16(r.Cdb() + 7, Blocks);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::Write10(uint32_t LBA, uint16_t Blocks, uint8_t Flags, uint32_t BufLen,
                          uint8_t* Buffer) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x2A, 10, 0, Buffer, BufLen);
  // This replaces the flags set by the constructor, so the caller's Flags must carry the transfer
  // direction and any event notification.
  r.Srb.SRB_Flags = Flags;
  PutBE32(r.Cdb() + 2, LBA);
  PutBE16(r.Cdb() + 7, Blocks);
  ExecuteCommand(r.Srb, 120000);
  // A refused request (no layer, no drive) stays pending and counts as accepted.
  return r.Srb.SRB_Status == SS_COMP || r.Srb.SRB_Status == SS_PENDING;
}

bool TSCSIDevice::SynchronizeCache(int32_t TimeoutMs, bool Immed) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x35, 10);
  // With this bit the drive answers before its cache is written out, so success then means only
  // that the flush was accepted.
  if (Immed) r.Cdb()[1] = 0x02;
  return r.Send(*this, TimeoutMs);
}

bool TSCSIDevice::ReadTOC(uint8_t Format, uint8_t* Buffer, bool MSF, uint8_t TrackSession,
                          uint8_t Control, uint8_t AllocLen) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x43, 10, SRB_DIR_IN, Buffer, AllocLen);
  if (MSF) r.Cdb()[1] = 0x02;
  r.Cdb()[2] = Format;
  r.Cdb()[6] = TrackSession;
  r.Cdb()[8] = AllocLen;
  r.Cdb()[9] = Control;
  return r.Send(*this, 10000);
}

// RT 2 asks for the single feature StartFeature, whose descriptor follows the 8-byte header. Both
// StartFeature and AllocLen fill only the low byte of their fields, so neither can exceed 255.
bool TSCSIDevice::GetConfiguration(uint8_t RT, uint8_t StartFeature, uint8_t AllocLen,
                                   uint8_t* Buffer) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x46, 10, SRB_DIR_IN, Buffer, AllocLen);
  r.Cdb()[1] = RT;
  r.Cdb()[3] = StartFeature;
  r.Cdb()[8] = AllocLen;
  return r.Send(*this, 30000);
}

bool TSCSIDevice::ReadDiscInformation() {
  const TDriveAccess access(*this);
  if (!access) return false;
  DiscInformation.fill(0);
  CommandBlock r(0x51, 10, SRB_DIR_IN, DiscInformation.data(), 56);
  r.Cdb()[8] = 0x38;
  if (!r.Send(*this, 10000)) return false;
  // Only the length in bytes 0 and 1 is turned to host order, in place; the rest of the array
  // stays as the drive sent it.
  const uint16_t length = GetBE16(DiscInformation.data());
  std::memcpy(DiscInformation.data(), &length, 2);
  return true;
}

bool TSCSIDevice::ReadTrackInformation(uint8_t Track) {
  const TDriveAccess access(*this);
  if (!access) return false;
  uint8_t a[sizeof(TTrackInformation)] = {};
  CommandBlock r(0x52, 10, SRB_DIR_IN, a, sizeof a);
  r.Cdb()[1] = 0x01;
  r.Cdb()[5] = Track;
  r.Cdb()[8] = 0x28;
  // Cleared before the send, so a failure cannot leave the previous track's numbers to be taken
  // for this one's.
  TrackInformation = {};
  // Drives without the command (older CD-ROM and DVD-ROM drives, many virtual ones) still
  // describe their tracks in the TOC.
  if (!r.Send(*this, 60000)) return CommandUnknown() && TocTrackInformation(Track);
  // The raw copy supplies the single-byte fields; the wider ones are then overwritten in host
  // order, so 00 00 01 2C at offset 8 gives a TrackStart of 300.
  std::memcpy(&TrackInformation, a, sizeof a);
  TrackInformation.DataLength = GetBE16(a);
  TrackInformation.TrackStart = GetBE32(a + 8);
  TrackInformation.NextWritable = GetBE32(a + 12);
  TrackInformation.FreeBlocks = GetBE32(a + 16);
  TrackInformation.PacketSize = GetBE32(a + 20);
  TrackInformation.TrackSize = GetBE32(a + 24);
  TrackInformation.LastRecorded = GetBE32(a + 28);
  return true;
}

bool TSCSIDevice::ReserveTrack(uint32_t Blocks) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x53, 12);
  PutBE32(r.Cdb() + 5, Blocks);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::SendOPCInformation() {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x54, 10);
  r.Cdb()[1] = 0x01;
  return r.Send(*this, 150000);
}

bool TSCSIDevice::ModeSelect10(const uint8_t* ParamList, uint8_t Length) {
  const TDriveAccess access(*this);
  if (!access) return false;
  // The list is sent from DataBuffer, which ModeSense10 also uses, so this destroys any answer
  // still held there.
  std::copy_n(ParamList, Length, DataBuffer.data());
  CommandBlock r(0x55, 10, SRB_DIR_OUT, DataBuffer.data(), Length);
  r.Cdb()[1] = 0x10;
  r.Cdb()[8] = Length;
  return r.Send(*this, 10000);
}

bool TSCSIDevice::ModeSense10(uint8_t Page, uint8_t* Buffer, bool DefaultValues, uint16_t AllocLen,
                              uint16_t ClearLen) {
  const TDriveAccess access(*this);
  if (!access) return false;
  // Clears one byte more than ClearLen, so Buffer needs room for the larger of ClearLen + 1 and
  // AllocLen: 255 and 255 need 256 bytes. If the command then fails, the cleared part stays zero.
  std::fill_n(Buffer, ClearLen + 1, 0);
  CommandBlock r(0x5A, 10, SRB_DIR_IN, DataBuffer.data(), AllocLen);
  // The top two bits choose which values are returned: page 2Ah becomes AAh for the defaults and
  // stays 2Ah for the current ones.
  r.Cdb()[2] = static_cast<uint8_t>(Page | (DefaultValues ? 0x80 : 0));
  PutBE16(r.Cdb() + 7, AllocLen);
  if (!r.Send(*this, 20000)) return false;
  std::copy_n(DataBuffer.data(), AllocLen, Buffer);
  return true;
}

bool TSCSIDevice::CloseTrackSession(bool Immed, uint8_t Function, uint8_t Byte3, uint8_t Byte4,
                                    uint8_t Byte5) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0x5B, 10);
  if (Immed) r.Cdb()[1] = 0x01;
  r.Cdb()[2] = Function;
  r.Cdb()[3] = Byte3;
  r.Cdb()[4] = Byte4;
  r.Cdb()[5] = Byte5;
  return r.Send(*this, 180000);
}

bool TSCSIDevice::CloseTrackOrSession(bool CloseTrack, bool Immed, bool Finalize) {
  const TDriveAccess access(*this);
  if (!access) return false;
  // Finalize outranks CloseTrack when the function is chosen; without it, 1 closes a track and 2 a
  // session.
  return CloseTrackSession(Immed,
                           Finalize     ? 0x05
                           : CloseTrack ? 0x01
                                        : 0x02,
                           0, 0, CloseTrack ? 0xFF : 0x00);
}

bool TSCSIDevice::ReadBufferCapacity(uint32_t& BufferSize, uint32_t& FreeBytes) {
  const TDriveAccess access(*this);
  if (!access) return false;
  uint8_t* a = ParamBuffer.data();
  std::fill_n(a, 32, 0);
  CommandBlock r(0x5C, 10, SRB_DIR_IN, a, 32);
  r.Cdb()[8] = 0x20;
  const bool ok = r.Send(*this, 10000);
  // Both outputs are written even when the command failed; the buffer was zeroed first, so they
  // read 0 unless the drive sent data.
  BufferSize = GetBE32(a + 4);
  FreeBytes = GetBE32(a + 8);
  if (!ok) {
    DeviceFreeBufferSize = 0;
    return false;
  }
  DeviceBufferSize = BufferSize;
  // FFFFFFFFh is taken as a wholly free buffer. Only the member is adjusted; the caller's
  // FreeBytes keeps the raw value.
  DeviceFreeBufferSize = FreeBytes == 0xFFFFFFFF ? BufferSize : FreeBytes;
  return true;
}

bool TSCSIDevice::SetStreaming(const uint8_t* Data, uint16_t Length) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0xB6, 12, SRB_DIR_OUT, const_cast<uint8_t*>(Data), Length);
  PutBE16(r.Cdb() + 9, Length);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::SetCDSpeed(uint16_t ReadKBs, uint16_t WriteKBs) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0xBB, 12);
  // Zero stands for no limit and is sent as FFFFh, the drive's maximum: speeds 0 and 1385 go out
  // as FF FF 05 69.
  PutBE16(r.Cdb() + 2, ReadKBs == 0 ? 0xFFFF : ReadKBs);
  PutBE16(r.Cdb() + 4, WriteKBs == 0 ? 0xFFFF : WriteKBs);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::SendDVDStructure(uint8_t Format, const uint8_t* Data, uint16_t Length) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock r(0xBF, 12, SRB_DIR_OUT, const_cast<uint8_t*>(Data), Length);
  r.Cdb()[7] = Format;
  PutBE16(r.Cdb() + 8, Length);
  return r.Send(*this, 10000);
}

bool TSCSIDevice::SendTimeStamp(TDateTime DateTime) {
  const TDriveAccess access(*this);
  if (!access) return false;
  using namespace std::chrono;
  constexpr int64_t kMsPerDay = 86400000;
  const auto totalMs = static_cast<int64_t>(std::llround(DateTime * kMsPerDay));
  // Rounds down for negative values too, which keeps the seconds within 0 to 86399. A DateTime of
  // 1.5 is 129600000 ms: day 1 and 43200 seconds, or 1899-12-31 12:00:00.
  const int64_t day = totalMs >= 0 ? totalMs / kMsPerDay : (totalMs - kMsPerDay + 1) / kMsPerDay;
  const int64_t seconds = (totalMs - day * kMsPerDay) / 1000;
  const year_month_day date{sys_days{1899y / December / 30} + days{day}};
  uint8_t* a = ParamBuffer.data();
  std::fill_n(a, 22, 0);
  // The length field does not count its own two bytes: 22 - 2 = 20.
  a[1] = 0x14;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  // Copies the 14 digits without the terminator, filling bytes 8 to 21 exactly.
  std::memcpy(a + 8, text, 14);
  return SendDVDStructure(0x0F, a, 22);
}
