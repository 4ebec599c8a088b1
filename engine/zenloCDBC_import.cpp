// Session import: reads the volume of one recorded session back into the project tree.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/datetime.h"
#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

constexpr uint32_t kSector = 2048;
constexpr size_t kRecordHeader = 33;
// ISO 9660 allows 8 levels; anything this deep is a crafted chain, not a real tree.
constexpr int kMaxDepth = 64;
// More directory sectors than the largest project the tables can hold would take.
constexpr uint32_t kMaxDirectorySectors = 131072;

// The record's date as a packed DOS date-time; 0 (not a DOS time) when it has none, so that
// the entry gets the current time.
uint32_t RecordDosTime(const uint8_t* r) {
  TDateTimeFields f;
  f.Year = 1900 + r[18], f.Month = r[19], f.Day = r[20];
  const TDateTimeFields date = DecodeDateTime(EncodeDateTime(f));
  if (date.Year != f.Year || date.Month != f.Month || date.Day != f.Day) f = TDateTimeFields{};
  // An impossible time of day would end the whole import; the date is kept at midnight.
  if (r[21] <= 23 && r[22] <= 59 && r[23] <= 59) f.Hour = r[21], f.Minute = r[22], f.Second = r[23];
  return DateTimeToDosTime(EncodeDateTime(f));
}

// The sections of one file read so far. Only sections that follow each other on the disc in
// order make a file, each but the last a whole number of sectors: that is what writers make,
// and it keeps a hostile chain from overlapping, going backwards or reaching beyond the volume
// (the joined extent is checked as one).
struct TSections {
  std::vector<uint8_t> First;  // the first section's record; empty when none is open
  uint64_t Size = 0;
  uint64_t NextExtent = 0;

  // Whether Record is the next section of the open file: the same identifier, where it must be.
  bool Continues(const uint8_t* Record) const {
    return Record[32] == First[32] &&
           std::memcmp(Record + kRecordHeader, First.data() + kRecordHeader, Record[32]) == 0 &&
           GetLE32(Record + 2) == NextExtent && !(Record[25] & 0x02);
  }
  // Takes a file section with the multi-extent flag (true); false for any other record.
  bool Add(const uint8_t* Record) {
    if ((Record[25] & (kMultiExtentFlag | 0x02)) != kMultiExtentFlag) return false;
    const uint32_t bytes = GetLE32(Record + 10);
    if (First.empty()) {
      First.assign(Record, Record + Record[0]);
      Size = bytes;
      NextExtent = GetLE32(Record + 2);
    }
    NextExtent += bytes / kSector;
    return true;
  }
};

}  // namespace

bool TZenloCDBurner::ImportSession(uint8_t SessionNumber, TDEntry* Target) {
  if (!Target) Target = RootDirectory;
  const uint16_t count = GetSessionCount();
  if (count == 0) return false;
  const int session = SessionNumber == 255 || SessionNumber > count ? count : SessionNumber;
  if (session == 0) return false;
  DebugMessage(">>> " + FormatMessage(zenloConst::kImportingSession, session), 1);
  if (!ReadTrackInformation(static_cast<uint8_t>(session))) {
    DebugMessage(
        std::string(">>> ") + zenloConst::kErrorImportingSession + " # " + std::to_string(session),
        4);
    return false;
  }
  const uint64_t start = TrackInformation.TrackStart;
  const uint64_t trackEnd = start + TrackInformation.TrackSize;
  std::vector<uint8_t> sector(kSector);
  for (const uint8_t type : {uint8_t{2}, uint8_t{1}}) {
    for (uint64_t lba = start + 16; lba <= start + 36 && lba <= UINT32_MAX; ++lba) {
      if (!Read10(static_cast<uint32_t>(lba), 1, kSector, sector.data())) continue;
      if (std::memcmp(sector.data() + 1, "CD001", 5) != 0) continue;
      if (sector[0] == 0xFF) break;
      if (sector[0] == type) {
        ImportFromDescriptor(sector.data(), type == 2, Target, start, trackEnd);
        return true;
      }
    }
  }
  DebugMessage(">>> " + FormatMessage(zenloConst::kIsoImageNotFound, session), 4);
  return false;
}

bool TZenloCDBurner::ImportFromDescriptor(const uint8_t* Descriptor, bool Joliet, TDEntry* Target,
                                          uint64_t SessionStart, uint64_t TrackEnd) {
  // Nothing of this session or an earlier one lies beyond the end of its track or of its
  // volume (writers count the volume space from sector 0 or from the session's start).
  struct Bound {
    TImportWalk& walk;
    ~Bound() {
      walk.VolumeSectors = UINT32_MAX;
      // Later additions to the tree merge with what the import made, as with any entry.
      walk.MadeFiles.clear();
      walk.MadeDirectories.clear();
    }
  } bound{ImportWalk};
  const uint64_t end = std::max(TrackEnd, SessionStart + GetLE32(Descriptor + 80));
  ImportWalk.VolumeSectors = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
  const uint32_t extent = GetLE32(Descriptor + 158), length = GetLE32(Descriptor + 166);
  if (!InsideVolume(extent, length))
    DebugMessage(FormatMessage(zenloConst::kRecordOutsideVolume, extent), 4);
  return Joliet ? ImportJolietDirectory(extent, length, Target)
                : ImportIsoDirectory(extent, length, Target);
}

bool TZenloCDBurner::ImportJolietDirectory(uint32_t Extent, uint32_t Length, TDEntry* Dir) {
  return ImportDirectory<true>(Extent, Length, Dir);
}

