// TCacheThread: reads the image byte stream ahead of the recording thread into a queue of blocks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TFEntry;
class TStreamEx;

struct TCacheBlock {
  static constexpr int32_t Capacity = 65540;
  uint8_t Data[Capacity];
  int32_t Count;
};

class TCacheThread {
 public:
  static constexpr int64_t MinimumImageBytes = 614400;  // 300 sectors
  // An image file takes files of this size and more from their sources itself, so that the
  // kernel can copy (or share) their data: the cache's stream leaves them out.
  static constexpr int64_t DirectCopyBytes = 1 << 20;

  // Starts the producer at once. The lock, the header and the file table stay owned by the
  // caller and must outlive the cache; the header is emptied once streamed (project mode).
  // Total is the stream's bytes, large files left out with SkipLargeFiles.
  TCacheThread(int32_t CacheSize, std::recursive_mutex& SharedLock, int32_t BlockSize,
               bool PadToMinimum, const std::string& BootFileName, int32_t BootSectors,
               int64_t Total, std::vector<uint8_t>& HeaderStream, int32_t HeaderPadding,
               const std::string& ImageFileName, const std::vector<std::unique_ptr<TFEntry>>& Files,
               bool SkipLargeFiles = false);
  // Aborts the producer if it still runs and waits for it to end.
  ~TCacheThread();
  TCacheThread(const TCacheThread&) = delete;
  TCacheThread& operator=(const TCacheThread&) = delete;

  // Moves the next block into Buffer (room for BlockSize bytes): its byte count, 0 at the end
  // of the stream or after an error or abort, -1 when nothing is queued yet.
  int32_t GetBlock(uint8_t* Buffer);
  // The same, handing over the block itself to a consumer that can use it in place.
  int32_t TakeBlock(std::unique_ptr<TCacheBlock>& Block);
  void Abort();
  // Sleeps until a block is queued or the producer has finished, at most Max.
  void WaitForBlock(std::chrono::milliseconds Max);
  // Waits until the queue was full once or all data is queued (true), or the producer ended
  // without that (false, LastError tells why), at most Max (false, Done() false).
  bool WaitUntilPrimed(std::chrono::milliseconds Max);

  bool Primed() const { return PrimedFlag; }
  bool Done() const { return DoneFlag; }
  std::string LastError() const;
  void SetLastError(const std::string& Message);
  int64_t FillLevel() const { return FillBytes; }
  uint8_t PriorityLevel() const { return Level; }
  size_t QueueLength() const;

  const int32_t BlockSize;
  const int32_t BlockCount;

 private:
  // Wakes the other side as soon as something changes; waits stay bounded as polls.
  class TSignal {
   public:
    uint64_t Epoch();
    void Notify();
    void Wait(uint64_t Seen, std::chrono::milliseconds Max);

   private:
    std::mutex Mutex;
    std::condition_variable Changed;
    uint64_t Counter = 0;
  };

  struct TSource {
    std::string Path;
    int64_t Bytes;   // bytes of the stream it fills
    bool ExactSize;  // the file must have exactly Bytes; else Bytes is its size rounded up
  };

  void Run();
  bool StreamHeader();
  bool StreamSource(const TSource& Source);
  bool StreamZeros(int64_t Bytes);
  // Fills Count bytes of the stream from Read(destination, n); false when it ended the producer.
  template <typename ReadFn>
  bool Stage(int64_t Count, ReadFn Read);
  void Push(std::unique_ptr<TCacheBlock> Block, int32_t Count);
  // Queues a block of fresh bytes and waits for space, keeping the priority.
  bool QueueWhole(std::unique_ptr<TCacheBlock> Block, int32_t Count);
  bool WaitForSpace(bool ChangePriority);
  void SetLevel(uint8_t NewLevel);
  void Fail(const std::string& Message);
  void AbortCleanUp();
  void FinalWait();

  std::recursive_mutex& SharedLock;
  const bool PadToMinimum;
  const std::string ImageFileName;
  const std::string BootFileName;
  const int32_t BootSectors;
  std::vector<uint8_t>& HeaderStream;
  const int32_t HeaderPadding;
  const std::vector<std::unique_ptr<TFEntry>>& Files;
  const bool SkipLargeFiles;
  const int64_t PadTotal;

  std::deque<std::unique_ptr<TCacheBlock>> Blocks;  // under SharedLock
  std::string Error;                                // under SharedLock
  std::atomic<int64_t> FillBytes{0};
  std::atomic<int64_t> Remaining;
  std::atomic<uint8_t> Level{2};
  std::atomic<bool> PrimedFlag{false}, DoneFlag{false}, Aborted{false};
  std::atomic<bool> ProducerBusy{false}, ConsumerBusy{false};
  bool CanRaise = true;

  // Producer only.
  std::unique_ptr<TCacheBlock> Staging;
  int32_t StagedBytes = 0;
  int32_t BlockFree = 0;
  int64_t Delivered = 0;

  TSignal Signal;
  std::jthread Thread;  // last: starts after every field is in place
};
