// Recording to disc: BurnProject, BurnImageFile and the disc mode of TThWrite.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <thread>

#include "os/datetime.h"
#include "zenloCDBC.h"
#include "zenloCache.h"
#include "zenloConst.h"
#include "zenloStreamEx.h"

namespace {

constexpr int32_t kCdBlock = 27 * 2048;
constexpr int32_t kDvdBlock = 32 * 2048;

constexpr uint8_t kDvdRStreaming[28] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23,
                                        0x12, 0x7F, 0x00, 0x00, 0xAB, 0xBD, 0x00, 0x00, 0x03, 0xE8,
                                        0x00, 0x00, 0x05, 0x8A, 0x00, 0x00, 0x03, 0xE8};
constexpr uint8_t kDvdPlusRwFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23,
                                          0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
constexpr uint8_t kDvdRwSequentialFormat[12] = {0x00, 0xA2, 0x00, 0x08, 0x00, 0x00,
                                                0x03, 0xE8, 0x54, 0x00, 0x00, 0x10};
constexpr uint8_t kDvdRwRestrictedFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00,
                                                0x00, 0x00, 0x4C, 0x00, 0x00, 0x10};
constexpr uint8_t kDvdRwSecondFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00,
                                            0x00, 0x00, 0x54, 0x00, 0x00, 0x10};

constexpr int kBusyRetryMs = 600;
constexpr int kMaxWriteAttempts = 10000;
// A foreground DVD+RW format takes under a minute; a drive not ready for longer is stuck.
constexpr int kFormatWaitLimitMs = 600000;
// An immediate flush is waited for at most as long as the flush command's own time-out.
constexpr int kFlushWaitLimitMs = 1800000;
// How soon a Stop ends a wait that is no drive command.
constexpr uint32_t kAbortCheckMs = 100;

bool IsCd(uint16_t media) {
  return !MediaTraits(media).Dvd;
}

int32_t BlockSizeFor(uint8_t media) {
  return IsCd(media) ? kCdBlock : kDvdBlock;
}

using Clock = std::chrono::steady_clock;

// One disc-mode run of the recording thread, from preparing the drive to restoring it.
class DiscRecording {
 public:
  DiscRecording(TZenloCDBurner& burner, TCacheThread& cache, uint8_t* buffer, bool imageMode,
                std::function<void(uint32_t)> sleep, std::stop_token stop)
      : b(burner),
        cache(cache),
        buffer(buffer),
        imageMode(imageMode),
        Sleep(std::move(sleep)),
        stop(stop) {}

  void Run() {
    Prepare();
    Write();
    if (!Flush()) return;  // a failure or an abort leaves the drive as it is
    if (b.SessionCloseFollows()) Close();
    Restore();
  }

 private:
  // Stop pressed, or the burner going away.
  bool AbortRequested() const { return b.AbortRequested || stop.stop_requested(); }
  bool NotReady() const { return b.SenseData[12] == 0x04; }
  // Another program's claim on the drive does not end by waiting.
  bool Retryable() const {
    return !b.ReservationConflict &&
           (b.TargetBusy || b.SenseData[12] == 0x04 || b.SenseData[12] == 0);
  }

  void Fail(const std::string& message) {
    std::lock_guard lock(b.CriticalSectionHandle());
    cache.SetLastError(message);
    cache.Abort();
  }
  std::string CacheError() {
    std::lock_guard lock(b.CriticalSectionHandle());
    return cache.LastError();
  }
  int32_t TakeBlock() {
    std::lock_guard lock(b.CriticalSectionHandle());
    return cache.GetBlock(buffer);
  }

