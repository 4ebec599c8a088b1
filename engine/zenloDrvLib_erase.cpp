// Erasing rewritable discs: the start command in EraseDisc, the wait in TEraseThread.
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "os/dispatcher.h"
#include "zenloASPI.h"
#include "zenloConst.h"
#include "zenloDrvLib.h"
#include "zenloDrvLib_cdb.h"

namespace {

constexpr uint8_t kDvdPlusRwFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23,
                                          0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
constexpr uint8_t kDvdRamFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x22,
                                       0x21, 0x20, 0x00, 0x00, 0x08, 0x00};

constexpr uint16_t kZeroBlocks = 32;  // one write of the zero buffer
constexpr uint32_t kZeroBytes = kZeroBlocks * 2048;

uint16_t EstimatedTicksFor(uint8_t mediaType, bool quick) {
  if (!MediaTraits(mediaType).Dvd) return quick ? 150 : 4500;
  if (quick) return mediaType == mtDvdRw ? 180 : 600;
  return 4440;
}

// Digits of Value grouped by three with the locale's separator (a comma when it has none).
std::string Grouped(long long value) {
  const lconv* lc = std::localeconv();
  const std::string sep = lc->thousands_sep && *lc->thousands_sep ? lc->thousands_sep : ",";
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// Writes the zero buffer Count times from LBA 0 up; stops at the first refusal when asked.
// True when the drive took every write.
bool WriteZeroBlocks(TSCSIDevice& d, uint32_t count, bool stopOnRefusal, std::stop_token stop) {
  static const std::vector<uint8_t> zeros(kZeroBytes);
  bool all = true;
  for (uint32_t i = 0; i < count && !stop.stop_requested(); ++i) {
    const bool ok = d.Write10(i * kZeroBlocks, kZeroBlocks, 0x50, kZeroBytes,
                              const_cast<uint8_t*>(zeros.data()));
    if (!ok && stopOnRefusal) return false;
    all = all && ok;
  }
  return all;
}

}  // namespace

std::string SpeedText(uint16_t Kbps, bool Dvd, const char* Gap) {
  const lconv* lc = std::localeconv();
  const char* point = lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
  std::string multiple;
  if (Dvd) {
    const long long tenths = std::llround(Kbps / 1385.0 * 10);
    multiple = std::to_string(tenths / 10) + point + std::to_string(tenths % 10);
  } else {
    multiple = std::to_string(std::llround(Kbps / 176.4));
  }
  return multiple + "X" + Gap + "(" + Grouped(Kbps) + " KB/s)";
}

bool TSCSIDevice::Blank(uint8_t BlankingType) {
  const TDriveAccess access(*this);
  if (!access) return false;
  CommandBlock c(0xA1, 12);
  c.Cdb()[1] = static_cast<uint8_t>(0x10 | BlankingType);
  ExecuteCommand(c.Srb, 4800000);
  // Status 00h only remains when nothing was sent; the start counts as accepted then.
  return c.Srb.SRB_Status == SS_COMP || c.Srb.SRB_Status == SS_PENDING;
}

bool TSCSIDevice::EraseDisc(bool Quick) {
  if (!ClaimDrive()) return false;  // one operation at a time
  EraseKind = Quick ? 1 : 0;
  Phase = TPhase::Preparing;
  Erasing = true;
  // The last thread may still be returning from its OnEraseDone; the one before has ended.
  PreviousEraseThread = std::move(EraseThread);
  EraseThread = std::make_unique<TEraseThread>(this, Quick);
  EraseThread->Start();
  return true;
}

void TSCSIDevice::StopErase() {
  EraseThread.reset();
  PreviousEraseThread.reset();
}

bool TSCSIDevice::ThreadsRunning() const {
  for (const auto* thread : {EraseThread.get(), PreviousEraseThread.get()})
    if (thread && !thread->Finished) return true;
  return false;
}

int32_t TSCSIDevice::EraseProgress() const {
  return Erasing && EraseThread ? EraseThread->Progress.load() : 0;
}

TEraseThread::TEraseThread(TSCSIDevice* Burner, bool Quick) : Burner(Burner), Quick(Quick) {}

void TEraseThread::Start() {
  Thread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
}

void TEraseThread::Execute(std::stop_token Stop) {
  TSCSIDevice& d = *Burner;
  d.TakeDriveOnThisThread();
  TEraseOutcome outcome = Begin();
  if (outcome == TEraseOutcome::Erased) {
    WaitForEnd(Stop);
    if (WithError) outcome = TEraseOutcome::Failed;
    if (Lost) outcome = TEraseOutcome::Lost;
  }
  d.EraseOutcome = outcome;
  d.Erasing = false;
  d.Phase = TPhase::Done;
  d.ReleaseDrive();
  const bool withError = outcome != TEraseOutcome::Erased;
  d.RaiseFromWorker(
      [this, withError] {
        if (Burner->OnEraseDone) Burner->OnEraseDone(Burner, withError);
      },
      Stop);
  Finished = true;
}

