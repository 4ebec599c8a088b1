// Disc preparation of the layout: what the drive says about where the new volume goes.
#include <cstring>
#include <vector>

#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

void TZenloCDBurner::PrepareDiscLayout(TDEntry* ImportTarget) {
  CurrentMediaType = GetMediaType();
  if (UseNextWritableAddress) {
    if (!ObtainStartAddress())
      DebugMessage(std::string(">>> ") + zenloConst::kErrorNextWritableAddress, 0);
    // Some drives report -150 on a blank disc.
    if (StartAddress > 0xFF000000u) StartAddress = 0;
  }
  if (ImportSessionNumber != 0)
    ImportSession(static_cast<uint8_t>(ImportSessionNumber & 0xFF), ImportTarget);
}

bool TZenloCDBurner::ObtainStartAddress() {
  StartAddress = 0;
  WaitUntilReady(10000, 500);
  const uint8_t media = GetMediaType();
  const bool finalize = FinalizeDisc;
  FinalizeDisc = true;
  SetWriteParameters(TestWrite, UnderrunProtection, CurrentMediaType);
  FinalizeDisc = finalize;
  WaitUntilReady(10000, 500);
  // DVD-RAM and DVD+RW are grown in place: the new volume starts where the old one ends.
  if (media == mtDvdRam || media == mtDvdPlusRw) {
    StartAddress = ReadVolumeSpaceSize();
    return true;
  }
  ReadDiscInformation();
  // A restricted-overwrite DVD-RW is one track; a sequential one takes sessions as a DVD-R does.
  if (media == mtDvdRwRestricted) {
    const bool ok = ReadTrackInformation(1);
    if (ok && TrackInformation.NextWritable != 0) StartAddress = TrackInformation.NextWritable;
    return ok;
  }
  const bool ok = ReadTrackInformation(static_cast<uint8_t>(GetSessionCount() + 1));
  StartAddress = ok ? TrackInformation.NextWritable : 0;
  return ok;
}

uint32_t TZenloCDBurner::ReadVolumeSpaceSize() {
  std::vector<uint8_t> sector(2048);
  for (uint32_t lba = 32; lba >= 16; --lba) {
    if (!Read10(lba, 1, 2048, sector.data())) continue;
    if ((sector[0] == 1 || sector[0] == 2) && std::memcmp(sector.data() + 1, "CD001", 5) == 0)
      return GetLE32(sector.data() + 80);
  }
  return 0;
}
