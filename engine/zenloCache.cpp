/*
 * Reads an image byte stream ahead on a thread of its own and queues it in blocks for a consumer
 * on another thread. Run produces either the stream of one finished image file, or the header,
 * boot file, header padding and files in that order, mostly through Stage, which packs sources
 * into shared blocks at sector boundaries. The consumer waits for WaitUntilPrimed, then repeats
 * TakeBlock and, while that gives -1, WaitForBlock. SharedLock guards the queue and the error
 * text, and Signal wakes either side after a change. The producer stays alive until Remaining is
 * used up or Abort is called, and sets DoneFlag as it ends.
 */
#include "zenloCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "os/thread_priority.h"
#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloStreamEx.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kSector = 2048;

// Whole sectors stay as they are and a part sector counts as a full one: 5000 becomes 6144, 0
// stays 0.
int64_t RoundUpToSector(int64_t Bytes) {
  return (Bytes + kSector - 1) / kSector * kSector;
}

// Level indexes the table without a range check, so it must be 0 to 3.
os::TThreadPriority PriorityOfLevel(uint8_t Level) {
  static constexpr os::TThreadPriority kMap[] = {
      os::TThreadPriority::Idle, os::TThreadPriority::Lowest, os::TThreadPriority::BelowNormal,
      os::TThreadPriority::Normal};
  return kMap[Level];
}

}  // namespace

// A waiter reads the epoch first, then tests its condition, then passes the epoch to Wait. A
// Notify that falls between test and wait has already changed the counter, so Wait returns at once
// instead of missing it.
uint64_t TCacheThread::TSignal::Epoch() {
  std::lock_guard lock(Mutex);
  return Counter;
}

void TCacheThread::TSignal::Notify() {
  {
    std::lock_guard lock(Mutex);
    ++Counter;
  }
  Changed.notify_all();
}

void TCacheThread::TSignal::Wait(uint64_t Seen, std::chrono::milliseconds Max) {
  std::unique_lock lock(Mutex);
  Changed.wait_for(lock, Max, [&] { return Counter != Seen; });
}

// BlockSize is capped at the capacity of a block, and BlockCount is worked out from the capped
// value through this->, since the parameter has the same name: 1048576 bytes in blocks of 65536
// give 16. Thread starts Run at once, so all that Run reads has to be initialised before it.
TCacheThread::TCacheThread(int32_t CacheSize, std::recursive_mutex& SharedLock, int32_t BlockSize,
                           bool PadToMinimum, const std::string& BootFileName, int32_t BootSectors,
                           int64_t Total, std::vector<uint8_t>& HeaderStream, int32_t HeaderPadding,
                           const std::string& ImageFileName,
                           const std::vector<std::unique_ptr<TFEntry>>& Files, bool SkipLargeFiles)
    : BlockSize(std::min(BlockSize, TCacheBlock::Capacity)),
      BlockCount(CacheSize / this->BlockSize),
      SharedLock(SharedLock),
      PadToMinimum(PadToMinimum && Total < MinimumImageBytes),
      ImageFileName(ImageFileName),
      BootFileName(BootFileName),
      BootSectors(BootSectors),
      HeaderStream(HeaderStream),
      HeaderPadding(HeaderPadding),
      Files(Files),
      SkipLargeFiles(SkipLargeFiles),
      PadTotal(Total),
      Remaining(Total),
      Thread([this] { Run(); }) {}

// Joining without the abort would block for as long as queued blocks are left untaken, because
// FinalWait holds the thread until then.
TCacheThread::~TCacheThread() {
  Abort();
  Thread.join();
}

// Buffer needs room for BlockSize bytes. It is left untouched when the result is 0 or -1.
int32_t TCacheThread::GetBlock(uint8_t* Buffer) {
  std::unique_ptr<TCacheBlock> block;
  const int32_t count = TakeBlock(block);
  // Outside the lock: the block is the consumer's now, and the producer may go on.
  if (count > 0) std::memcpy(Buffer, block->Data, static_cast<size_t>(count));
  return count;
}

