// Recording thread (TThWrite) in file mode and the image-file entry point of the burner.
#include <cmath>
#include <thread>
#include <vector>

#include "os/dispatcher.h"
#include "os/thread_priority.h"
#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloStreamEx.h"

// Takes the image byte stream from the operation's cache block by block and writes it out.
// Owned by the burner, which joins it; stopping it (the burner going away) acts as an abort.
class TThWrite {
 public:
  TThWrite(TZenloCDBurner& Burner, bool ToImageFile)
      : ToImageFile(ToImageFile),
        Burner(Burner),
        Cache(Burner.CurrentCache),
        Thread([this](std::stop_token Stop) { Execute(Stop); }) {}

  const bool ToImageFile;

 private:
  void Execute(std::stop_token Stop);
  void WriteToFile(std::stop_token Stop);
  int32_t TakeBlock();
  bool WriteBlock(TFileStreamEx& Out, int32_t Count);

  TZenloCDBurner& Burner;
  const std::shared_ptr<TCacheThread> Cache;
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
  if (ToImageFile)
    WriteToFile(Stop);
  else
    Burner.RecordToDisc(*Cache, WriteBuffer.data(), Stop);

  // Common end.
  const std::string result = Cache->LastError();
  Burner.WriteInProgress = false;
  if (Burner.OnWriteDone) {
    Burner.WriteDoneError = result;
    os::RunOnMainThread([this] { Burner.OnWriteDone(&Burner, Burner.WriteDoneError); }, Stop);
  }
  Burner.SetCloseAfterCommand(true);
}

int32_t TThWrite::TakeBlock() {
  std::lock_guard lock(Burner.CriticalSectionHandle());
  return Cache->TakeBlock(Block);
}

bool TThWrite::WriteBlock(TFileStreamEx& Out, int32_t Count) {
  const int64_t limit = Burner.GetImageSize() * 2048;
  Burner.BytesWritten = std::min(Burner.BytesWritten + Count, limit);
  // One write per block; a short one is continued so that a full disk shows as a failed write.
  for (int32_t done = 0; done < Count;) {
    const int32_t n = Out.Write(Block->Data + done, Count - done);
    if (n <= 0) {
      Cache->SetLastError(FormatMessage(zenloConst::kCantWriteFile, Burner.ISOFileName.c_str()));
      Cache->Abort();
      return false;
    }
    done += n;
  }
  return true;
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
  int32_t n = TakeBlock();
  while (n != 0) {
    if (n > 0 && !WriteBlock(*out, n)) return;
    while (true) {
      if (Burner.AbortRequested || Stop.stop_requested()) {
        Cache->SetLastError(zenloConst::kOperationAborted);
        Cache->Abort();
        return;  // what was written stays, closed
      }
      n = TakeBlock();
      if (!Cache->LastError().empty()) return;
      if (n != -1) break;
      Cache->WaitForBlock(std::chrono::milliseconds(1));
    }
  }
  // Some file systems (network ones, quotas) report a failed write only here.
  if (!out->Close())
    Cache->SetLastError(FormatMessage(zenloConst::kCantWriteFile, Burner.ISOFileName.c_str()));
}

bool TZenloCDBurner::StartCache(int32_t BlockSize, const std::string& BootFile,
                                const std::string& ImageFile) {
  const int32_t headerPadding =
      !BootFile.empty() && LeadPadding > 0 ? static_cast<int32_t>(LeadPadding) : 0;
  CurrentCache = std::make_shared<TCacheThread>(
      CacheSize(), CriticalSectionHandle(), BlockSize, WritePostGap, BootFile, BootImageSectors,
      ImageSize * 2048, HeaderStream, headerPadding, ImageFile, Files);
  if (CurrentCache->WaitUntilPrimed()) return true;
  if (OnWriteDone) OnWriteDone(this, CurrentCache->LastError());
  return false;
}

bool TZenloCDBurner::StartWriteThread(bool ToImageFile) {
  // Common start, done before the thread runs so that a Stop pressed at once is not lost. The
  // cache's message is not cleared: it may already hold the failure of a file the producer met
  // after priming, and clearing it would report a cut image as saved.
  AbortRequested = false;
  WriteInProgress = true;
  BytesWritten = 0;
  // The last thread may still be returning from its OnWriteDone; the one before has ended.
  PreviousWriteThread = std::move(WriteThread);
  WriteThread.reset(new TThWrite(*this, ToImageFile));
  return true;
}

bool TZenloCDBurner::CreateImageFile(const std::string& FileName) {
  ISOFileName = FileName;
  LayoutImage(true, LastHeaderImportTarget);
  BuildImageHeader(true, LastHeaderImportTarget);
  if (!StartCache(65536, BootImageEnabled ? BootImageFile : std::string(), std::string()))
    return false;
  return StartWriteThread(true);
}

int32_t TZenloCDBurner::GetCacheFillPercent() const {
  if (!WriteInProgress || !CurrentCache) return 0;
  const auto fill = static_cast<int32_t>(static_cast<uint32_t>(CurrentCache->FillLevel()));
  return static_cast<int32_t>(std::lround(static_cast<double>(fill) / CacheSize() * 100));
}
