// BuildImageHeader: the volume from its system area up to the file data, in HeaderStream.
#include <algorithm>

#include "os/datetime.h"
#include "zenloCDBC.h"
#include "zenloCDBC_extent.h"
#include "zenloISOLib.h"

namespace {

// The same directories are written once for each name tree. Offsets kept in a directory count from
// DirArea, and the locations of newly added files count from FileArea.
struct TTreeArea {
  TTree Tree;
  int64_t DirArea;   // first sector of the tree's directory area
  int64_t FileArea;  // FirstFileLocation
};

void AppendZeroSectors(std::vector<uint8_t>& Out, int64_t Sectors) {
  Out.resize(Out.size() + static_cast<size_t>(Sectors * SectorBytes), 0);
}

// The root comes first, written from Area alone with itself (number 1) as its parent, so the loop
// skips Order[0]. The other records name their parent by Number, which therefore has to be
// assigned before this runs.
void AppendPathTable(std::vector<uint8_t>& Out, const std::vector<TDEntry*>& Order,
                     const TTreeArea& Area, bool BigEndian) {
  const size_t start = Out.size();
  AppendPathTableRecord(Out, BigEndian, static_cast<uint32_t>(Area.DirArea), 1, kSelfIdentifier);
  for (size_t i = 1; i < Order.size(); ++i) {
    const TDEntry& d = *Order[i];
    const bool iso = Area.Tree == TTree::Iso;
    const std::string id = iso ? IsoPathIdentifier(d) : JolietPathIdentifier(d);
    const int64_t extent = Area.DirArea + (iso ? d.IsoOffset : d.JolietOffset);
    // The parent field of a path table record is 16 bits wide, so a Number above 65535 would wrap
    // to another directory.
    AppendPathTableRecord(Out, BigEndian, static_cast<uint32_t>(extent),
                          static_cast<uint16_t>(d.Parent->Number), id);
  }
  // The length is measured from this table's own start, and zeros fill its last sector so that the
  // next structure begins on a sector boundary.
  const int64_t bytes = static_cast<int64_t>(Out.size() - start);
  Out.resize(start + static_cast<size_t>(SectorsOf(bytes) * SectorBytes), 0);
}

// Writes one directory extent with the records the layout placed.
void AppendExtent(std::vector<uint8_t>& Out, const TDEntry& Dir, const TTreeArea& Area) {
  const bool iso = Area.Tree == TTree::Iso;
  const size_t start = Out.size();
  const auto now = RecordDate(NowDateTime(), TimeZoneOffset);
  // Parent is dereferenced for every directory, so it must not be null even for the root.
  const TDEntry& parent = *Dir.Parent;
  const int64_t bytes = PlaceExtentRecords(
      Dir, Area.Tree,
      [&](int64_t at, TRecordKind kind, const TFEntry* e, const std::string& id, int64_t section) {
        TDirectoryRecord r;
        r.Identifier = id;
        if (kind == TRecordKind::Child) {
          const bool isDir = e->Directory != nullptr;
          const int64_t location = iso ? e->Location : e->JolietLocation;
          const int64_t size = iso ? e->Size : e->JolietSize;
          // The sections of a large file follow each other on the disc.
          const int64_t skipped = section * kSectionBytes;
          // A file with three sections gets kSectionBytes and the multi-extent flag in sections 0
          // and 1. Section 2 has no flag and carries the remaining size - 2 * kSectionBytes bytes.
          const bool more = !isDir && section + 1 < FileSections(size);
          // A directory's location is relative to DirArea. An imported file already has its
          // absolute sector from the earlier session, while a new file's location is relative to
          // FileArea. An empty file gets no extent here.
          if (isDir)
            r.Extent = static_cast<uint32_t>(Area.DirArea + location);
          else if (size != 0)
            r.Extent = static_cast<uint32_t>((e->Imported ? location : Area.FileArea + location) +
                                             skipped / SectorBytes);
          r.DataLength = static_cast<uint32_t>(more ? kSectionBytes : size - skipped);
          r.Date = RecordDate(e->DateTime, TimeZoneOffset);
          // The DOS hidden bit 0x02 becomes the record's hidden bit 0x01, the reverse of what
          // ImportRecord does; 0x02 in the record marks a directory.
          r.Flags = static_cast<uint8_t>((isDir ? 0x02 : 0) | (e->Attr & 0x02 ? 0x01 : 0) |
                                         (more ? kMultiExtentFlag : 0));
        } else {
          const TDEntry& d = kind == TRecordKind::Self ? Dir : parent;
          r.Extent = static_cast<uint32_t>(Area.DirArea + (iso ? d.IsoOffset : d.JolietOffset));
          r.DataLength = static_cast<uint32_t>(iso ? d.IsoSize : d.JolietSize);
          r.Date = now;
          r.Flags = 0x02;
        }
        // Growing with zeros leaves any gap before a record zero-filled, and a zero length byte
        // tells a reader that the rest of the sector is padding. The resize can move the buffer,
        // so Out.data() is read only after it.
        const size_t end = start + static_cast<size_t>(at) + DirectoryRecordLength(id.size());
        if (Out.size() < end) Out.resize(end, 0);
        PutDirectoryRecord(Out.data() + start + at, r);
      });
  Out.resize(start + static_cast<size_t>(bytes), 0);
}

}  // namespace