  void Prepare() {
    uint32_t size = 0, free = 0;
    bufferCapacityKnown = b.ReadBufferCapacity(size, free);
    CurrentMediaType = b.GetMediaType();
    media = CurrentMediaType;
    b.LoadEject(false);
    if (media != mtDvdPlusRw) b.RezeroUnit();
    b.SetCDSpeed(b.ReadSpeed, b.WriteSpeed());
    b.WaitUntilReady(10000, 1000);
    const uint16_t speed = b.GetCurrentWriteSpeed();
    const bool finalize = b.FinalizeDisc;
    b.FinalizeDisc = true;
    b.SetWriteParameters(b.TestWrite, b.UnderrunProtection, CurrentMediaType);
    b.FinalizeDisc = finalize;
    sessionNumber = static_cast<uint8_t>(b.GetSessionCount() + 1);
    if (media == mtDvdR) {
      b.SetStreaming(kDvdRStreaming, sizeof kDvdRStreaming);
      b.SendTimeStamp(NowDateTime());
      b.ReserveTrack(static_cast<uint32_t>((b.GetImageSize() + 31) / 32 * 32));
      b.WaitUntilReady(10000, 1000);
    }
    if (media != mtDvdRam && !b.TestWrite && b.PerformOPC) b.SendOPCInformation();
    b.DebugMessage(">>> " + FormatMessage(zenloConst::kStartingWrite, MediaTypeNames[media],
                                          SpeedText(speed, MediaTraits(media).Dvd, " ").c_str()),
                   1);
    if (b.TestWrite) b.DebugMessage(std::string(">>> ") + zenloConst::kTestDummyWrite, 1);
  }

  // Waits for the next block; 0 at the end of the image or when the cache failed.
  int32_t NextBlock() {
    for (;;) {
      if (AbortRequested()) {
        Fail(zenloConst::kOperationAborted);
        return 0;
      }
      const int32_t n = TakeBlock();
      if (!CacheError().empty()) return 0;
      if (n != -1) return n;
      cache.WaitForBlock(std::chrono::milliseconds(1));
    }
  }

  void Write() {
    int32_t n = NextBlock();
    if (imageMode) {
      b.StartAddress = 0;
    } else if (n > 0 && MediaTraits(media).GrownInPlace && !WriteDescriptors(n)) {
      return;
    }
    const int64_t total = b.GetImageSize() * 2048;
    const bool wholeBlocks = !imageMode && !IsCd(media);
    const int64_t covered = (b.GetImageSize() + 31) / 32 * 32;
    while (n > 0) {
      if (wholeBlocks && sectorsWritten >= covered) {
        // A short data block written as 32 sectors already holds the zero padding that the
        // cache still delivers; writing it too would overrun the image (and a DVD-R track).
        n = NextBlock();
        continue;
      }
      if (wholeBlocks && n < kDvdBlock) {
        // Every DVD write of a project is 32 sectors; the tail is zero padding.
        std::memset(buffer + n, 0, kDvdBlock - n);
        n = kDvdBlock;
      }
      b.BytesWritten = std::min<int64_t>(b.BytesWritten + n, total);
      if (pollCountdown == 0 && bufferCapacityKnown) {
        uint32_t size = 0, free = 0;
        if (b.ReadBufferCapacity(size, free)) {
          pollCountdown = 5;
          SampleBuffer();
        }
      }
      --pollCountdown;
      if (!firstWrite) firstWrite = Clock::now();
      if (!WriteBlock(n)) return;
      if (!writingSince) writingSince = Clock::now();
      n = NextBlock();
    }
  }

  // The buffer as just read, once the first second of writing (its filling) is over.
  void SampleBuffer() {
    const uint32_t size = b.DeviceBufferSize, free = b.DeviceFreeBufferSize;
    if (!writingSince || Clock::now() - *writingSince < std::chrono::seconds(1) || size == 0 ||
        free > size)
      return;
    const auto percent = static_cast<int32_t>(uint64_t{size - free} * 100 / size);
    if (b.BufferLowestPercent < 0 || percent < b.BufferLowestPercent)
      b.BufferLowestPercent = percent;
    const bool empty = free == size;
    if (empty && !bufferEmpty) ++b.BufferEmptyTimes;
    bufferEmpty = empty;
  }