TEraseOutcome TEraseThread::Begin() {
  TSCSIDevice& d = *Burner;
  auto ready = [&d] { return d.TestUnitReady(5000) || d.WaitUntilReady(30000, 5000); };

  d.TestUnitReady(5000);
  d.LoadEject(false);
  CurrentMediaType = d.GetMediaType();
  if (!ready()) return TEraseOutcome::NotReady;
  const uint8_t media = static_cast<uint8_t>(CurrentMediaType);
  if (media != mtDvdRam) {
    d.SetCDSpeed(d.ReadSpeed, d.WriteSpeed());
    d.SetWriteParameters(false, false, CurrentMediaType);
  }
  const uint16_t speed = d.GetCurrentWriteSpeed();
  if (!ready()) return TEraseOutcome::NotReady;
  const bool dvdKind = MediaTraits(media).Dvd && MediaTraits(media).Rewritable;
  d.DebugMessage(">>> " + FormatMessage(zenloConst::kStartingErase, MediaTypeNames[media],
                                        SpeedText(speed, dvdKind, "").c_str()),
                 1);

  d.Phase = TPhase::Erasing;
  bool accepted = false;
  if (media == mtDvdPlusRw) {
    accepted = d.FormatUnit(0x11, kDvdPlusRwFormat, sizeof kDvdPlusRwFormat);
    if (!accepted) {
      d.RezeroUnit();
      d.Sleep(1000);
      accepted = d.FormatUnit(0x11, kDvdPlusRwFormat, sizeof kDvdPlusRwFormat);
    }
  } else if (media == mtDvdRam && Quick) {
    WriteZeroBlocks(d, 11, false, {});
    d.SynchronizeCache(30000, false);
    accepted = true;
  } else if (media == mtDvdRam) {
    accepted = d.FormatUnit(0x11, kDvdRamFormat, sizeof kDvdRamFormat);
  } else {
    accepted = d.Blank(Quick ? 0x01 : 0x00);
  }
  if (!accepted) return TEraseOutcome::Refused;
  MediaType = media;
  EstimatedTicks = EstimatedTicksFor(media, Quick);
  return TEraseOutcome::Erased;
}

void TEraseThread::WaitForEnd(std::stop_token Stop) {
  TSCSIDevice& d = *Burner;
  double a = 0;
  // Polls past the bound would show more than 100: the field stays within 0 to 100.
  auto update = [&] {
    Progress = static_cast<int32_t>(std::min(100.0, std::nearbyint(a / EstimatedTicks * 100)));
  };
  auto notReady = [&] {
    // The erase itself keeps the drive busy; only another reason is a wait worth showing.
    const bool waiting = d.SenseData[12] == 0x04;
    d.DriveWait =
        d.WaitOfLastCommand() == TDriveWait::NotReady ? TDriveWait::NotReady : TDriveWait::None;
    return waiting;
  };
  auto withinBound = [&] { return a <= EstimatedTicks && !Stop.stop_requested(); };
  // { update; a += step; TEST UNIT READY, sleeping 2 s when it fails } while not ready.
  auto pollUnitReady = [&](double step) {
    do {
      update();
      a += step;
      if (!d.TestUnitReady(5000)) d.Sleep(2000);
    } while (notReady() && withinBound());
  };

  const uint8_t current = static_cast<uint8_t>(CurrentMediaType);
  if (current == mtDvdRwRestricted || current == mtDvdRwSequential) {
    do {
      update();
      a += 1;
      if (!d.TestUnitReady(5000)) d.Sleep(2000);
      update();
    } while (notReady() && withinBound());
    d.Sleep(5000);
    pollUnitReady(1);
  } else if (current == mtDvdPlusRw) {
    // The format wait is bounded like the others so that a drive stuck in not ready ends it.
    do {
      d.Sleep(2000);
      a += 2;
      d.ReadDiscInformation();
      update();
    } while (notReady() && withinBound());
    // A refused zero write leaves old data readable: the erase has failed, not just ended early.
    const bool quick = Quick;
    if (WriteZeroBlocks(d, quick ? 65 : 71001, true, Stop)) {
      d.Sleep(300);
      a += 1;
      update();
      d.SynchronizeCache(30000, false);
      d.CloseTrackSession(false, 3, 0, 0, 0);
    } else {
      WithError = true;
    }
  } else if (current == mtDvdRam && Quick) {
    WithError = !WriteZeroBlocks(d, 65, false, Stop);
    d.SynchronizeCache(30000, false);
  }

  if (SlowBlankingDrive) {
    pollUnitReady(2);
    d.ReadDiscInformation();
    d.Sleep(5000);
  }

  if (!(d.TestUnitReady(5000) && d.ReadDiscInformation())) {
    if (MediaType != mtDvdRam) {
      do {
        update();
        d.ReadDiscInformation();
        a += 5;
        if (notReady()) d.Sleep(5000);
      } while (notReady() && withinBound());
    }
    pollUnitReady(2);
    uint8_t s[40];
    do {
      update();
      std::memset(s, 0, sizeof s);
      d.RequestSense(s, sizeof s);
      a += 2;
      if (s[0] == 0xF0) s[12] = 0x04;
      d.DriveWait = s[12] == 0x04 && s[13] == 0x01 ? TDriveWait::NotReady : TDriveWait::None;
      if (s[12] == 0x3A) break;  // no medium: the tray was opened, nothing to wait for
      d.Sleep(2000);
    } while (s[12] != 0x00 && withinBound());
    d.DriveWait = TDriveWait::None;
    // A disc taken out was not erased: reported so instead of as a blank disc. (A drive still
    // not ready when the waits ran out counts as done, as slow drives are.)
    Lost = s[12] == 0x3A;
  }

  d.DriveWait = TDriveWait::None;
  if (zenloASPI::BuiltInLayerActive()) zenloASPI::ReloadASPILayer();
  Progress = 100;

  d.SetWriteParameters(false, false, 1);
  d.SetCDSpeed(d.GetMaxReadSpeed(), 2);
  d.RezeroUnit();
  d.PreventAllowMediumRemoval(true);
  d.LoadEject(false);
  d.RezeroUnit();
  d.TestUnitReady(5000);
}
