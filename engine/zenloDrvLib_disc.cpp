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

// Dvd, WriteOnce, Rewritable, GrownInPlace, TestWrite, ReadOnly. DVD-RAM and DVD-RW get no
// test bit in the write parameters and DVD+ media cannot simulate: a test write would record.
constexpr std::array<TMediaTraits, 15> kMediaTraits{{
    {false, false, false, false, false, false},  // UNKNOWN
    {false, false, false, false, false, true},   // CD-ROM
    {false, true, false, false, true, false},    // CD-R
    {false, false, true, false, true, false},    // CD-RW
    {true, false, false, false, false, true},    // DVD-ROM
    {true, true, false, false, true, false},     // DVD-R
    {true, false, true, true, false, false},     // DVD-RAM
    {true, false, true, false, false, false},    // DVD-RW
    {true, false, true, true, false, false},     // DVD-RW restricted overwrite
    {true, false, true, false, false, false},    // DVD-RW sequential recording
    {true, false, true, true, false, false},     // DVD+RW
    {true, true, false, false, false, false},    // DVD+R
    {true, false, false, false, false, true},    // DDCD-ROM
    {true, true, false, false, true, false},     // DDCD-R
    {true, false, true, false, true, false},     // DDCD-RW
}};

}  // namespace

const TMediaTraits& MediaTraits(uint16_t MediaType) {
  return kMediaTraits[MediaType < kMediaTraits.size() ? MediaType : uint16_t{mtUnknown}];
}

namespace {

struct ProfileInfo {
  uint16_t Profile;
  uint8_t MediaType;  // mtUnknown when the engine has no media type for it
  const char* Name;
  bool Erasable;
};

constexpr ProfileInfo kProfiles[] = {
    {0x0001, mtUnknown, "Non-removable disk", false},
    {0x0002, mtUnknown, "Removable disk", false},
    {0x0003, mtUnknown, "MO Eraseable", true},
    {0x0004, mtUnknown, "MO Write Once", false},
    {0x0005, mtUnknown, "AS-MO", false},
    {0x0008, mtCdRom, "CD-ROM", false},
    {0x0009, mtCdR, "CD-R", false},
    {0x000A, mtCdRw, "CD-RW", true},
    {0x0010, mtDvdRom, "DVD-ROM", false},
    {0x0011, mtDvdR, "DVD-R", false},
    {0x0012, mtDvdRam, "DVD-RAM", false},
    {0x0013, mtDvdRwRestricted, "DVD-RW Restricted Overwrite", true},
    {0x0014, mtDvdRwSequential, "DVD-RW Sequential Recording", true},
    {0x001A, mtDvdPlusRw, "DVD+RW", true},
    {0x001B, mtDvdPlusR, "DVD+R", false},
    {0x0020, mtDdcdRom, "DDCD-ROM", false},
    {0x0021, mtDdcdR, "DDCD-R", false},
    {0x0022, mtDdcdRw, "DDCD-RW", true},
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
  const TDriveAccess access(*this);
  if (!access) return 0;
  std::array<uint8_t, 114> config{};
  if (GetConfiguration(2, 0, config.size(), config.data())) {
    const ProfileInfo* p = FindProfile(GetBE16(config.data() + 6));
    if (p && p->MediaType) return p->MediaType;
  }
  if (ReadTOC(4, ATIP.data(), true, 0, 0, 26)) {
    if (!(ATIP[6] & 0x80)) return mtCdRom;
    return (ATIP[6] & 0x40) ? mtCdRw : mtCdR;
  }
  if (ReadDiscInformation()) return (DiscInformation[2] & 0x10) ? mtCdRw : mtCdR;
  if (TestUnitReady(5000)) return mtCdRom;
  return mtUnknown;
}

int32_t TSCSIDevice::GetDiscStatus() {
  const TDriveAccess access(*this);
  if (!access) return 0;
  return ReadDiscInformation() ? SessionStatus() : -1;
}

uint16_t TSCSIDevice::GetSessionCount() {
  const TDriveAccess access(*this);
  if (!access) return 0;
  if (!ReadDiscInformation() || SessionStatus() == 0) return 0;
  uint16_t n = DiscInformation[4];
  if (n > 0 && (DiscInformation[2] & 0x0C) == 0) --n;  // the empty session waiting for data
  return n;
}

bool TSCSIDevice::IsErasable() {
  const TDriveAccess access(*this);
  if (!access) return false;
  if (ReadDiscInformation()) return (DiscInformation[2] & 0x10) != 0;
  CurrentMediaType = GetMediaType();
  return MediaTraits(CurrentMediaType).Dvd && MediaTraits(CurrentMediaType).Rewritable;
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
  const TDriveAccess access(*this);
  if (!access) return 0;
  const uint8_t t = PrepareDiscQuery();
  const TTrackInformation& ti = TrackInformation;
  uint32_t blocks, length;
  if (!MediaTraits(t).Dvd) {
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
    case mtDvdRwRestricted:
    case mtDvdRwSequential:
      // A track with nothing written (an appendable disc's next one too) starts where the used
      // part ends; 0 on a blank disc.
      if (ReadFormatCapacities(blocks, length))
        return ti.TrackSize == ti.FreeBlocks ? ti.TrackStart : ti.TrackStart + ti.TrackSize;
      return WrittenEnd(ti);
    case mtDvdRam:
    case mtDvdPlusRw:
      return IsoVolumeSize();
    default:
      return WrittenEnd(ti);
  }
}

uint32_t TSCSIDevice::GetDiscCapacity() {
  const TDriveAccess access(*this);
  if (!access) return 0;
  const uint8_t t = PrepareDiscQuery();
  const TTrackInformation& ti = TrackInformation;
  uint32_t blocks, length;
  if (MediaTraits(t).Dvd) {
    if (!ReadTrackInformation(DiscInformation[6])) return 0;
    if (MediaTraits(t).GrownInPlace && ReadFormatCapacities(blocks, length)) return blocks;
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
  const TDriveAccess access(*this);
  if (!access) return;
  TDisc d;
  if (!TestUnitReady(5000)) {
    // An empty tray answers at once: only a drive that may still get ready is waited for.
    if (SenseData[12] != 0x3A) WaitUntilReady(3000, 5000);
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
    if (!ReadTrackInformation(MediaTraits(GetMediaType()).Dvd ? 1 : 255)) {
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
