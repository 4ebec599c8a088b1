// LayoutImage: the sector of every structure, directory and file of the volume.
#include <filesystem>

#include "zenloCDBC.h"
#include "zenloCDBC_extent.h"
#include "zenloConst.h"
#include "zenloISOLib.h"
#include "zenloStreamEx.h"

namespace {

// Files from this size on start on 64 KiB in an image file: at most 0.2 % of them is padding.
constexpr int64_t kLargePageFileBytes = 32 << 20;

int64_t PathTableBytes(const std::vector<TDEntry*>& Order, TTree Tree) {
  int64_t bytes = 10;  // the root
  for (size_t i = 1; i < Order.size(); ++i) {
    const TDEntry& d = *Order[i];
    const std::string id = Tree == TTree::Iso ? IsoPathIdentifier(d) : JolietPathIdentifier(d);
    bytes += static_cast<int64_t>(PathTableRecordLength(id.size()));
  }
  return bytes;
}

// Sizes every extent of one tree in Directories order; returns the sectors of the whole area.
int64_t SizeExtents(const std::vector<std::unique_ptr<TDEntry>>& Dirs, TTree Tree) {
  int64_t sectors = 0;
  for (const auto& d : Dirs) {
    const int64_t bytes = PlaceExtentRecords(*d, Tree, [](auto&&...) {});
    if (Tree == TTree::Iso) {
      d->IsoOffset = static_cast<int32_t>(sectors);
      d->IsoSize = bytes;
    } else {
      d->JolietOffset = static_cast<int32_t>(sectors);
      d->JolietSize = bytes;
    }
    sectors += bytes / SectorBytes;
  }
  return sectors;
}

}  // namespace

std::string ChildIdentifier(const TFEntry& Entry, TTree Tree) {
  return Tree == TTree::Iso ? IsoIdentifier(Entry) : JolietIdentifier(Entry);
}

bool TZenloCDBurner::LayoutImage(bool ForImageFile, TDEntry* ImportTarget) {
  LayoutError.clear();
  std::error_code ec;
  if (BootImageFile.empty() || !std::filesystem::is_regular_file(BootImageFile, ec))
    BootImageEnabled = false;
  DoDebug = false;
  StartAddress = 0;
  if (!ForImageFile) PrepareDiscLayout(ImportTarget);
  for (const auto& d : Directories) MakeIsoNamesUnique(*d);
  OrderPathTables(IsoOrder, JolietOrder);

  int64_t k = StartAddress + 16;  // primary descriptor
  if (BootImageEnabled) ++k;
  if (JolietFileSystem) ++k;
  ++k;  // terminator

  IsoPathTableBytes = static_cast<int32_t>(PathTableBytes(IsoOrder, TTree::Iso));
  IsoPathTableL = static_cast<int32_t>(k + 1);
  IsoPathTableM = static_cast<int32_t>(IsoPathTableL + SectorsOf(IsoPathTableBytes));
  JolietPathTableL = static_cast<int32_t>(IsoPathTableM + SectorsOf(IsoPathTableBytes));
  k = JolietPathTableL;
  JolietPathTableBytes = 0;
  JolietPathTableM = 0;
  if (JolietFileSystem) {
    JolietPathTableBytes = static_cast<int32_t>(PathTableBytes(JolietOrder, TTree::Joliet));
    JolietPathTableM = static_cast<int32_t>(JolietPathTableL + SectorsOf(JolietPathTableBytes));
    k = JolietPathTableM + SectorsOf(JolietPathTableBytes);
  }

  IsoDirArea = static_cast<int32_t>(k);
  const int64_t isoSectors = SizeExtents(Directories, TTree::Iso);
  IsoDirBytes = static_cast<int32_t>(isoSectors * SectorBytes);
  k += isoSectors;
  JolietDirArea = 0;
  JolietDirBytes = 0;
  if (JolietFileSystem) {
    JolietDirArea = static_cast<int32_t>(k);
    const int64_t jolietSectors = SizeExtents(Directories, TTree::Joliet);
    JolietDirBytes = static_cast<int32_t>(jolietSectors * SectorBytes);
    k += jolietSectors;
  }

  BootCatalogLocation = BootImageLocation = BootImageSectors = 0;
  if (BootImageEnabled) {
    int64_t bootBytes = 0;
    try {
      TFileStreamEx boot(BootImageFile, TFileStreamEx::fmOpenRead | TFileStreamEx::fmShareDenyNone);
      bootBytes = boot.GetSize();
    } catch (const std::exception&) {
      LayoutError = FormatMessage(zenloConst::kCantOpenFile, BootImageFile.c_str());
      DebugMessage(LayoutError, 0);
      return false;
    }
    BootCatalogLocation = static_cast<int32_t>(k);
    BootImageLocation = static_cast<int32_t>(k + 1);
    BootImageSectors = static_cast<int32_t>(SectorsOf(bootBytes));
    k += 1 + BootImageSectors;
  }

  LeadPadding = 150 - k;
  FirstFileLocation = static_cast<int32_t>(k < 150 ? 150 : k);

  FileSectors = 0;
  for (const auto& e : Files) {
    if (e->Imported) continue;
    if (const TDEntry* d = e->Directory) {
      e->Location = d->IsoOffset;
      e->JolietLocation = d->JolietOffset;
      e->Size = d->IsoSize;
      e->JolietSize = d->JolietSize;
    } else if (e->Size == 0) {
      e->JolietSize = 0;
      e->Location = e->JolietLocation = 0;
    } else {
      // An image file's large files start on 4 KiB, the block size at which file systems
      // can share their data with the source instead of copying it; the largest on 64 KiB,
      // where the page cache copies them in large pages (a quarter faster on ext4).
      if (ForImageFile && DirectImageCopy && e->Size >= TCacheThread::DirectCopyBytes) {
        const int64_t align = e->Size >= kLargePageFileBytes ? 32 : 2;
        FileSectors += (align - (FirstFileLocation + FileSectors) % align) % align;
      }
      e->JolietSize = e->Size;
      e->Location = e->JolietLocation = static_cast<int32_t>(FileSectors);
      FileSectors += SectorsOf(e->Size);
    }
  }

  VolumeSize = FirstFileLocation + FileSectors;
  ImageSize = VolumeSize - StartAddress;
  return true;
}

int64_t TZenloCDBurner::GetImageSize() const {
  return WritePostGap && ImageSize < 300 ? 300 : ImageSize;
}