// Gives the byte count of the block, -1 when nothing is queued yet, or 0 when nothing more will
// come. After the last block it can still give -1 until FinalWait has set DoneFlag. A failure or
// an abort also ends in 0, so the caller has to look at LastError to tell them from a normal end.
int32_t TCacheThread::TakeBlock(std::unique_ptr<TCacheBlock>& Block) {
  std::lock_guard lock(SharedLock);
  if (Remaining <= 0 && DoneFlag) return 0;
  if (Blocks.empty()) return DoneFlag ? 0 : -1;
  while (ProducerBusy) {
    std::this_thread::sleep_for(1ms);
    // AbortCleanUp sets ProducerBusy and then needs SharedLock, which is held here; without this
    // way out the two threads would wait for each other.
    if (Aborted) return 0;
  }
  ConsumerBusy = true;
  Block = std::move(Blocks.front());
  Blocks.pop_front();
  const int32_t count = Block->Count;
  FillBytes -= count;
  Remaining -= count;
  ConsumerBusy = false;
  Signal.Notify();
  return count;
}

// Only raises the flag and wakes the waiters. The producer does the clearing itself when it next
// checks, so blocks may still be queued when this returns.
void TCacheThread::Abort() {
  Aborted = true;
  Signal.Notify();
}

// May return with no block queued, after Max or after an unrelated change, so the caller tries
// TakeBlock again.
void TCacheThread::WaitForBlock(std::chrono::milliseconds Max) {
  const uint64_t seen = Signal.Epoch();
  if (DoneFlag || QueueLength() > 0) return;
  Signal.Wait(seen, Max);
}

// False means either that Max ran out or that the thread ended early; the caller tells them apart
// by Done. PrimedFlag is tested first, so a stream that was primed and has since finished still
// counts as primed.
bool TCacheThread::WaitUntilPrimed(std::chrono::milliseconds Max) {
  const auto deadline = std::chrono::steady_clock::now() + Max;
  while (true) {
    const uint64_t seen = Signal.Epoch();
    if (PrimedFlag) return true;
    if (DoneFlag) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    Signal.Wait(seen, std::min<std::chrono::milliseconds>(left, 100ms));
  }
}

std::string TCacheThread::LastError() const {
  std::lock_guard lock(SharedLock);
  return Error;
}

// Replaces any earlier text, while Fail and AbortCleanUp fill in only an empty one. A caller with
// its own message sets it before Abort, so that the general abort text does not take its place.
void TCacheThread::SetLastError(const std::string& Message) {
  std::lock_guard lock(SharedLock);
  Error = Message;
}

size_t TCacheThread::QueueLength() const {
  std::lock_guard lock(SharedLock);
  return Blocks.size();
}

void TCacheThread::Run() {
  // Below normal from the start; a thread that may not raise its priority again never lowers it.
  os::SetCurrentThreadPriority(os::TThreadPriority::BelowNormal);
  CanRaise = os::SetCurrentThreadPriority(os::TThreadPriority::Normal);
  os::SetCurrentThreadPriority(os::TThreadPriority::BelowNormal);

  const bool imageMode = !ImageFileName.empty();
  if (!imageMode && !StreamHeader()) return;
  if (imageMode) {
    // Nothing has been taken yet, so Remaining is still the full total, and the image file rounded
    // up to whole sectors must match it.
    if (!StreamSource({ImageFileName, Remaining, false})) return;
  } else if (!BootFileName.empty()) {
    if (!StreamSource({BootFileName, int64_t{BootSectors} * kSector, false})) return;
  }
  // StreamHeader held back this many sectors from the end of the header; they go out here as
  // zeros, behind the boot file.
  if (HeaderPadding > 0 && !StreamZeros(int64_t{HeaderPadding} * kSector)) return;
  if (!imageMode) {
    for (const std::unique_ptr<TFEntry>& entry : Files) {
      if (!entry) return Fail(zenloConst::kFileTableError);
      if ((entry->Attr & 0x10) || entry->SourcePath.empty() || entry->Size == 0) continue;
      // The total given to the constructor must leave these files out as well, or the comparison
      // with PadTotal below fails.
      if (SkipLargeFiles && entry->Size >= DirectCopyBytes) continue;
      if (!StreamSource({entry->SourcePath, entry->Size, true})) return;
    }
  }
  // The last, partly filled block. Stage or StreamHeader has already counted its bytes in
  // Delivered and FillBytes, hence Push and not QueueWhole.
  if (StagedBytes > 0) Push(std::move(Staging), StagedBytes);
  StagedBytes = BlockFree = 0;
  // A stream that disagrees with the layout would leave the consumer waiting for ever.
  if (Delivered != PadTotal) return Fail(zenloConst::kStreamSizeMismatch);
  if (PadToMinimum) {
    int64_t pad = MinimumImageBytes - PadTotal;
    // FinalWait ends when Remaining reaches 0. Without this addition it would do so after the real
    // data and clear the zero blocks still queued.
    Remaining += pad;
    while (pad > 0) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(BlockSize, pad));
      auto block = std::make_unique_for_overwrite<TCacheBlock>();
      std::memset(block->Data, 0, static_cast<size_t>(n));
      if (!QueueWhole(std::move(block), n)) return;
      pad -= n;
    }
  }
  // A short image may never fill the queue, which is the other place that sets the flag. Without
  // this, StartCache would wait for a priming that never comes, while the thread waits for a
  // consumer that has not started.
  PrimedFlag = true;
  Signal.Notify();
  FinalWait();
}

