// Verification: the recorded session read back from the drive and compared with what was meant
// to be written (the project's tree and sources, or the image file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "os/unique_fd.h"
#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

constexpr uint32_t kSector = 2048;
constexpr uint32_t kReadableWaitMs = 20000;
// Sectors of one READ (10) at first: 2 MiB, a whole chunk; fewer commands and hand-overs between
// the threads read a large image faster than 512 KiB did. A drive (or a system) that refuses that
// many gets half as many from then on, down to 32 (64 KiB), which every drive takes.
constexpr uint16_t kFirstReadBlocks = 1024;
constexpr uint16_t kLeastReadBlocks = 32;
constexpr int kComparers = 2;  // threads reading sources and comparing
constexpr int64_t kChunkBytes = int64_t{kFirstReadBlocks} * kSector;  // compared at a time
// Of a source, read and compared at a time: small enough to stay in the processor's cache.
constexpr int64_t kPieceBytes = 256 * 1024;

// Disc sectors meant to hold the bytes of one file (the last sector padded with zeros).
struct TExtent {
  std::string Name;    // as the result names it
  std::string Source;  // the file on the computer
  uint32_t Sector = 0;
  int64_t Bytes = 0;
};

TVerifyResult Outcome(TVerifyOutcome Kind, std::string File, int64_t Sector, std::string Message) {
  return {Kind, std::move(File), Sector, std::move(Message)};
}

TVerifyResult Verified() {
  return Outcome(TVerifyOutcome::Verified, "", -1, zenloConst::kVerified);
}

TVerifyResult Aborted() {
  return Outcome(TVerifyOutcome::Aborted, "", -1, zenloConst::kOperationAborted);
}

bool IsVerified(const TVerifyResult& r) {
  return r.Outcome == TVerifyOutcome::Verified;
}

