// Recording thread (TThWrite) in file mode and the image-file entry point of the burner.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "os/thread_priority.h"
#include "zenloCDBC.h"
#include "zenloCDBC_copy.h"
#include "zenloConst.h"
#include "zenloStreamEx.h"

// Prepares an operation (the drive's waits, the layout, the priming of the cache), then takes
// the image byte stream from the cache block by block and writes it out. Owned by the burner,
// which joins it; stopping it (the burner going away) acts as an abort.
class TThWrite {
 public:
  TThWrite(TZenloCDBurner& Burner, bool ToImageFile, TZenloCDBurner::TPrepare Prepare)
      : ToImageFile(ToImageFile),
        Burner(Burner),
        Prepare(std::move(Prepare)),
        Thread([this](std::stop_token Stop) { Execute(Stop); }) {}

  const bool ToImageFile;
  // Set as the thread's last step, after OnWriteDone has returned.
  std::atomic<bool> Finished{false};

 private:
  void Execute(std::stop_token Stop);
  void WriteToFile(std::stop_token Stop);
  int32_t TakeBlock();

  TZenloCDBurner& Burner;
  const TZenloCDBurner::TPrepare Prepare;
  std::shared_ptr<TCacheThread> Cache;  // once prepared
  // The file mode writes each block from where the cache made it; the disc mode from a buffer.
  std::unique_ptr<TCacheBlock> Block;
  std::vector<uint8_t> WriteBuffer = std::vector<uint8_t>(TCacheBlock::Capacity);
  std::jthread Thread;  // last: starts once the rest is in place
};

void TZenloCDBurner::TThWriteDeleter::operator()(TThWrite* Thread) const {
  delete Thread;
}

void TThWrite::Execute(std::stop_token Stop) {
  os::SetCurrentThreadPriority(os::TThreadPriority::TimeCritical);
  Burner.TakeDriveOnThisThread();
  std::string result = Prepare(Stop);
  if (result.empty()) {
    Cache = Burner.CurrentCache();
    Burner.Phase = TPhase::Writing;
    if (ToImageFile)
      WriteToFile(Stop);
    else
      Burner.RecordToDisc(*Cache, WriteBuffer.data(), Stop);
    result = Cache->LastError();
  }

  // Common end. The drive is handed back before the event, whose handler may use it.
  Burner.WriteInProgress = false;
  Burner.Phase = TPhase::Done;
  Burner.SetCloseAfterCommand(true);
  Burner.ReleaseDrive();
  Burner.WriteDoneError = result;
  Burner.RaiseFromWorker(
      [this, result] {
        if (Burner.OnWriteDone) Burner.OnWriteDone(&Burner, result);
      },
      Stop);
  Finished = true;
}

int32_t TThWrite::TakeBlock() {
  std::lock_guard lock(Burner.CriticalSectionHandle());
  return Cache->TakeBlock(Block);
}

void TThWrite::WriteToFile(std::stop_token Stop) {
  std::unique_ptr<TFileStreamEx> out;
  try {
    out = std::make_unique<TFileStreamEx>(Burner.ISOFileName, TFileStreamEx::fmCreate);
  } catch (const std::exception&) {
    Cache->SetLastError(FormatMessage(zenloConst::kCantCreateFile, Burner.ISOFileName.c_str()));
    Cache->Abort();
    return;
  }
  auto stopped = [&] { return Burner.AbortRequested || Stop.stop_requested(); };
  const int64_t limit = Burner.GetImageSize() * 2048;
  TImageFileOut image(out->Handle(), Burner.ISOFileName, Burner.DirectCopies, [&](int64_t n) {
    Burner.BytesWritten = std::min(Burner.BytesWritten + n, limit);
    return !stopped();
  });
  auto failed = [&](const std::string& error) {
    if (error.empty()) return false;
    Cache->SetLastError(error);
    Cache->Abort();
    return true;  // what was written stays, closed
  };
  int32_t n = TakeBlock();
  while (n != 0) {
    if (n > 0 && failed(image.Write(Block->Data, n))) return;
    while (true) {
      if (stopped()) {
        failed(zenloConst::kOperationAborted);
        return;
      }
      n = TakeBlock();
      if (!Cache->LastError().empty()) return;
      if (n != -1) break;
      Cache->WaitForBlock(std::chrono::milliseconds(1));
    }
  }
  if (failed(image.Finish())) return;
  // Some file systems (network ones, quotas) report a failed write only here.
  if (!out->Close())
    Cache->SetLastError(FormatMessage(zenloConst::kCantWriteFile, Burner.ISOFileName.c_str()));
}

