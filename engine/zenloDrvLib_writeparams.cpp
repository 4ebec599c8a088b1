// The write parameters page (mode page 05h) for each medium, and the readiness wait.
#include <algorithm>

#include "zenloBytes.h"
#include "zenloDrvLib.h"
#include "zenloDrvLib_cdb.h"

// Sets the drive up for writing and waits until it is ready again. SetWriteParameters reads the
// drive's current page 05h, keeps a copy in WriteParameters, changes the bytes that depend on
// medium and options, and sends the result back with MODE SELECT. Later edits replace earlier
// ones, so their order decides what is sent. WaitUntilReady polls with commands, judges them by
// the sense bytes left in SenseData, and publishes the reason for waiting in DriveWait.
bool TSCSIDevice::SetWriteParameters(bool TestWrite, bool Underrun, uint16_t MediaType) {
  const TDriveAccess access(*this);
  if (!access) return false;
  if (MediaType == mtDvdRam) return true;  // DVD-RAM takes no write parameters
  if (WritesNothing) return false;
  uint8_t* a = ModePageBuffer.data();
  if (!ModeSense10(0x05, a, false, 512, 511)) return false;
  const int at = FindModePage(a, 0x05, 8);
  uint8_t* P = WriteParameters.data();
  std::copy_n(a + at, WriteParameters.size(), P);

  const bool dvdMinusR = MediaType == mtDvdR;
  const bool plus = MediaType == mtDvdPlusRw || MediaType == mtDvdPlusR;
  P[1] = 0x32;
  P[2] = dvdMinusR ? 0x60 : 0x01;
  P[3] = dvdMinusR ? 0xE5 : 0x04;
  P[5] = dvdMinusR ? 0x10 : 0x00;
  PutBE32(P + 10, dvdMinusR ? 16 : 0);
  P[4] = 0x08;
  if (plus) {
    P[2] = 0x22;
    P[3] |= 0xC0;
  }
  if (LinkSizeValidDrive) P[2] |= 0x20;
  // The top two bits of byte 3 are the multi-session field; 11b lets another session follow. For
  // media outside this list 0x04 becomes 0xC4 when neither TestWrite nor FinalizeDisc is set.
  if (MediaType == mtDvdR || MediaType == mtDvdRw || MediaType == mtDvdRwRestricted ||
      MediaType == mtDvdRwSequential || MediaType == mtDvdPlusR)
    P[3] |= 0xE0;
  else if (!TestWrite && !FinalizeDisc)
    P[3] |= 0xC0;
  else if ((P[3] & 0xC0) == 0xC0)
    P[3] &= 0x3F;
  P[2] = static_cast<uint8_t>((P[2] & ~0x40) |
                              (HasCapability(BufferUnderrunFree) && Underrun ? 0x40 : 0));
  P[2] = static_cast<uint8_t>((P[2] & ~0x10) | (HasCapability(WriteTest) && TestWrite ? 0x10 : 0));
  P[6] = P[7] = P[8] = P[9] = 0;
  if (MediaType == mtDvdPlusR) PutBE32(P + 10, 16);
  if (MediaType == mtDvdRwRestricted || MediaType == mtDvdRwSequential) {
    P[2] = 0x20;
    P[3] = 0xC5;
    P[5] = 0x10;
  }
  // Replaces the bits set above: for DVD+R the byte goes from 0xE4 to 0xC4.
  if (MediaType == mtDvdPlusR) P[3] = 0xC4;
  if (MediaType == mtDvdPlusRw) {
    P[3] = 0x04;
    P[5] = 0x10;
  }
  PutBE16(P + 14, 150);

  uint8_t* list = ModeSelectBuffer.data();
  ModeSelectBuffer.fill(0);
  std::copy_n(P, at == 16 ? 45 : WriteParameters.size(), list + 8);
  // 0x32 + 10 = 60 bytes: the 8-byte header, the page's code and length bytes, and its 50
  // parameter bytes.
  return ModeSelect10(list, static_cast<uint8_t>(P[1] + 10));
}

namespace {

// A not-ready sense (ASC 04h) by its qualifier: the drive's own long operation, or not ready.
TDriveWait NotReadyWait(uint8_t ascq) {
  return ascq == 0x04 || ascq == 0x07 || ascq == 0x08 ? TDriveWait::Busy : TDriveWait::NotReady;
}

}  // namespace

TDriveWait TSCSIDevice::WaitOfLastCommand() const {
  if (TargetBusy) return TDriveWait::Busy;
  return SenseData[12] == 0x04 ? NotReadyWait(SenseData[13]) : TDriveWait::None;
}

bool TSCSIDevice::WaitUntilReady(int32_t TotalMs, int32_t StepMs) {
  // A front end showing the operation's progress sees the wait while the drive says not ready.
  struct Shown {
    std::atomic<TDriveWait>& Wait;
    // Runs on every return path, so the wait state does not outlive the call.
    ~Shown() { Wait = TDriveWait::None; }
  } shown{DriveWait};
  auto notReady = [this] {
    const bool waiting = SenseData[12] == 0x04;
    if (waiting) DriveWait = WaitOfLastCommand();
    return waiting;
  };
  // Counts down by the nominal sleep steps; time spent inside the commands is not charged.
  int64_t left = TotalMs;
  if (SlowReadyDrive || SlowBlankingDrive) {
    do {
      Sleep(1500);
      left -= 1500;
      // Only leaves this loop: left stays negative, so the next loop that charges it returns
      // false.
      if (left < 0) break;
      TestUnitReady(5000);
    } while (notReady());
  }
  if (CurrentMediaType != mtDvdRam) {
    do {
      Sleep(StepMs);
      ReadDiscInformation();
      left -= StepMs;
      if (left < 0) return false;
    } while (notReady());
  }
  // No medium: nothing to wait for (only becoming ready and a unit attention are).
  auto noMedium = [](const uint8_t* sense) {
    return (sense[2] & 0x0F) == 0x02 && sense[12] == 0x3A;
  };
  if (TestUnitReady(5000) && CurrentMediaType != mtDvdRam) return true;
  if (noMedium(SenseData.data())) return false;
  do {
    Sleep(StepMs);
    left -= StepMs;
    if (left < 0) return false;
    TestUnitReady(5000);
  } while (notReady());
  uint8_t asc;
  do {
    uint8_t sense[40] = {};
    RequestSense(sense, sizeof sense);
    left -= StepMs;
    if (left < 0 || noMedium(sense)) return false;
    // A first byte of 0xF0 counts as not ready whatever its ASC says, so polling goes on.
    asc = sense[0] == 0xF0 ? 0x04 : sense[12];
    if (asc == 0x04) {
      DriveWait = NotReadyWait(sense[13]);
      Sleep(StepMs);
    }
  } while (asc != 0x00);
  return true;
}
