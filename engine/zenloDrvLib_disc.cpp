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

bool TSCSIDevice::CommandUnknown() const {
  return (SenseData[2] & 0x0F) == 0x05 && SenseData[12] == 0x20;
}

bool TSCSIDevice::ReadATIP() {
  ATIP.fill(0);
  // Reserved bytes 2 and 3 are zero; a TOC has its first and last track numbers there.
  return ReadTOC(4, ATIP.data(), true, 0, 0, 26) && GetBE16(ATIP.data()) >= 14 && ATIP[2] == 0 &&
         ATIP[3] == 0;
}

bool TSCSIDevice::ReadLastSessionStart(uint8_t& FirstTrack, uint8_t& LastSession, uint32_t& Start) {
  uint8_t a[12] = {};
  // Exactly one descriptor; a format-0 answer holds at least a track and the lead-out. The
  // format goes to byte 9 too, where old ATAPI drives read it (as the kernel's drivers do).
  if (!ReadTOC(1, a, false, 0, 0x40, sizeof a) || GetBE16(a) != 10 || a[3] == 0 || a[6] == 0)
    return false;
  FirstTrack = a[6];
  LastSession = a[3];
  Start = GetBE32(a + 8);
  return true;
}

bool TSCSIDevice::TocTrackInformation(uint8_t Track) {
  const std::array<uint8_t, SENSE_LEN> sense = SenseData;
  const std::string error = ErrorMessage;
  auto refused = [&] {
    SenseData = sense;
    ErrorMessage = error;
    return false;
  };
  // The track's descriptor and the next one (the next track or the lead-out).
  std::array<uint8_t, 20> a{};
  if (Track == 0 || Track == 0xFF || !ReadTOC(0, a.data(), false, Track, 0, a.size()) ||
      GetBE16(a.data()) < 18 || a[2] == 0 || a[6] != Track || (a[14] != Track + 1 && a[14] != 0xAA))
    return refused();
  const uint32_t start = GetBE32(a.data() + 8), next = GetBE32(a.data() + 16);
  if (next < start) return refused();
  uint8_t lastFirst = 0, lastSession = 0;
  uint32_t lastStart = 0;
  // Each session of a data disc holds one track; those of the last one belong to it.
  uint8_t session = Track;
  if (ReadLastSessionStart(lastFirst, lastSession, lastStart) && Track >= lastFirst)
    session = lastSession;
  // A CD's full TOC has each session's lead-out: a track before another session ends there,
  // not where the next session's track starts. Without it, the gap of a multisession CD is
  // taken off: the lead-out (6750 blocks after the first session, 2250 after the others), the
  // next lead-in (4500) and pregap (150).
  uint32_t end = next;
  if (!FullTocSessionEnd(Track, session, end) && Track < lastFirst) {
    const uint32_t gap = Track == 1 ? 11400 : 6900;
    if (next - start > gap) end = next - gap;
  }
  TTrackInformation& ti = TrackInformation;
  ti = {};
  ti.DataLength = sizeof(TTrackInformation) - 2;
  ti.TrackNumber = Track;
  ti.SessionNumber = session;
  ti.TrackMode = a[5] & 0x0F;
  ti.DataMode = 0x01;
  ti.TrackStart = start;
  ti.TrackSize = std::max(end, start) - start;
  ti.LastRecorded = end > start ? end - 1 : start;
  return true;
}

bool TSCSIDevice::FullTocSessionEnd(uint8_t Track, uint8_t& Session, uint32_t& End) {
  std::array<uint8_t, 255> a{};
  // Descriptors of 11 bytes: session, ADR/control, TNO, POINT, time, zero, PMIN PSEC PFRAME.
  if (!ReadTOC(2, a.data(), false, 0, 0x80, a.size())) return false;
  const size_t length = std::min<size_t>(GetBE16(a.data()) + 2u, a.size());
  if (length < 4 + 11 || (length - 4) % 11 != 0 || a[2] == 0 || a[3] < a[2]) return false;
  int session = -1;
  for (size_t at = 4; at + 11 <= length; at += 11)
    if (a[at + 3] == Track) session = a[at];
  for (size_t at = 4; session > 0 && at + 11 <= length; at += 11) {
    if (a[at] != session || a[at + 3] != 0xA2) continue;
    const uint32_t leadOut = MsfBlocks(a.data() + at + 8);
    if (leadOut < 150 || leadOut - 150 > End) return false;  // not this answer's format
    Session = static_cast<uint8_t>(session);
    End = leadOut - 150;
    return true;
  }
  return false;
}

uint32_t TSCSIDevice::RecordedBlocks() {
  uint32_t lastLBA = 0, length = 0;
  if (!ReadCapacity(lastLBA, length) || lastLBA > 0x7F000000) return 0;
  return lastLBA + 1;
}

uint8_t TSCSIDevice::GetMediaType() {
  const TDriveAccess access(*this);
  if (!access) return 0;
  std::array<uint8_t, 114> config{};
  if (GetConfiguration(2, 0, config.size(), config.data())) {
    const ProfileInfo* p = FindProfile(GetBE16(config.data() + 6));
    if (p && p->MediaType) return p->MediaType;
  }
  if (ReadATIP()) {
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
  if (!ReadDiscInformation()) {
    // A drive without the command still counts the sessions of a recorded disc in its TOC.
    uint8_t first = 0, last = 0;
    uint32_t start = 0;
    return CommandUnknown() && ReadLastSessionStart(first, last, start) ? last : 0;
  }
  if (SessionStatus() == 0) return 0;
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
      // The last LBA is a block of the disc: the count is one more.
      if (lastLBA <= 0x7F000000) return lastLBA + 1;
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
  if (ReadATIP()) {
    out = MsfBlocks(ATIP.data() + 12);
    if (out < 20000) out = std::max(out, RecordedBlocks());
  } else if (ReadFormatCapacities(blocks, length)) {
    out = blocks;
    if (blocks == 0xFFFD0001) {
      out = 0;
      if (ReadTrackInformation(static_cast<uint8_t>(n + 1)) ||
          ReadTrackInformation(static_cast<uint8_t>(n)))
        out = ti.FreeBlocks + ti.TrackStart;
    }
  } else {
    // Only an open track has room after its start; a closed one tells nothing of the disc.
    if (ReadTrackInformation(static_cast<uint8_t>(n)) && ti.FreeBlocks > 0)
      return ti.FreeBlocks + ti.TrackStart;
    if (ReadFormatCapacities(blocks, length)) return blocks;
  }
  if (out == 0xFFFFFFFF) out = GetUsedSpace();
  // Every other source failed (a pressed disc in a drive without the commands of writers).
  if (out == 0) out = RecordedBlocks();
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
    d.Capacity = ReadATIP() ? MsfBlocks(ATIP.data() + 12) : 0;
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