  // What the drive has put on the disc over the time it took: from the first write to the end
  // of the flush, so that data only taken into the drive's buffer does not count as written.
  void SetAverage() {
    if (!firstWrite) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - *firstWrite).count();
    if (seconds > 0)
      b.AverageWriteKBps =
          static_cast<int32_t>(static_cast<double>(sectorsWritten) * 2048 / 1024 / seconds);
  }

  bool WriteBlock(int32_t n) {
    const auto sectors = static_cast<uint16_t>(n / 2048);
    if (!Retried(
            [&] { return b.Write10(b.StartAddress + sectorsWritten, sectors, 0x50, n, buffer); }))
      return false;
    sectorsWritten += sectors;
    return true;
  }

  // Sends command until it succeeds, while the drive is busy or becoming ready; false after
  // failing the recording (a refusal, an abort, or a drive that stays busy).
  bool Retried(const std::function<bool()>& command) {
    for (int attempt = 0;;) {
      if (AbortRequested()) {
        Fail(zenloConst::kOperationAborted);
        return false;
      }
      const bool done = command();
      b.DriveWait = done || !Retryable() ? TDriveWait::None : b.WaitOfLastCommand();
      if (done) return true;
      if (FormattedAfterRefusal()) continue;
      if (!Retryable()) {
        Fail(std::string(zenloConst::kWriterError) + " [" + b.ErrorMessage + "]");
        return false;
      }
      Sleep(kBusyRetryMs);
      if (++attempt >= kMaxWriteAttempts) {
        b.DriveWait = TDriveWait::None;
        Fail(zenloConst::kWriterBusy);
        return false;
      }
    }
  }

  // The volume descriptors at sector 0, so that the disc's volume is the newest session.
  // Sectors after the descriptors keep what the disc holds there: an earlier session's
  // directories and files may lie in them, so a sector that cannot be read ends the recording
  // before anything is written.
  bool WriteDescriptors(int32_t n) {
    const auto sectors = static_cast<uint16_t>(n / 2048);
    const int32_t copied = (b.DescriptorCopyLength + 2047) / 2048;
    std::vector<uint8_t> area(b.DescriptorCopy.begin(), b.DescriptorCopy.begin() + n);
    if (b.StartAddress > 0 && copied < sectors && !Retried([&] {
          return b.Read10(copied, static_cast<uint16_t>(sectors - copied),
                          (sectors - copied) * 2048, area.data() + copied * 2048);
        }))
      return false;
    if (!Retried([&] {
          b.CommandLogged = true;
          return b.Write10(0, sectors, 0x50, n, area.data());
        }))
      return false;
    b.SynchronizeCache(1800000, false);
    return true;
  }

  // An unformatted DVD+RW refuses the first write of a run (a project's descriptors or an
  // image's first block): it is formatted once, and the caller repeats the write.
  bool FormattedAfterRefusal() {
    if (formatTried || media != mtDvdPlusRw || b.SenseData[12] != 0x30) return false;
    formatTried = true;
    FormatDvdPlusRw();
    return true;
  }

  // The drive formats on its own once it took the command: Stop ends the wait, not the format,
  // and the disc is usable once the drive is done.
  void FormatDvdPlusRw() {
    if (!b.FormatUnit(0x11, kDvdPlusRwFormat, sizeof kDvdPlusRwFormat)) return;
    for (int waited = 0; waited < kFormatWaitLimitMs; waited += 2000) {
      if (!SleepUnlessAborted(2000)) return;
      b.ReadDiscInformation();
      if (!NotReady()) break;
    }
  }

  // Sleeps Ms in short steps; false as soon as Stop is pressed.
  bool SleepUnlessAborted(uint32_t Ms) {
    for (uint32_t slept = 0; slept < Ms; slept += kAbortCheckMs) {
      if (AbortRequested()) return false;
      Sleep(std::min(kAbortCheckMs, Ms - slept));
    }
    return !AbortRequested();
  }

  // False when the run ended with an error: nothing is closed then.
  bool Flush() {
    b.Phase = TPhase::Flushing;
    if (media != mtDvdRam) {
      uint32_t size = 0, free = 0;
      b.ReadBufferCapacity(size, free);
    }
    b.DataComplete = CacheError().empty();
    b.RaiseFromWorker(
        [this] {
          if (b.OnFinalizingTrack) b.OnFinalizingTrack(&b);
        },
        stop);
    if (media == mtDvdR || media == mtDvdRwRestricted || media == mtDvdRwSequential) {
      b.SynchronizeCache(1800000, true);
      // Until the drive answers; a drive that fails otherwise (no medium) will not answer.
      for (int waited = 0;
           !b.ReadDiscInformation() && (NotReady() || b.TargetBusy) && waited < kFlushWaitLimitMs;
           waited += 1000) {
        Sleep(1000);
      }
    } else if (!b.SynchronizeCache(120000, false)) {
      b.SynchronizeCache(120000, true);
    }
    SetAverage();
    b.DeviceBufferSize = 0;
    b.DeviceFreeBufferSize = 0;
    return CacheError().empty();
  }

  void Close() {
    b.Phase = TPhase::Closing;
    if (media != mtDvdR) {
      b.SetWriteParameters(b.TestWrite, b.UnderrunProtection, CurrentMediaType);
    }
    switch (media) {
      case mtDvdPlusR:
        b.CloseTrackSession(false, 1, 0, 0, sessionNumber);
        b.CloseTrackSession(false, 2, 0, 0, 255);
        break;
      case mtDvdR:
        b.CloseTrackSession(false, 1, 0, 0, sessionNumber);
        b.CloseTrackSession(false, 1, 0, 0, static_cast<uint8_t>(sessionNumber + 1));
        b.CloseTrackSession(false, 2, 0, 0, static_cast<uint8_t>(sessionNumber + 2));
        break;
      case mtDvdRwRestricted:
      case mtDvdRwSequential:
        b.CloseTrackSession(true, 2, 0, 0, 0);
        break;
      case mtDvdPlusRw:
        b.CloseTrackSession(false, 3, 0, 0, 255);
        break;
      default:
        CloseCdSession();
    }
  }

  void CloseCdSession() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      if (b.CloseTrackSession(CloseSessionImmediate, 2, 0, 0, 0)) return;
      if (!(b.TargetBusy || NotReady())) {
        b.CloseTrackSession(CloseSessionImmediate, 2, 0, 0, 0);
        return;
      }
      Sleep(1000);
    }
  }

  void Restore() {
    b.WaitUntilReady(240000, 5000);
    if (media != mtDvdRam) {
      uint32_t size = 0, free = 0;
      b.ReadBufferCapacity(size, free);
    }
    b.SetWriteParameters(false, false, 1);
    b.SetCDSpeed(b.GetMaxReadSpeed(), 2);
    b.RezeroUnit();
    b.PreventAllowMediumRemoval(true);
    b.LoadEject(false);
    b.RezeroUnit();
    b.TestUnitReady(5000);
  }

  TZenloCDBurner& b;
  TCacheThread& cache;
  uint8_t* const buffer;
  const bool imageMode;  // the stream is an image file, not a project
  const std::function<void(uint32_t)> Sleep;
  const std::stop_token stop;
  uint16_t media = 0;
  int32_t sectorsWritten = 0;
  uint8_t sessionNumber = 0;
  bool bufferCapacityKnown = false;
  std::optional<Clock::time_point> firstWrite;    // the first write's start
  std::optional<Clock::time_point> writingSince;  // the first write's end
  bool bufferEmpty = false;                       // at the last sample
  bool formatTried = false;
  int32_t pollCountdown = 5;
};

}  // namespace