bool TZenloCDBurner::ImportIsoDirectory(uint32_t Extent, uint32_t Length, TDEntry* Dir) {
  return ImportDirectory<false>(Extent, Length, Dir);
}

bool TZenloCDBurner::InsideVolume(uint32_t Extent, uint64_t Bytes) const {
  return uint64_t{Extent} + (Bytes + kSector - 1) / kSector <= ImportWalk.VolumeSectors;
}

template <bool Joliet>
bool TZenloCDBurner::ImportDirectory(uint32_t Extent, uint32_t Length, TDEntry* Dir) {
  TImportWalk& walk = ImportWalk;
  if (walk.Depth == 0) {
    walk.Walked.clear();
    walk.SectorsLeft = kMaxDirectorySectors;
  }
  const uint32_t sectors = static_cast<uint32_t>((uint64_t{Length} + kSector - 1) / kSector);
  if (!Dir || sectors == 0 || !InsideVolume(Extent, Length) || walk.Depth >= kMaxDepth ||
      !walk.Walked.insert(Extent).second)
    return false;
  struct Level {
    int& depth;
    ~Level() { --depth; }
  } level{++walk.Depth};

  std::vector<uint8_t> buffer(kSector);
  TSections sections;
  auto dropSections = [&] {
    if (sections.First.empty()) return;
    DebugMessage(FormatMessage(zenloConst::kBrokenSections, GetLE32(sections.First.data() + 2)), 4);
    sections.First.clear();
  };
  bool result = false;
  for (uint32_t i = 0; i < sectors && walk.SectorsLeft > 0; ++i, --walk.SectorsLeft) {
    const uint32_t lba = Extent + i;
    if (!Read10(lba, 1, kSector, buffer.data())) break;
    size_t pos = 0;
    if (Joliet && i == 0) {
      for (int k = 0; k < 2 && pos < kSector; ++k) pos += buffer[pos];
    }
    while (pos < kSector - kRecordHeader) {
      const uint8_t* r = buffer.data() + pos;
      // A CD-ROM XA system-use block where a record is expected.
      if (!Joliet && r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0 && r[5] == 0x55 &&
          r[6] == 0x58 && r[7] == 0x41) {
        pos += 14;
        continue;
      }
      const size_t length = r[0];
      if (length == 0) break;  // the rest of the sector is padding
      const size_t n = r[32];
      if (pos + length > kSector || kRecordHeader + n > length) {
        DebugMessage(FormatMessage(zenloConst::kBadRecord, lba), 4);
        // Only a length past the sector leaves no record to find after this one.
        if (pos + length > kSector) break;
        pos += length;
        continue;
      }
      pos += length;
      const uint8_t* id = r + kRecordHeader;
      if (!Joliet) {
        result = true;
        if (n == 1 && (id[0] == 0 || id[0] == 1)) continue;
      }
      if (n >= (Joliet ? 215u : 240u)) {
        DebugMessage(std::string(zenloConst::kImportNameTooLong) + "\n\r" +
                         std::string(reinterpret_cast<const char*>(id), n),
                     4);
        continue;
      }
      result = true;
      const uint32_t bytes = GetLE32(r + 10);
      if (!sections.First.empty()) {
        if (sections.Continues(r)) {
          sections.Size += bytes;
          if (!sections.Add(r)) {
            ImportRecord<Joliet>(sections.First.data(), sections.Size, Dir);
            sections.First.clear();
          } else if (bytes == 0 || bytes % kSector != 0) {
            dropSections();
          }
          continue;
        }
        dropSections();
      }
      if (!sections.Add(r))
        ImportRecord<Joliet>(r, bytes, Dir);
      else if (bytes == 0 || bytes % kSector != 0)
        dropSections();
    }
  }
  // A file whose last section never came is left out.
  dropSections();
  return result;
}

template <bool Joliet>
void TZenloCDBurner::ImportRecord(const uint8_t* Record, uint64_t Size, TDEntry* Dir) {
  const uint8_t* id = Record + kRecordHeader;
  const size_t n = Record[32];
  ListingRecord listing;
  listing.Name = Joliet ? JolietRecordName(id, n) : IsoRecordName(id, n);
  if (listing.Name.empty()) listing.Name = "_";  // made only of zero bytes: the safe-name rule
  const uint32_t extent = GetLE32(Record + 2);
  const uint8_t flags = Record[25];
  listing.AlternateName = MakeShortName(listing.Name);
  listing.Size = static_cast<int64_t>(Size);
  listing.Attr = (flags & 0x01 ? 0x02 : 0) | (flags & 0x02 ? 0x10 : 0);
  listing.DosTime = RecordDosTime(Record);
  // Sector 0 holds no file data; taking such a record would make a file with no source at all.
  if (!InsideVolume(extent, Size) || (extent == 0 && Size > 0)) {
    DebugMessage(FormatMessage(zenloConst::kRecordOutsideVolume, extent), 4);
    return;
  }
  if (!(flags & 0x02)) {
    const int32_t before = FileCount();
    if (AddFileEntry(Dir, listing, "", static_cast<int32_t>(extent)) && FileCount() > before)
      ImportWalk.MadeFiles.insert(Files.back().get());
    return;
  }
  if (ImportWalk.Walked.count(extent) || ImportWalk.Depth >= kMaxDepth) {
    DebugMessage(FormatMessage(zenloConst::kDirectoryLoop, extent), 4);
    return;
  }
  // A directory the full tables cannot hold is skipped with its content.
  if (TDEntry* sub = AddDirectoryEntry(Dir, listing)) {
    ImportWalk.MadeDirectories.insert(sub);
    ImportDirectory<Joliet>(extent, static_cast<uint32_t>(Size), sub);
  }
}