// Reads Bytes of Fd at Offset; fewer only at its end, -1 on an error.
int64_t ReadAt(int Fd, uint8_t* To, int64_t Bytes, int64_t Offset) {
  int64_t done = 0;
  while (done < Bytes) {
    const ssize_t n = ::pread(Fd, To + done, static_cast<size_t>(Bytes - done), Offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Page-aligned memory: the system copies file data into it several times faster than into a
// buffer that starts off a page boundary.
struct TPageBuffer {
  explicit TPageBuffer(size_t Bytes)
      : Memory(static_cast<uint8_t*>(std::aligned_alloc(4096, Bytes)), &std::free) {
    if (!Memory) throw std::bad_alloc();
  }
  uint8_t* data() const { return Memory.get(); }
  std::unique_ptr<uint8_t, decltype(&std::free)> Memory;
};

// One piece of the disc handed from the reading thread to the comparing one, in disc order.
struct TChunk {
  uint64_t Order = 0;  // the chunk's place on the disc among those read
  size_t Extent = 0;   // of the list
  int64_t Offset = 0;  // in the file
  uint32_t Sector = 0;
  int64_t Bytes = 0;  // of the file; its last sector is padded with zeros on the disc
  TPageBuffer Data = TPageBuffer(kChunkBytes);
};

// Reads the extents back on the calling thread, the operation's (the drive takes its commands
// only from there), while two more threads read the sources and compare: the drive and the file
// system work at the same time. A few chunks of one READ each go round between them; the sources
// are read and compared in pieces small enough to stay in the processor's cache.
class TReadBack {
 public:
  TReadBack(TZenloCDBurner& Burner, std::stop_token Stop, std::atomic<int64_t>& Done,
            const std::vector<TExtent>& Extents)
      : b(Burner), stop(Stop), done(Done), extents(Extents) {
    for (TChunk& c : chunks) idle.push_back(&c);
  }

  TVerifyResult Run() {
    TVerifyResult read = Verified();
    {
      std::jthread comparing[kComparers];
      for (std::jthread& t : comparing) t = std::jthread([this] { Compare(); });
      read = ReadAll();
      {
        std::lock_guard lock(mutex);
        readingDone = true;
      }
      ready.notify_all();
    }
    // The comparison stopped at a difference before anything the reading met later.
    return difference ? *difference : read;
  }

 private:
  bool Stopped() const { return b.AbortRequested || stop.stop_requested(); }

  TVerifyResult ReadAll() {
    for (size_t i = 0; i < extents.size(); ++i) {
      const TExtent& e = extents[i];
      uint64_t sector = e.Sector;
      for (int64_t offset = 0; offset < e.Bytes;) {
        if (Stopped()) return Aborted();
        const int64_t bytes = std::min<int64_t>(e.Bytes - offset, kChunkBytes);
        const auto sectors = static_cast<uint32_t>((bytes + kSector - 1) / kSector);
        TChunk* c = Idle();
        if (!c) return Verified();  // the comparison has found a difference
        const int64_t bad = sector + sectors > uint64_t{UINT32_MAX} + 1
                                ? int64_t{UINT32_MAX}
                                : ReadDisc(static_cast<uint32_t>(sector), sectors, c->Data.data());
        if (bad >= 0) {
          return Outcome(TVerifyOutcome::Unreadable, e.Name, bad,
                         FormatMessage(zenloConst::kCantReadSector, static_cast<uint32_t>(bad),
                                       e.Name.c_str(), b.ErrorMessage.c_str()));
        }
        c->Order = order++;
        c->Extent = i;
        c->Offset = offset;
        c->Sector = static_cast<uint32_t>(sector);
        c->Bytes = bytes;
        {
          std::lock_guard lock(mutex);
          filled.push_back(c);
        }
        ready.notify_one();
        offset += bytes;
        sector += sectors;
      }
    }
    return Verified();
  }

  // A chunk to read into; none once the comparison has ended.
  TChunk* Idle() {
    std::unique_lock lock(mutex);
    returned.wait(lock, [&] { return !idle.empty() || difference; });
    if (difference) return nullptr;
    TChunk* c = idle.back();
    idle.pop_back();
    return c;
  }

  // Reads Sectors from First; -1, or the first sector that cannot be read (a failed command is
  // read again sector by sector, to name the sector).
  int64_t ReadDisc(uint32_t First, uint32_t Sectors, uint8_t* To) {
    for (uint32_t at = 0; at < Sectors;) {
      const auto n = static_cast<uint16_t>(std::min<uint32_t>(readBlocks, Sectors - at));
      uint8_t* to = To + size_t{at} * kSector;
      if (!b.Read10(First + at, n, n * kSector, to)) {
        for (uint16_t i = 0; i < n; ++i)
          if (!b.Read10(First + at + i, 1, kSector, to + size_t{i} * kSector))
            return First + at + i;
        // Every sector reads on its own: the command was too long for the drive.
        readBlocks = std::max<uint16_t>(kLeastReadBlocks, readBlocks / 2);
      }
      at += n;
    }
    return -1;
  }

  // Whether no difference has been found before the chunk Order.
  bool Before(uint64_t Order) {
    std::lock_guard lock(mutex);
    return !difference || Order < differenceAt;
  }

  // A comparing thread: the chunks in turn against their sources. Several run at once; each
  // chunk before the first difference found is compared, so that the earliest one is reported.
  void Compare() {
    const TPageBuffer source(kPieceBytes);
    os::UniqueFd file;
    size_t opened = SIZE_MAX;
    for (;;) {
      TChunk* c = nullptr;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !filled.empty() || readingDone; });
        if (filled.empty()) return;
        c = filled.front();
        filled.pop_front();
      }
      const TExtent& e = extents[c->Extent];
      if (c->Extent != opened) {
        file = os::UniqueFd(::open(e.Source.c_str(), O_RDONLY | O_CLOEXEC));
        if (file) ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        opened = c->Extent;
      }
      // A chunk after a difference found already is not compared.
      std::optional<TVerifyResult> found;
      if (Before(c->Order)) found = Differs(*c, e, file.Get(), source.data());
      std::unique_lock lock(mutex);
      idle.push_back(c);
      if (found && (!difference || c->Order < differenceAt)) {
        difference = found;
        differenceAt = c->Order;
      }
      lock.unlock();
      returned.notify_one();
      if (!found) done += c->Bytes;
    }
  }

  // The source is read piece by piece, each padded with zeros to whole sectors as on the disc.
  static std::optional<TVerifyResult> Differs(const TChunk& c, const TExtent& e, int File,
                                              uint8_t* Source) {
    for (int64_t at = 0; at < c.Bytes; at += kPieceBytes) {
      const int64_t bytes = std::min<int64_t>(c.Bytes - at, kPieceBytes);
      if (File < 0 || ReadAt(File, Source, bytes, c.Offset + at) != bytes)
        return Outcome(TVerifyOutcome::Failed, e.Name, -1,
                       FormatMessage(zenloConst::kFileChanged, e.Source.c_str()));
      const auto padded = static_cast<size_t>((bytes + kSector - 1) / kSector * kSector);
      std::memset(Source + bytes, 0, padded - static_cast<size_t>(bytes));
      const uint8_t* disc = c.Data.data() + at;
      if (std::memcmp(Source, disc, padded) == 0) continue;
      auto sector = static_cast<uint32_t>(at / kSector);
      for (size_t i = 0; std::memcmp(Source + i, disc + i, kSector) == 0; i += kSector) ++sector;
      return Outcome(TVerifyOutcome::Differs, e.Name, c.Sector + sector,
                     FormatMessage(zenloConst::kVerifyDiffers, e.Name.c_str(), c.Sector + sector));
    }
    return std::nullopt;
  }

  TZenloCDBurner& b;
  const std::stop_token stop;
  std::atomic<int64_t>& done;
  const std::vector<TExtent>& extents;
  uint16_t readBlocks = kFirstReadBlocks;  // the reading thread's
  uint64_t order = 0;                      // the reading thread's
  TChunk chunks[2 + kComparers];
  std::mutex mutex;
  // The reading thread waits for a chunk to come back, a comparing one for a chunk to compare;
  // each hand-over wakes one thread of the side that can go on.
  std::condition_variable returned, ready;
  std::vector<TChunk*> idle;                // under mutex
  std::deque<TChunk*> filled;               // under mutex, in disc order
  bool readingDone = false;                 // under mutex
  std::optional<TVerifyResult> difference;  // under mutex: the first one met, in disc order
  uint64_t differenceAt = 0;                // under mutex: its chunk's Order
};