// Sends full blocks straight to the queue and leaves a short tail in Staging. The tail has to be
// whole sectors, because Stage goes on at that offset and relies on BlockFree being a multiple of
// the sector size.
bool TCacheThread::StreamHeader() {
  int64_t left = static_cast<int64_t>(HeaderStream.size()) - int64_t{HeaderPadding} * kSector;
  const uint8_t* from = HeaderStream.data();
  while (left > 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(BlockSize, left));
    auto block = std::make_unique_for_overwrite<TCacheBlock>();
    std::memcpy(block->Data, from, static_cast<size_t>(n));
    from += n;
    left -= n;
    if (n < BlockSize) {
      // The short tail of the header: the first file continues this block.
      Staging = std::move(block);
      StagedBytes = n;
      BlockFree = BlockSize - n;
      Delivered += n;
      FillBytes += n;
      if (!WaitForSpace(false)) return false;
    } else if (!QueueWhole(std::move(block), n)) {
      return false;
    }
  }
  HeaderStream.clear();
  HeaderStream.shrink_to_fit();
  return true;
}

bool TCacheThread::StreamSource(const TSource& Source) {
  std::unique_ptr<TFileStreamEx> file;
  try {
    file = std::make_unique<TFileStreamEx>(Source.Path, TFileStreamEx::fmShareDenyNone);
  } catch (const std::exception&) {
    Fail(FormatMessage(zenloConst::kCantOpenFile, Source.Path.c_str()));
    return false;
  }
  // A file that changed since the layout would shift or cut everything after it.
  struct stat st {};
  if (::fstat(file->Handle(), &st) != 0) st.st_size = -1;
  const int64_t size = st.st_size;
  // Files must have exactly the size in the layout, while the image and boot file are given in
  // whole sectors: 5000 bytes on disk match 6144.
  const bool fits = Source.ExactSize ? size == Source.Bytes : RoundUpToSector(size) == Source.Bytes;
  if (!fits) {
    Fail(FormatMessage(zenloConst::kFileChanged, Source.Path.c_str()));
    return false;
  }
  return Stage(size, [&](uint8_t* to, int32_t count) {
    while (count > 0) {
      // A read may give fewer bytes than asked for, so it is repeated until count is met. An end
      // or error before that means the file no longer has the size just measured.
      const int32_t n = file->Read(to, count);
      if (n <= 0) {
        Fail(FormatMessage(zenloConst::kFileChanged, Source.Path.c_str()));
        return false;
      }
      to += n;
      count -= n;
    }
    return true;
  });
}

bool TCacheThread::StreamZeros(int64_t Bytes) {
  return Stage(Bytes, [](uint8_t* to, int32_t count) {
    std::memset(to, 0, static_cast<size_t>(count));
    return true;
  });
}

