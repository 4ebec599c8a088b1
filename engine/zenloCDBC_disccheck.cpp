// What a front end asks about the disc before an operation: the last volume's texts, the free
// space of a task, and whether the disc can take a volume of some size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zenloCDBC.h"
#include "zenloISOLib.h"

namespace {

constexpr uint32_t kSector = 2048;

bool IsDescriptor(const std::vector<uint8_t>& sector) {
  return std::memcmp(sector.data() + 1, "CD001", 5) == 0;
}

std::string Text(const std::vector<uint8_t>& sector, size_t offset, size_t length) {
  return DescriptorText(sector.data() + offset, length);
}

}  // namespace

TZenloCDBurner::TVolumeTexts TZenloCDBurner::ReadLastVolume() {
  TVolumeTexts v;
  // The volume a system mounts starts with the last complete session.
  uint8_t info[12] = {};
  const uint32_t start = ReadTOC(1, info, false, 0, 0, sizeof info) ? GetBE32(info + 8) : 0;
  std::vector<uint8_t> sector(kSector);
  if (!Read10(start + 16, 1, kSector, sector.data()) || sector[0] != 1 || !IsDescriptor(sector))
    return v;
  v.Found = true;
  v.Volume = Text(sector, 40, 32);
  v.System = Text(sector, 8, 32);
  v.VolumeSet = Text(sector, 190, 128);
  v.Publisher = Text(sector, 318, 128);
  v.Preparer = Text(sector, 446, 128);
  v.Application = Text(sector, 574, 128);
  v.Copyright = Text(sector, 702, 37);
  v.Abstract = Text(sector, 739, 37);
  v.Bibliography = Text(sector, 776, 37);
  v.Created = Text(sector, 813, 16);
  // The supplementary descriptors follow, up to the terminator; the import reads a type-2 one
  // as the Joliet tree, and so does the label.
  for (uint32_t lba = start + 17; lba <= start + 36; ++lba) {
    if (!Read10(lba, 1, kSector, sector.data()) || !IsDescriptor(sector) || sector[0] == 0xFF)
      break;
    if (sector[0] != 2) continue;
    const std::string joliet = Utf16BeText(sector.data() + 40, 32);
    v.Label = DescriptorText(reinterpret_cast<const uint8_t*>(joliet.data()), joliet.size());
    break;
  }
  if (v.Label.empty()) v.Label = v.Volume;
  return v;
}

int64_t TZenloCDBurner::FreeSectors(TDiscTask Task) {
  const int64_t capacity = GetDiscCapacity();
  if (Task == TDiscTask::RecordImage) return capacity;
  const uint8_t media = GetMediaType();
  int64_t occupied = 0;
  if (MediaTraits(media).GrownInPlace)
    occupied = ReadVolumeSpaceSize();
  else if (!(media == mtDvdRwSequential && Task == TDiscTask::NewDisc))
    occupied = GetUsedSpace();
  return std::max<int64_t>(0, capacity - occupied);
}

TZenloCDBurner::TDiscCheck TZenloCDBurner::CheckDisc(TDiscTask Task, int64_t Sectors) {
  TDiscCheck c;
  auto verdict = [&c](TDiscVerdict v) {
    c.Verdict = v;
    return c;
  };
  c.Media = GetMediaType();
  const TMediaTraits& traits = MediaTraits(c.Media);
  if (c.Media == mtUnknown) return verdict(TDiscVerdict::NoDisc);
  if (traits.ReadOnly) return verdict(TDiscVerdict::ReadOnly);
  const int32_t status = GetDiscStatus();
  const bool closed = status == 2 && !traits.Dvd;
  if (Task == TDiscTask::Continue && closed) return verdict(TDiscVerdict::Closed);
  if (TestWrite && !CanTestWrite(c.Media)) return verdict(TDiscVerdict::NoTestWrite);
  c.Capacity = GetDiscCapacity();
  c.FreeSectors = FreeSectors(Task);
  // An image goes to sector 0: media grown in place take it whole, the others must be blank.
  if (Task == TDiscTask::RecordImage && !traits.GrownInPlace && status != 0)
    return verdict(traits.Rewritable ? TDiscVerdict::NeedsErasing : TDiscVerdict::NotBlank);
  if (Task == TDiscTask::NewDisc && closed) return verdict(TDiscVerdict::Closed);
  if (Sectors > c.FreeSectors) {
    const bool erasingHelps =
        Task != TDiscTask::Continue && traits.Rewritable && Sectors <= c.Capacity;
    return verdict(erasingHelps ? TDiscVerdict::NeedsErasing : TDiscVerdict::TooSmall);
  }
  return verdict(TDiscVerdict::Fits);
}
