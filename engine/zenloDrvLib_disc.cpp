// What disc is in the drive: media type, status, sessions, used space and capacity.
#include <algorithm>
#include <cstring>

#include "zenloBytes.h"
#include "zenloDrvLib.h"

const std::array<const char*, 15> MediaTypeNames = {
    "UNKNOWN", "CD-ROM", "CD-R",   "CD-RW", "DVD-ROM",  "DVD-R",  "DVD-RAM", "DVD-RW",
    "DVD-RW",  "DVD-RW", "DVD+RW", "DVD+R", "DDCD-ROM", "DDCD-R", "DDCD-RW"};

uint16_t CurrentMediaType = 0;

namespace {

struct ProfileInfo {
  uint16_t Profile;
  uint8_t MediaType;  // 0 when the engine has no media type for it
  const char* Name;
  bool Erasable;
};

constexpr ProfileInfo kProfiles[] = {
    {0x0001, 0, "Non-removable disk", false},
    {0x0002, 0, "Removable disk", false},
    {0x0003, 0, "MO Eraseable", true},
    {0x0004, 0, "MO Write Once", false},
    {0x0005, 0, "AS-MO", false},
    {0x0008, 1, "CD-ROM", false},
    {0x0009, 2, "CD-R", false},
    {0x000A, 3, "CD-RW", true},
    {0x0010, 4, "DVD-ROM", false},
    {0x0011, 5, "DVD-R", false},
    {0x0012, 6, "DVD-RAM", false},
    {0x0013, 8, "DVD-RW Restricted Overwrite", true},
    {0x0014, 9, "DVD-RW Sequential Recording", true},
    {0x001A, 10, "DVD+RW", true},
    {0x001B, 11, "DVD+R", false},
    {0x0020, 12, "DDCD-ROM", false},
    {0x0021, 13, "DDCD-R", false},
    {0x0022, 14, "DDCD-RW", true},
};

const ProfileInfo* FindProfile(uint16_t profile) {
  for (const ProfileInfo& p : kProfiles)
    if (p.Profile == profile) return &p;
  return nullptr;
}

// An absolute CD time as blocks; the 150-frame lead-in offset is not taken off.
uint32_t MsfBlocks(const uint8_t* msf) {
  return msf[0] * 4500u + msf[1] * 75u + msf[2];
}

uint8_t SessionStatus() {
  return DiscInformation[2] & 0x03;
}

// Where the written part of a track ends. A closed track has no valid next writable address
// (drives send 0 there), so its end is its start plus its size.
uint32_t WrittenEnd(const TTrackInformation& ti) {
  return (ti.ValidFlags & 0x01) ? ti.NextWritable : ti.TrackStart + ti.TrackSize;
}

}  // namespace

uint8_t TSCSIDevice::GetMediaType() {
  std::array<uint8_t, 114> config{};
  if (GetConfiguration(2, 0, config.size(), config.data())) {
    const ProfileInfo* p = FindProfile(GetBE16(config.data() + 6));
    if (p && p->MediaType) return p->MediaType;
  }
  if (ReadTOC(4, ATIP.data(), true, 0, 0, 26)) {
    if (!(ATIP[6] & 0x80)) return 1;
    return (ATIP[6] & 0x40) ? 3 : 2;
  }
  if (ReadDiscInformation()) return (DiscInformation[2] & 0x10) ? 3 : 2;
  if (TestUnitReady(5000)) return 1;
  return 0;
}

int32_t TSCSIDevice::GetDiscStatus() {
  return ReadDiscInformation() ? SessionStatus() : -1;
}

uint16_t TSCSIDevice::GetSessionCount() {
  if (!ReadDiscInformation() || SessionStatus() == 0) return 0;
  uint16_t n = DiscInformation[4];
  if (n > 0 && (DiscInformation[2] & 0x0C) == 0) --n;  // the empty session waiting for data
  return n;
}

bool TSCSIDevice::IsErasable() {
  if (ReadDiscInformation()) return (DiscInformation[2] & 0x10) != 0;
  CurrentMediaType = GetMediaType();
  return CurrentMediaType == 6 || CurrentMediaType == 8 || CurrentMediaType == 9 ||
         CurrentMediaType == 10;
}

uint32_t TSCSIDevice::IsoVolumeSize() {
  std::array<uint8_t, 2048> sector;
  for (uint32_t lba = 16; lba <= 32; ++lba) {
    sector.fill(0);
    if (!Read10(lba, 1, sector.size(), sector.data())) continue;
    if ((sector[0] == 1 || sector[0] == 2) && std::memcmp(sector.data() + 1, "CD001", 5) == 0)
      return uint32_t{sector[80]} | uint32_t{sector[81]} << 8 | uint32_t{sector[82]} << 16 |
             uint32_t{sector[83]} << 24;
  }
  return 0;
}

uint8_t TSCSIDevice::PrepareDiscQuery() {
  const uint8_t t = GetMediaType();
  const bool finalize = FinalizeDisc;
  FinalizeDisc = true;
  SetWriteParameters(false, UnderrunProtection, CurrentMediaType);
  FinalizeDisc = finalize;
  DiscInformation[6] = 0;
  ReadDiscInformation();
  return t;
}