// Cuts Count bytes into pieces that fit the open block and fills each piece's last sector with
// zeros, so the next source starts on a sector boundary. With 65536 bytes free and a Count of
// 5000, t is 5000, r is 6144, 1144 zeros follow the data and 59392 bytes stay free. That block
// remains in Staging for the next call; only a full one is queued.
template <typename ReadFn>
bool TCacheThread::Stage(int64_t Count, ReadFn Read) {
  while (Count > 0) {
    if (BlockFree == 0) {
      Staging = std::make_unique_for_overwrite<TCacheBlock>();
      StagedBytes = 0;
      BlockFree = BlockSize;
    }
    const int32_t t = static_cast<int32_t>(std::min<int64_t>(BlockFree, Count));
    uint8_t* to = Staging->Data + StagedBytes;
    if (!Read(to, t)) return false;
    const int32_t r = static_cast<int32_t>(RoundUpToSector(t));
    std::memset(to + t, 0, static_cast<size_t>(r - t));
    StagedBytes += r;
    BlockFree -= r;
    Count -= t;
    Delivered += r;
    if (Aborted) {
      AbortCleanUp();
      return false;
    }
    size_t queued;
    const bool full = BlockFree == 0;
    {
      std::lock_guard lock(SharedLock);
      ProducerBusy = false;
      if (full) {
        Staging->Count = StagedBytes;
        Blocks.push_back(std::move(Staging));
        StagedBytes = 0;
      }
      FillBytes += r;
      queued = Blocks.size();
    }
    if (full) Signal.Notify();  // only a queued block is news to the consumer
    const size_t count = static_cast<size_t>(BlockCount);
    // The emptier the queue, the higher the priority. With 16 blocks, fewer than 4 queued gives
    // Normal, 4 to 7 BelowNormal, and 8 or more Lowest.
    SetLevel(queued < count / 4 ? 3 : queued < count / 2 ? 2 : 1);
    if (!WaitForSpace(true)) return false;
  }
  return true;
}

void TCacheThread::Push(std::unique_ptr<TCacheBlock> Block, int32_t Count) {
  Block->Count = Count;
  {
    std::lock_guard lock(SharedLock);
    Blocks.push_back(std::move(Block));
  }
  Signal.Notify();
}

// For blocks that bypass Staging; counts the bytes before queuing them, so that the consumer never
// subtracts from FillBytes what was not yet added.
bool TCacheThread::QueueWhole(std::unique_ptr<TCacheBlock> Block, int32_t Count) {
  Delivered += Count;
  FillBytes += Count;
  Push(std::move(Block), Count);
  return WaitForSpace(false);
}

// Holds the producer while the queue is at its limit: with 16 blocks it goes on at 14 queued and
// waits at 15. BlockCount must be at least 2, since no length is below a limit of 0. Reaching the
// limit for the first time is what primes the cache.
bool TCacheThread::WaitForSpace(bool ChangePriority) {
  const size_t limit = static_cast<size_t>(BlockCount - 1);
  while (true) {
    const uint64_t seen = Signal.Epoch();
    if (QueueLength() < limit) return true;
    if (ChangePriority) SetLevel(0);
    if (Aborted) {
      AbortCleanUp();
      return false;
    }
    if (!PrimedFlag.exchange(true)) Signal.Notify();
    Signal.Wait(seen, 1ms);
  }
}

void TCacheThread::SetLevel(uint8_t NewLevel) {
  if (NewLevel == Level || !CanRaise) return;  // a level it could not leave again
  os::SetCurrentThreadPriority(PriorityOfLevel(NewLevel));
  Level = NewLevel;
}

// Drops the blocks already queued, so the consumer stops at its next take instead of writing the
// rest of a broken stream.
void TCacheThread::Fail(const std::string& Message) {
  {
    std::lock_guard lock(SharedLock);
    if (Error.empty()) Error = Message;  // the first cause stays
    Blocks.clear();
    FillBytes = 0;
    DoneFlag = true;
  }
  Signal.Notify();
}

// Runs on the producer thread once Aborted is set. It waits out a take in progress, then holds off
// new ones with ProducerBusy while the queue is emptied.
void TCacheThread::AbortCleanUp() {
  while (ConsumerBusy) std::this_thread::sleep_for(10ms);
  ProducerBusy = true;
  {
    std::lock_guard lock(SharedLock);
    Blocks.clear();
    FillBytes = 0;
    if (Error.empty()) Error = zenloConst::kOperationAborted;
    DoneFlag = true;
  }
  Staging.reset();
  ProducerBusy = false;
  Signal.Notify();
}

// Keeps the queue alive until the consumer has taken the last byte, since setting DoneFlag here
// goes with clearing the blocks. An abort at this stage leaves Error as it is.
void TCacheThread::FinalWait() {
  while (true) {
    const uint64_t seen = Signal.Epoch();
    if (Remaining <= 0 || Aborted) break;
    Signal.Wait(seen, 10ms);
  }
  {
    std::lock_guard lock(SharedLock);
    Blocks.clear();
    DoneFlag = true;
  }
  Signal.Notify();
}