// An entry's name as the import gives it back from the identifier the recording wrote.
std::string ReadBackName(const TFEntry& Entry, bool Joliet) {
  const std::string id = Joliet ? JolietIdentifier(Entry) : IsoIdentifier(Entry);
  const auto* bytes = reinterpret_cast<const uint8_t*>(id.data());
  std::string name = Joliet ? JolietRecordName(bytes, id.size()) : IsoRecordName(bytes, id.size());
  if (name.empty()) name = "_";
  if (!Entry.Directory && name.find('.') == std::string::npos) name += '.';
  return name;
}

using TChildren = std::vector<std::pair<std::string, const TFEntry*>>;

TChildren SortedChildren(const TDEntry& Dir, bool ReadBack, bool Joliet) {
  TChildren children;
  for (const TFEntry* e = Dir.FirstChild; e; e = e->Next)
    children.emplace_back(ReadBack ? ReadBackName(*e, Joliet) : e->LongName, e);
  std::stable_sort(children.begin(), children.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return children;
}

// Compares the project's tree below Project with the tree read back below Disc; collects the
// extents of the files recorded from the computer.
class TTreeCompare {
 public:
  TTreeCompare(const TZenloCDBurner& Burner, std::vector<TExtent>& Extents)
      : b(Burner), extents(Extents) {}

  TVerifyResult Directory(const TDEntry& Project, const TDEntry& Disc, const std::string& Path) {
    const TChildren meant = SortedChildren(Project, true, b.JolietFileSystem);
    const TChildren found = SortedChildren(Disc, false, b.JolietFileSystem);
    size_t i = 0, j = 0;
    while (i < meant.size() || j < found.size()) {
      if (j == found.size() || (i < meant.size() && meant[i].first < found[j].first)) {
        return Structure(Path + Shown(*meant[i++].second), -1, zenloConst::kVerifyMissing);
      }
      if (i == meant.size() || found[j].first < meant[i].first)
        return Structure(Path + Shown(*found[j].second), -1, zenloConst::kVerifyUnexpected);
      const TVerifyResult r = Entry(*meant[i++].second, *found[j++].second, Path);
      if (!IsVerified(r)) return r;
    }
    return Verified();
  }

 private:
  static std::string Shown(const TFEntry& e) { return TZenloCDBurner::ShownName(e.LongName); }

  static TVerifyResult Structure(const std::string& Name, int64_t Sector, const char* Format) {
    return Outcome(TVerifyOutcome::Structure, Name, Sector, FormatMessage(Format, Name.c_str()));
  }

  TVerifyResult Entry(const TFEntry& Meant, const TFEntry& Found, const std::string& Path) {
    const std::string name = Path + Shown(Meant);
    if (!Meant.Directory != !Found.Directory)
      return Structure(name, -1, zenloConst::kVerifyOtherKind);
    if (Meant.Directory) return Directory(*Meant.Directory, *Found.Directory, name + "/");
    if (Meant.Size != Found.Size)
      return Outcome(
          TVerifyOutcome::Structure, name, -1,
          FormatMessage(zenloConst::kVerifySize, name.c_str(), static_cast<long long>(Found.Size),
                        static_cast<long long>(Meant.Size)));
    if (Meant.Size == 0) return Verified();
    const int64_t sector =
        Meant.Imported ? Meant.Location : int64_t{b.FirstFileLocation} + Meant.Location;
    if (Found.Location != sector)
      return Outcome(
          TVerifyOutcome::Structure, name, Found.Location,
          FormatMessage(zenloConst::kVerifyMoved, name.c_str(),
                        static_cast<uint32_t>(Found.Location), static_cast<uint32_t>(sector)));
    // A file taken in from an earlier session was not written now; its source is the disc.
    if (!Meant.Imported)
      extents.push_back({name, Meant.SourcePath, static_cast<uint32_t>(sector), Meant.Size});
    return Verified();
  }

  const TZenloCDBurner& b;
  std::vector<TExtent>& extents;
};

}  // namespace