uint32_t TSCSIDevice::GetUsedSpace() {
  const uint8_t t = PrepareDiscQuery();
  const TTrackInformation& ti = TrackInformation;
  uint32_t blocks, length;
  if (t < 4) {
    const uint16_t n = GetSessionCount();
    uint32_t r = 0;
    if (ReadTrackInformation(static_cast<uint8_t>(n + 1)))
      r = ti.NextWritable == 0xFFFFFFFF ? ti.TrackSize : ti.NextWritable;
    if (n == 0 || r != 0) return r;
    uint32_t lastLBA;
    if (ReadCapacity(lastLBA, length)) {
      if (lastLBA <= 0x7F000000) return lastLBA;
      return ReadFormatCapacities(blocks, length) ? blocks : 0;
    }
    if (ReadTrackInformation(static_cast<uint8_t>(GetSessionCount() + 1))) return ti.FreeBlocks;
    return r;
  }
  if (!ReadTrackInformation(DiscInformation[6]) || ti.TrackSize == 0xFFFFFFFF) return 0;
  switch (t) {
    case 8:
    case 9:
      // A track with nothing written (an appendable disc's next one too) starts where the used
      // part ends; 0 on a blank disc.
      if (ReadFormatCapacities(blocks, length))
        return ti.TrackSize == ti.FreeBlocks ? ti.TrackStart : ti.TrackStart + ti.TrackSize;
      return WrittenEnd(ti);
    case 6:
    case 10:
      return IsoVolumeSize();
    default:
      return WrittenEnd(ti);
  }
}

uint32_t TSCSIDevice::GetDiscCapacity() {
  const uint8_t t = PrepareDiscQuery();
  const TTrackInformation& ti = TrackInformation;
  uint32_t blocks, length;
  if (t >= 4) {
    if (!ReadTrackInformation(DiscInformation[6])) return 0;
    if ((t == 6 || t == 10 || t == 8) && ReadFormatCapacities(blocks, length)) return blocks;
    return ti.FreeBlocks + WrittenEnd(ti);
  }
  uint32_t out = 0;
  const uint16_t n = GetSessionCount();
  if (ReadTOC(4, ATIP.data(), true, 0, 0, 26)) {
    out = MsfBlocks(ATIP.data() + 12);
    uint32_t lastLBA;
    if (out < 20000 && ReadCapacity(lastLBA, length) && lastLBA > out) out = lastLBA;
  } else if (ReadFormatCapacities(blocks, length)) {
    out = blocks;
    if (blocks == 0xFFFD0001) {
      out = 0;
      if (ReadTrackInformation(static_cast<uint8_t>(n + 1)) ||
          ReadTrackInformation(static_cast<uint8_t>(n)))
        out = ti.FreeBlocks + ti.TrackStart;
    }
  } else {
    if (ReadTrackInformation(static_cast<uint8_t>(n))) return ti.FreeBlocks + ti.TrackStart;
    if (ReadFormatCapacities(blocks, length)) return blocks;
  }
  if (out == 0xFFFFFFFF) out = GetUsedSpace();
  return out;
}

void TSCSIDevice::GetDiscInfo(TDisc& Out) {
  TDisc d;
  if (!TestUnitReady(5000)) {
    WaitUntilReady(3000, 5000);
    if (!TestUnitReady(5000)) {
      Disc = Out = d;
      return;
    }
  }
  d.Ready = true;
  std::array<uint8_t, 114> a{};
  if (ReadTOC(0, a.data(), false, 0, 0, a.size())) {
    ReadTOC(0, a.data(), false, a[3], 0, a.size());
    uint8_t sessions[4] = {};
    if (ReadTOC(1, sessions, false, 0, 0, sizeof sessions)) {
      d.FirstSession = sessions[2];
      d.LastSession = sessions[3];
    }
    d.Capacity = ReadTOC(4, ATIP.data(), true, 0, 0, 26) ? MsfBlocks(ATIP.data() + 12) : 0;
    d.MediaName = "CD-ROM";
  }
  a.fill(0);
  if (GetConfiguration(2, 0, a.size(), a.data())) {
    d.Profile = GetBE16(a.data() + 6);
    const ProfileInfo* p = FindProfile(d.Profile);
    d.MediaName = p ? p->Name : "???????";
    d.Erasable = p && p->Erasable;
    uint32_t blocks, length;
    if (!ReadTrackInformation(GetMediaType() >= 4 ? 1 : 255)) {
      d.LastLBA = TrackInformation.NextWritable;
      d.Capacity = TrackInformation.NextWritable + TrackInformation.FreeBlocks;
      d.BlockLength = 2048;
      ReadDiscInformation();
    } else if (ReadFormatCapacities(blocks, length)) {
      d.LastLBA = blocks;
      d.BlockLength = 2048;
      d.Capacity = std::max(d.Capacity, d.LastLBA);
    }
  }
  if (ReadDiscInformation()) {
    d.DiscStatus = SessionStatus();
    d.LastSessionState = (DiscInformation[2] >> 2) & 0x03;
    d.Erasable = (DiscInformation[2] & 0x10) != 0;
  } else {
    ReadCapacity(d.LastLBA, d.BlockLength);
    if (ReadTrackInformation(0)) d.MediaName = "CD-ROM";
  }
  if (d.LastLBA > d.Capacity) d.Capacity = d.LastLBA;
  Disc = Out = d;
}

std::string DescriptorText(const uint8_t* Field, size_t Length) {
  const auto* text = reinterpret_cast<const char*>(Field);
  size_t n = 0;
  while (n < Length && text[n] != '\0') ++n;
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  return std::string(text, n);
}