// Everything is appended in disc order and nothing is moved afterwards. The locations, sizes and
// directory orders must already be computed and must match the position each part reaches here.
bool TZenloCDBurner::BuildImageHeader(bool ForImageFile, TDEntry* ImportTarget) {
  LastHeaderForImageFile = ForImageFile;
  LastHeaderImportTarget = ImportTarget;
  HeaderStream.clear();
  // Widening to 64 bits before the subtraction avoids a 32-bit overflow. FirstFileLocation must
  // not lie below StartAddress, or the cast would ask for an enormous reservation.
  HeaderStream.reserve(
      static_cast<size_t>((int64_t{FirstFileLocation} - StartAddress) * SectorBytes));
  // ISO 9660 leaves the first 16 sectors to the system, so the descriptors start at sector 16,
  // where ImportSession begins its search.
  AppendZeroSectors(HeaderStream, 16);

  TVolumeDescriptorFields fields{IdSystem,          IdVolume,      IdVolumeSet,     IdPublisher,
                                 IdPreparer,        IdApplication, FileCopyright,   FileAbstract,
                                 FileBibliographic, DateCreation,  DateModification};
  fields.VolumeSize = static_cast<uint32_t>(VolumeSize);
  // Returns a copy of the shared fields after overwriting all five tree-dependent ones, so no
  // primary tree value remains in the Joliet descriptor.
  auto describe = [&](int32_t PathBytes, int32_t PathL, int32_t PathM, int32_t Area, int64_t Root) {
    fields.PathTableBytes = static_cast<uint32_t>(PathBytes);
    fields.PathTableL = static_cast<uint32_t>(PathL);
    fields.PathTableM = static_cast<uint32_t>(PathM);
    fields.RootExtent = static_cast<uint32_t>(Area);
    fields.RootBytes = static_cast<uint32_t>(Root);
    return fields;
  };
  AppendPrimaryDescriptor(HeaderStream, describe(IsoPathTableBytes, IsoPathTableL, IsoPathTableM,
                                                 IsoDirArea, RootDirectory->IsoSize));
  // El Torito expects the boot record in sector 17, directly after the primary descriptor, so it
  // has to precede the Joliet one.
  if (BootImageEnabled) AppendBootRecord(HeaderStream, static_cast<uint32_t>(BootCatalogLocation));
  if (JolietFileSystem)
    AppendJolietDescriptor(HeaderStream,
                           describe(JolietPathTableBytes, JolietPathTableL, JolietPathTableM,
                                    JolietDirArea, RootDirectory->JolietSize));
  AppendTerminator(HeaderStream);

  std::fill(DescriptorCopy.begin(), DescriptorCopy.end(), 0xFF);
  // Taken before the path tables are added, so the copy holds just the system area and the
  // descriptors: 18 sectors without boot and Joliet, 20 with both. DescriptorCopy must be at least
  // that large.
  std::copy(HeaderStream.begin(), HeaderStream.end(), DescriptorCopy.begin());
  DescriptorCopyLength = static_cast<int32_t>(HeaderStream.size());

  const TTreeArea iso{TTree::Iso, IsoDirArea, FirstFileLocation};
  const TTreeArea joliet{TTree::Joliet, JolietDirArea, FirstFileLocation};
  AppendPathTable(HeaderStream, IsoOrder, iso, false);
  AppendPathTable(HeaderStream, IsoOrder, iso, true);
  if (JolietFileSystem) {
    AppendPathTable(HeaderStream, JolietOrder, joliet, false);
    AppendPathTable(HeaderStream, JolietOrder, joliet, true);
  }
  // The extents of one tree are contiguous and follow the order of Directories, so the stored
  // offsets must have been assigned in that same order.
  for (const auto& d : Directories) AppendExtent(HeaderStream, *d, iso);
  if (JolietFileSystem)
    for (const auto& d : Directories) AppendExtent(HeaderStream, *d, joliet);
  if (BootImageEnabled)
    AppendBootCatalog(HeaderStream, static_cast<uint32_t>(BootImageSectors),
                      static_cast<uint32_t>(BootImageLocation));
  if (LeadPadding > 0) AppendZeroSectors(HeaderStream, LeadPadding);

  // VolumeSize includes the sectors before StartAddress: with a start of 11400 and a volume size
  // of 31400, the image itself is 20000 sectors.
  ImageSize = VolumeSize - StartAddress;
  DoDebug = true;
  return true;
}