bool TZenloCDBurner::VerifyProject() {
  return StartVerify([this](std::stop_token Stop) { return RunProjectVerify(Stop); });
}

bool TZenloCDBurner::VerifyImageFile(const std::string& FileName) {
  return StartVerify(
      [this, FileName](std::stop_token Stop) { return RunImageVerify(FileName, Stop); });
}

bool TZenloCDBurner::StartVerify(TVerifyRun Run) {
  if (!ClaimDrive()) return false;
  AbortRequested = false;
  Verification.BytesDone = Verification.BytesTotal = 0;
  Phase = TPhase::Verifying;
  Verifying = true;
  PreviousVerifyThread = std::move(VerifyThread);
  VerifyThread = std::jthread([this, Run = std::move(Run)](std::stop_token Stop) {
    TakeDriveOnThisThread();
    const TVerifyResult result = Run(Stop);
    DebugMessage(">>> " + result.Message, IsVerified(result) ? 1 : 0);
    Phase = TPhase::Done;
    ReleaseDrive();
    RaiseFromWorker(
        [this, result] {
          if (OnVerifyDone) OnVerifyDone(this, result);
        },
        Stop);
    Verifying = false;
  });
  return true;
}

void TZenloCDBurner::AwaitReadable(std::stop_token Stop) {
  // A drive that has just closed a session may still be becoming ready; a unit attention (a
  // medium change meanwhile) is answered once.
  constexpr uint32_t kStepMs = 100;
  for (uint32_t waited = 0; waited < kReadableWaitMs && !Stopped(Stop); waited += kStepMs) {
    if (TestUnitReady(5000) || (SenseData[12] != 0x04 && SenseData[12] != 0x28)) return;
    if (SenseData[12] == 0x04) Sleep(kStepMs);
  }
}

TVerifyResult TZenloCDBurner::RunProjectVerify(std::stop_token Stop) {
  // The session as a system reads it: through the import, into a tree of its own.
  TZenloCDBurner disc(*this, TSameDrive{});
  disc.OnDebugMessage = [this](TObject*, const std::string& Message, uint8_t Type) {
    DebugMessage(Message, Type);
  };
  AwaitReadable(Stop);
  if (Stopped(Stop)) return Aborted();
  if (!disc.ImportSession(255))
    return Outcome(TVerifyOutcome::Failed, "", -1, zenloConst::kVerifyNoSession);
  std::vector<TExtent> extents;
  if (TVerifyResult r =
          TTreeCompare(*this, extents).Directory(*RootDirectory, *disc.RootDirectory, "");
      !IsVerified(r))
    return r;
  if (struct stat st{}; BootImageEnabled && ::stat(BootImageFile.c_str(), &st) == 0)
    extents.push_back(
        {BootImageFile, BootImageFile, static_cast<uint32_t>(BootImageLocation), st.st_size});
  // In disc order: a drive reads on without seeking back.
  std::stable_sort(extents.begin(), extents.end(),
                   [](const TExtent& a, const TExtent& b) { return a.Sector < b.Sector; });
  int64_t total = 0;
  for (const TExtent& e : extents) total += e.Bytes;
  Verification.BytesTotal = total;
  return TReadBack(*this, Stop, Verification.BytesDone, extents).Run();
}

TVerifyResult TZenloCDBurner::RunImageVerify(const std::string& FileName, std::stop_token Stop) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Outcome(TVerifyOutcome::Failed, FileName, -1,
                   FormatMessage(zenloConst::kCantOpenFile, FileName.c_str()));
  Verification.BytesTotal = st.st_size;
  AwaitReadable(Stop);
  if (Stopped(Stop)) return Aborted();
  const std::vector<TExtent> image = {{FileName, FileName, 0, st.st_size}};
  return TReadBack(*this, Stop, Verification.BytesDone, image).Run();
}