void TZenloCDBurner::RecordToDisc(TCacheThread& Cache, uint8_t* WriteBuffer, std::stop_token Stop) {
  DiscRecording(
      *this, Cache, WriteBuffer, RecordingImageFile, [this](uint32_t ms) { Sleep(ms); }, Stop)
      .Run();
}

bool TZenloCDBurner::CanTestWrite(uint8_t MediaType) {
  return MediaTraits(MediaType).TestWrite;
}

bool TZenloCDBurner::SessionCloseFollows() const {
  if (TestWrite || !FinalizeTrack || CurrentMediaType == mtDvdRam) return false;
  const std::shared_ptr<TCacheThread> cache = CurrentCache();
  return !cache || cache->LastError().empty();
}

std::string TZenloCDBurner::CheckMedium(uint8_t& Media) {
  Media = GetMediaType();
  // Refused before anything reaches the disc: the medium would record a test write for real.
  if (TestWrite && !CanTestWrite(Media))
    return FormatMessage(zenloConst::kNoTestWrite, MediaTypeNames[Media]);
  return "";
}

std::string TZenloCDBurner::PrepareProject(std::stop_token Stop) {
  uint8_t media = 0;
  if (std::string error = CheckMedium(media); !error.empty()) return error;
  const std::string boot = BootImageEnabled ? BootImageFile : "";
  // The quick format of a sequential DVD-RW wipes it: never while a session of it is being
  // taken into the new volume, which then follows it as a DVD-R's session would.
  const bool keepsSession = CurrentMediaType == mtDvdRwSequential && ImportSessionNumber != 0;
  if (CurrentMediaType == mtDvdRwRestricted ||
      (CurrentMediaType == mtDvdRwSequential && !keepsSession)) {
    Phase = TPhase::Formatting;
    const uint8_t* list =
        CurrentMediaType == mtDvdRwSequential ? kDvdRwSequentialFormat : kDvdRwRestrictedFormat;
    if (!FormatUnit(0x11, list, 12)) FormatUnit(0x11, kDvdRwSecondFormat, 12);
    // Bounded like the DVD+RW format: a drive that never gets ready fails the recording.
    for (int waited = 0; waited < kFormatWaitLimitMs; waited += 5000) {
      if (Stopped(Stop)) return zenloConst::kOperationAborted;
      Sleep(5000);
      ReadDiscInformation();
      if (SenseData[12] != 0x04) break;
    }
    Phase = TPhase::Preparing;
  }
  UseNextWritableAddress = true;
  const bool laidOut = LayoutImage(LastHeaderForImageFile, LastHeaderImportTarget);
  UseNextWritableAddress = false;
  if (!laidOut) return LayoutError;
  BuildImageHeader(LastHeaderForImageFile, LastHeaderImportTarget);
  return StartCache(BlockSizeFor(media), boot, "", Stop);
}

