// Drive list, selection with the model quirks, identity, capabilities and speeds.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zenloASPI.h"
#include "zenloBytes.h"
#include "zenloDrvLib.h"
#include "zenloDrvLib_cdb.h"

// Lists the CD and DVD drives, selects one and works out what it can do. RescanDevices writes
// entries that begin like "0:1:0,D: ", and SetDeviceID reads the address back from characters 0, 2
// and 4, so both must keep that layout. Selection reads capabilities and identity, sets the model
// quirks, notifies OnDeviceChange and then probes the write types, which relies on WritesNothing
// from ReadCapabilities. The two globals here hold quirks of the selected drive and are set anew
// with each accepted selection.
bool SlowBlankingDrive = false;
bool CloseSessionImmediate = false;

namespace {

const char kInvalidDevice[] = "INVALID DEVICE ID / NOT A CD OR DVD DRIVE";

constexpr uint32_t kAnyWrite =
    WriteCDR | WriteCDRW | WriteDVDR | WriteDVDRW | WriteDVDRAM | WriteDVDPlusR | WriteDVDPlusRW;

std::string Trim(std::string s) {
  // Text made only of spaces has no first character to start from and must return early, since
  // substr would throw on npos.
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string FormatDriveName(const std::string& Entry) {
  std::string out;
  bool blank = false;
  for (char c : Entry) {
    // The cast keeps bytes above 127 from turning negative and passing for blanks. A run of blanks
    // becomes one space, written only before the next visible character, so none is left at either
    // end.
    if (static_cast<unsigned char>(c) <= 32) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  // Drops the six-character address: "0:1:0,D: ABC   DEF" gives "D: ABC DEF".
  return out.size() > 6 ? out.substr(6) : out;
}

void TSCSIDevice::RescanDevices() {
  Devices.clear();
  // Commands go to the address in these members, so the scan has to borrow them; the selected
  // drive's address is put back at the end.
  const uint8_t ha = HaId, target = TargetId, lun = Lun;
  if (DoDebug) DebugMessage(">>> " + zenloASPI::LayerName(), 1);
  for (int adapter = 0; adapter < HostAdapterCount; ++adapter) {
    HAInquiry(static_cast<uint8_t>(adapter));
    if (DoDebug) LogAdapter(HAInfo);
    for (uint8_t t = 0; t < 8; ++t) {
      for (uint8_t l = 0; l < 8; ++l) {
        HaId = static_cast<uint8_t>(adapter);
        TargetId = t;
        Lun = l;
        InquiryBuffer.fill(0);
        if (!Inquiry()) continue;
        const uint8_t type = InquiryBuffer[0];
        // The whole byte is compared, so an absent unit that answers 7Fh is skipped too.
        if (type != 5 && type != 4) continue;
        const char letter = GetDriveLetter();
        char address[16];
        std::snprintf(address, sizeof address, "%d:%d:%d,%c: ", adapter, t, l,
                      letter >= 'A' && letter <= 'Z' ? letter : '?');
        std::string entry = address;
        // Takes vendor (8), product (16) and revision (4) by length, as these fields have no
        // terminator.
        entry.append(reinterpret_cast<const char*>(InquiryBuffer.data() + 8), 28);
        if (type == 4) entry += " (not supported)";
        Devices.push_back(entry);
      }
    }
  }
  HaId = ha;
  TargetId = target;
  Lun = lun;
  ErrorMessage.clear();
}

void TSCSIDevice::SetDeviceID(const std::string& Entry) {
  const TDriveAccess access(*this);
  if (!access) return;
  auto deselect = [this] {
    HaId = TargetId = Lun = 0xFE;
    DeviceID.clear();
    DeviceName.clear();
    DeviceType = 0x7F;
  };
  auto refuse = [&] {
    DebugMessage(kInvalidDevice, 0);
    deselect();
  };
  if (Entry.size() < 5) {
    // An empty entry is a plain request to deselect and raises no message.
    if (!Entry.empty()) DebugMessage(kInvalidDevice, 0);
    deselect();
    return;
  }
  if (!IsDigit(Entry[0]) || !IsDigit(Entry[2]) || !IsDigit(Entry[4])) return refuse();
  try {
    HaId = static_cast<uint8_t>(Entry[0] - '0');
    TargetId = static_cast<uint8_t>(Entry[2] - '0');
    Lun = static_cast<uint8_t>(Entry[4] - '0');
    DeviceID = Entry;
    // The underrun quirk belongs to this drive alone; a value left by the previous one must not
    // reach its capabilities.
    AssumeUnderrunFree = false;
    ReadDeviceInfo();
    if (DeviceType != 5 && DeviceType != 4) return refuse();

    // The untrimmed product is kept because the SlowReadyDrive names are compared with their
    // padding, all 16 characters.
    const std::string raw(reinterpret_cast<const char*>(InquiryBuffer.data() + 16), 16);
    const std::string product = Trim(raw);
    std::string vendor =
        Trim(std::string(reinterpret_cast<const char*>(InquiryBuffer.data() + 8), 8));
    if (vendor.size() < 3) vendor = "     ";
    AssumeUnderrunFree = product == "CD-W512EB";
    // ReadDeviceInfo ran before the model was known, so the bit is added by hand here; later calls
    // of ReadCapabilities add it through AssumeUnderrunFree.
    if (AssumeUnderrunFree) DeviceCapabilities |= BufferUnderrunFree;
    LinkSizeValidDrive = product == "CRX175E" || product == "CD-RW  CRX800E";
    SlowBlankingDrive = product.starts_with("UJDA") || vendor.starts_with("TDK");
    SlowReadyDrive = raw == "DVD-RW  DVR-103 " || raw == "DVD-RW  DVR-104 ";
    CloseSessionImmediate = product != "CDRW321040X";

    if (OnDeviceChange) OnDeviceChange(this);
    ProbeWriteTypes();
  } catch (...) {
    refuse();
  }
}

void TSCSIDevice::ReadDeviceInfo() {
  ReadCapabilities();
  if (!Inquiry()) {
    DeviceName = ErrorMessage;
    return;
  }
  DeviceType = InquiryBuffer[0];
  // Control characters, zero bytes included, become spaces so that they cannot end up inside
  // DeviceName.
  std::replace_if(
      InquiryBuffer.begin() + 8, InquiryBuffer.begin() + 56, [](uint8_t c) { return c < 0x20; },
      uint8_t{' '});
  const char* id = reinterpret_cast<const char*>(InquiryBuffer.data());
  DeviceName =
      std::string(id + 8, 8) + " " + std::string(id + 16, 16) + " " + std::string(id + 32, 4);
}

bool TSCSIDevice::HasModePage30() {
  std::array<uint8_t, 129> a;
  return ModeSense10(0x30, a.data(), false, 128, 128) &&
         (a[16] == 0x30 || a[8] == 0x30 || a[7] == 0x30);
}

void TSCSIDevice::AddFeatureCapabilities(uint8_t Feature, uint32_t ReadFlags, uint32_t WriteFlags) {
  std::array<uint8_t, 114> a{};
  // A drive may answer without the requested feature, so the code at byte 8, right after the
  // header, must match. Byte 12 is the first data byte of that feature.
  if (!GetConfiguration(2, Feature, a.size(), a.data()) || GetBE16(a.data() + 8) != Feature) return;
  DeviceCapabilities |= ReadFlags;
  if (a[12] == 0x01) DeviceCapabilities |= WriteFlags;
}

bool TSCSIDevice::ReadCapabilities() {
  const TDriveAccess access(*this);
  if (!access) return false;
  DeviceCapabilities = 0;
  WritesNothing = false;
  DeviceMaxWriteSpeed = 0;
  DeviceMaxReadSpeed = 0;
  CapabilityBlock.fill(0);
  std::array<uint8_t, 256> a;
  int offset = 15;
  // Some drives refuse the default values and answer the current ones, which hold the same
  // capability bits and maximum speeds.
  if (ModeSense10(0x2A, a.data(), true, 255, 255) || ModeSense10(0x2A, a.data(), false, 255, 255)) {
    offset = FindModePage(a.data(), 0x2A, 8);
    const uint8_t* p = a.data() + offset;
    static constexpr uint32_t kRead[] = {
        ReadCDR, ReadCDRW, ReadMethod2, ReadDVDROM, ReadDVDR | ReadDVDRW, ReadDVDRAM};
    static constexpr uint32_t kWrite[] = {
        WriteCDR, WriteCDRW, WriteTest, 0, WriteDVDR | WriteDVDRW, WriteDVDRAM};
    // Bit n of byte 2 stands for reading and of byte 3 for writing the nth entry: 03h in byte 3
    // adds WriteCDR and WriteCDRW. Bit 3 has no write flag.
    for (int bit = 0; bit < 6; ++bit) {
      if (p[2] & (1 << bit)) DeviceCapabilities |= kRead[bit];
      if (p[3] & (1 << bit)) DeviceCapabilities |= kWrite[bit];
    }
    if ((p[4] & 0x80) || HasModePage30() || AssumeUnderrunFree)
      DeviceCapabilities |= BufferUnderrunFree;
    const uint16_t ramOnly = (p[3] & 0x20) ? 1 : 0;
    DeviceMaxWriteSpeed = GetBE16(p + 18) ? GetBE16(p + 18) : ramOnly;
    DeviceMaxReadSpeed = GetBE16(p + 8) ? GetBE16(p + 8) : ramOnly;
    AddFeatureCapabilities(0x2A, ReadDVDPlusR | ReadDVDPlusRW, WriteDVDPlusR | WriteDVDPlusRW);
    AddFeatureCapabilities(0x2F, ReadDVDR | ReadDVDRW, WriteDVDR | WriteDVDRW);
  }
  // Reads the current values for CapabilityBlock. On failure the method returns false, but
  // capabilities found above stay set.
  if (!ModeSense10(0x2A, a.data(), false, 128, 128)) return false;
  const int at = FindModePage(a.data(), 0x2A, offset);
  std::copy(a.begin() + at, a.begin() + 128, CapabilityBlock.begin());
  uint8_t* block = CapabilityBlock.data();
  // A drive that writes nothing has no write speed to assume.
  WritesNothing = !HasCapability(kAnyWrite);
  // Must come before the swap below, since the substitute is stored big-endian like the drive's
  // own words.
  for (int word : {20, 18})
    if (GetBE16(block + word) == 0 && !WritesNothing) PutBE16(block + word, 1385);
  // Only these five words are turned to host order, so CapabilityWord is valid for these offsets
  // alone: 05 69 at offset 18 then reads as 1385.
  for (int word : {20, 18, 14, 8, 12}) {
    const uint16_t v = GetBE16(block + word);
    std::memcpy(block + word, &v, 2);
  }
  DeviceMaxWriteSpeed = std::max(DeviceMaxWriteSpeed, CapabilityWord(18));
  DeviceMaxReadSpeed = std::max(DeviceMaxReadSpeed, CapabilityWord(8));
  return true;
}

uint16_t TSCSIDevice::CapabilityWord(int Offset) const {
  uint16_t v;
  std::memcpy(&v, CapabilityBlock.data() + Offset, 2);
  return v;
}

uint16_t TSCSIDevice::GetMaxWriteSpeed() {
  return ReadCapabilities() ? CapabilityWord(18) : 0;
}
uint16_t TSCSIDevice::GetMaxReadSpeed() {
  return ReadCapabilities() ? CapabilityWord(8) : 0;
}
// Queries the drive anew, which also resets and rebuilds the capability members; word 20 is the
// current write speed, word 18 the maximum.
uint16_t TSCSIDevice::GetCurrentWriteSpeed() {
  const TDriveAccess access(*this);
  if (!access) return 0;
  return ReadCapabilities() ? CapabilityWord(20) : 0;
}

void TSCSIDevice::SetWriteSpeed(uint16_t Value) {
  // The command sets both speeds at once, so the read speed is sent along to keep it.
  SetCDSpeed(ReadSpeed, Value);
  WriteSpeedValue = Value;
}

// Finds the supported types by trial: a type counts when the drive accepts a write parameters page
// that names it. The drive keeps the last page it accepted, so these settings must not be relied
// on for recording.
void TSCSIDevice::ProbeWriteTypes() {
  WriteTypes = 0;
  if (WritesNothing) return;  // each refusal can cost a link reset on an IDE drive
  for (TWriteType type : {wtRAW, wtSAO, wtTAO}) {
    uint8_t* a = ModePageBuffer.data();
    ModeSense10(0x05, a, false, 512, 511);
    uint8_t* P = WriteParameters.data();
    std::copy_n(a + (a[16] == 0x05 ? 16 : 8), WriteParameters.size(), P);
    P[4] = 0;
    P[2] = type == wtTAO ? 0x01 : type == wtSAO ? 0x02 : 0x03;
    if (type == wtRAW) P[4] = 0x01;
    P[3] = 0;
    P[8] = P[9] = 0;
    PutBE16(P + 14, 150);
    ModeSelectBuffer.fill(0);
    std::copy_n(P, WriteParameters.size(), ModeSelectBuffer.data() + 8);
    // The list is the 8-byte header, the page's 2 leading bytes and the P[1] bytes after them:
    // P[1] = 50 gives 60.
    if (ModeSelect10(ModeSelectBuffer.data(), static_cast<uint8_t>(P[1] + 10))) WriteTypes |= type;
  }
}

bool TSCSIDevice::SelectWhenNotBusy(const std::string& Entry) {
  constexpr int kBusyPolls = 300;
  SetDeviceID(Entry);
  for (int poll = 0; poll < kBusyPolls; ++poll) {
    TestUnitReady(5000);
    if (!TargetBusy) {
      // The first selection queried a busy drive, so it is repeated once the drive is free. True
      // means no longer busy, not that a disc is ready.
      if (poll > 0) SetDeviceID(Entry);
      return true;
    }
    Sleep(100);
  }
  return false;
}