std::string TZenloCDBurner::StartCache(int32_t BlockSize, const std::string& BootFile,
                                       const std::string& ImageFile, std::stop_token Stop,
                                       bool LargeFilesDirect) {
  const int32_t headerPadding =
      !BootFile.empty() && LeadPadding > 0 ? static_cast<int32_t>(LeadPadding) : 0;
  int64_t streamBytes = ImageSize * 2048;
  DirectCopies.clear();
  if (LargeFilesDirect) DirectCopies = ImageDirectCopies(*this, streamBytes);
  // Padded only when the whole image is short, whatever its stream leaves out.
  const bool pad = WritePostGap && ImageSize * 2048 < TCacheThread::MinimumImageBytes;
  auto cache = std::make_shared<TCacheThread>(CacheSize(), CriticalSectionHandle(), BlockSize, pad,
                                              BootFile, BootImageSectors, streamBytes, HeaderStream,
                                              headerPadding, ImageFile, Files, LargeFilesDirect);
  {
    std::lock_guard lock(CacheMutex);
    CacheValue = cache;
  }
  TotalBytes = GetImageSize() * 2048;
  while (!cache->WaitUntilPrimed(std::chrono::milliseconds(100))) {
    if (cache->Done()) return cache->LastError();
    if (Stopped(Stop)) {
      cache->SetLastError(zenloConst::kOperationAborted);
      cache->Abort();
      return zenloConst::kOperationAborted;
    }
  }
  return "";
}

std::shared_ptr<TCacheThread> TZenloCDBurner::CurrentCache() const {
  std::lock_guard lock(CacheMutex);
  return CacheValue;
}

bool TZenloCDBurner::StartWriteThread(bool ToImageFile, TPrepare Prepare) {
  // Common start, done before the thread runs so that a Stop pressed at once is not lost.
  AbortRequested = false;
  WriteInProgress = true;
  DataComplete = false;
  BytesWritten = 0;
  TotalBytes = 0;
  BufferLowestPercent = -1;
  BufferEmptyTimes = 0;
  AverageWriteKBps = 0;
  Phase = TPhase::Preparing;
  // The last thread may still be returning from its OnWriteDone; the one before has ended.
  PreviousWriteThread = std::move(WriteThread);
  WriteThread.reset(new TThWrite(*this, ToImageFile, std::move(Prepare)));
  return true;
}

std::string TZenloCDBurner::PrepareImageFile(std::stop_token Stop) {
  struct stat st {};
  DirectImageCopy = ::stat(ISOFileName.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  if (!LayoutImage(true, LastHeaderImportTarget)) return LayoutError;
  BuildImageHeader(true, LastHeaderImportTarget);
  return StartCache(65536, BootImageEnabled ? BootImageFile : std::string(), std::string(), Stop,
                    DirectImageCopy);
}

bool TZenloCDBurner::CreateImageFile(const std::string& FileName) {
  if (!ClaimDrive()) return false;
  ISOFileName = FileName;
  return StartWriteThread(true, [this](std::stop_token stop) { return PrepareImageFile(stop); });
}

int32_t TZenloCDBurner::GetCacheFillPercent() const {
  const std::shared_ptr<TCacheThread> cache = CurrentCache();
  if (!WriteInProgress || !cache) return 0;
  const auto fill = static_cast<int32_t>(static_cast<uint32_t>(cache->FillLevel()));
  return static_cast<int32_t>(std::lround(static_cast<double>(fill) / CacheSize() * 100));
}

bool TZenloCDBurner::ThreadsRunning() const {
  if (TSCSIDevice::ThreadsRunning() || Extracting || Verifying) return true;
  for (const TThWrite* thread : {WriteThread.get(), PreviousWriteThread.get()})
    if (thread && !thread->Finished) return true;
  return false;
}

TZenloCDBurner::TProgress TZenloCDBurner::Progress() const {
  TProgress p;
  p.Phase = Phase;
  p.BytesWritten = BytesWritten;
  p.BytesTotal = TotalBytes;
  p.CacheFillPercent = GetCacheFillPercent();
  p.DeviceBufferSize = DeviceBufferSize;
  p.DeviceFreeBufferSize = DeviceFreeBufferSize;
  p.EraseProgress = EraseProgress();
  p.DriveWait = DriveWait;
  p.DataComplete = DataComplete;
  p.ExtractBytesDone = Extraction.BytesDone;
  p.ExtractBytesTotal = Extraction.BytesTotal;
  p.ExtractFilesDone = Extraction.FilesDone;
  p.ExtractFilesTotal = Extraction.FilesTotal;
  p.VerifyBytesDone = Verification.BytesDone;
  p.VerifyBytesTotal = Verification.BytesTotal;
  p.BufferLowestPercent = BufferLowestPercent;
  p.BufferEmptyTimes = BufferEmptyTimes;
  p.AverageWriteKBps = AverageWriteKBps;
  std::lock_guard lock(Extraction.Mutex);
  p.ExtractCurrentFile = Extraction.CurrentFile;
  return p;
}