std::string TZenloCDBurner::PrepareImageRecording(const std::string& FileName,
                                                  std::stop_token Stop) {
  uint8_t media = 0;
  if (std::string error = CheckMedium(media); !error.empty()) return error;
  return StartCache(BlockSizeFor(media), "", FileName, Stop);
}

bool TZenloCDBurner::BurnProject() {
  if (!ClaimDrive()) return false;
  RecordingImageFile = false;
  return StartWriteThread(false, [this](std::stop_token stop) { return PrepareProject(stop); });
}

bool TZenloCDBurner::BurnImageFile(const std::string& FileName) {
  if (!ClaimDrive()) return false;
  int64_t bytes = -1;
  try {
    TFileStreamEx image(FileName, TFileStreamEx::fmOpenRead | TFileStreamEx::fmShareDenyNone);
    // A folder or a device opens too, but has no size to record.
    struct stat st {};
    if (::fstat(image.Handle(), &st) == 0 && S_ISREG(st.st_mode)) bytes = image.GetSize();
  } catch (const std::exception&) {  // reported below
  }
  if (bytes < 0) {
    ReleaseDrive();
    const std::string error = FormatMessage(zenloConst::kCantOpenFile, FileName.c_str());
    RunEvent([this, &error] {
      if (OnWriteDone) OnWriteDone(this, error);
    });
    return false;
  }
  ImageSize = (bytes + 2047) / 2048;
  RecordingImageFile = true;
  return StartWriteThread(false, [this, FileName](std::stop_token stop) {
    return PrepareImageRecording(FileName, stop);
  });
}
