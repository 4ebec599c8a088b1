// What a front end asks about the disc before an operation: the free space of a task, and
// whether the disc can take a volume of some size.
#include <algorithm>

#include "zenloCDBC.h"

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
