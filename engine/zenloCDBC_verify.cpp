// Verification: the recorded session read back from the drive and compared with what was meant
// to be written (the project's tree and sources, or the image file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "os/unique_fd.h"
#include "zenloASPI.h"
#include "zenloBytes.h"
#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

constexpr uint32_t kSector = 2048;
constexpr uint32_t kReadableWaitMs = 20000;
// Sectors of one READ (10) at first: 2 MiB, a whole chunk; fewer commands and hand-overs between
// the threads read a large image faster than 512 KiB did. A drive (or a system: USB bridges often
// carry no more than 120 KiB) that refuses that many gets half as many from then on, down to 32
// (64 KiB), which every drive takes.
constexpr uint16_t kFirstReadBlocks = 1024;
constexpr uint16_t kLeastReadBlocks = 32;
constexpr int kThreads = 3;  // reading and comparing at once
constexpr int64_t kChunkBytes = int64_t{kFirstReadBlocks} * kSector;  // compared at a time
// Of a source, read and compared at a time: small enough to stay in the processor's cache.
constexpr int64_t kPieceBytes = 256 * 1024;

// The first READ's length: the host adapter's maximum transfer where it reports less than 2 MiB,
// so that a system known to carry less is not sent what it would refuse.
uint16_t FirstReadBlocks(uint8_t HaId) {
  SRB_HAInquiry srb{};
  srb.SRB_Cmd = SC_HA_INQUIRY;
  srb.SRB_HaId = HaId;
  zenloASPI::SendASPI32Command(&srb);
  const uint32_t bytes = GetLE32(&srb.HA_Unique[4]);
  if (srb.SRB_Status != SS_COMP || bytes == 0) return kFirstReadBlocks;
  return static_cast<uint16_t>(
      std::clamp<uint32_t>(bytes / kSector, kLeastReadBlocks, kFirstReadBlocks));
}

// Locks Mutex, trying for a while before the thread sleeps: a thread that sleeps until the READ
// before it has ended sends its own only once it has been woken, and the wake-up takes as long
// as a tenth of a READ from a drive that reads at memory speed. A slower drive's READ outlasts
// the trying, so the thread sleeps then.
std::mutex& LockSoon(std::mutex& Mutex) {
  using Clock = std::chrono::steady_clock;
  for (const auto until = Clock::now() + std::chrono::microseconds(500); !Mutex.try_lock();) {
    if (Clock::now() > until) {
      Mutex.lock();
      break;
    }
    std::this_thread::yield();
  }
  return Mutex;
}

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

// Where one READ's worth of an extent lies, and its place among the chunks read.
struct TChunk {
  uint64_t Order = 0;  // in disc order
  size_t Extent = 0;   // of the list
  int64_t Offset = 0;  // in the file
  uint32_t Sector = 0;
  int64_t Bytes = 0;  // of the file; its last sector is padded with zeros on the disc
};

// Reads the extents back and compares them with their sources on a few threads at once. Each
// thread takes the next chunk in disc order, reads it from the drive (one READ at a time, in disc
// order: the drive sees one sequential stream) and compares it with its source while the next
// thread reads. A chunk is compared where it was read, in that processor's cache: handing it to
// another thread made the reading wait for memory and cost more than the comparison itself.
class TReadBack {
 public:
  TReadBack(TZenloCDBurner& Burner, std::stop_token Stop, std::atomic<int64_t>& Done,
            const std::vector<TExtent>& Extents)
      : b(Burner),
        stop(Stop),
        done(Done),
        extents(Extents),
        readBlocks(FirstReadBlocks(Burner.HaId)) {}

  TVerifyResult Run() {
    {
      // The calling thread is the operation's; the others send their READs under its claim.
      std::jthread helpers[kThreads - 1];
      for (std::jthread& t : helpers)
        t = std::jthread([this] {
          b.TakeDriveOnThisThread();
          Work();
        });
      Work();
    }
    return result ? *result : Verified();
  }

 private:
  bool Stopped() const { return b.AbortRequested || stop.stop_requested(); }

  void Work() {
    const TPageBuffer chunk(kChunkBytes), source(kPieceBytes);
    os::UniqueFd file;
    size_t opened = SIZE_MAX;
    TChunk c;
    while (ReadNext(c, chunk.data())) {
      const TExtent& e = extents[c.Extent];
      if (c.Extent != opened) {
        file = os::UniqueFd(::open(e.Source.c_str(), O_RDONLY | O_CLOEXEC));
        if (file) ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        opened = c.Extent;
      }
      if (std::optional<TVerifyResult> found =
              Differs(c, e, file.Get(), chunk.data(), source.data())) {
        std::lock_guard lock(mutex);
        End(c.Order, std::move(*found));
        return;
      }
      done += c.Bytes;
    }
  }

  // Reads the next chunk into To; false once every chunk is read or the verification has ended.
  bool ReadNext(TChunk& C, uint8_t* To) {
    const std::lock_guard lock(LockSoon(mutex), std::adopt_lock);
    while (next < extents.size() && offset >= extents[next].Bytes) {
      ++next;
      offset = 0;
    }
    if (result || next == extents.size()) return false;
    const TExtent& e = extents[next];
    if (offset == 0) sector = e.Sector;
    if (Stopped()) return End(order, Aborted());
    const int64_t bytes = std::min<int64_t>(e.Bytes - offset, kChunkBytes);
    const auto sectors = static_cast<uint32_t>((bytes + kSector - 1) / kSector);
    const int64_t bad = sector + sectors > uint64_t{UINT32_MAX} + 1
                            ? int64_t{UINT32_MAX}
                            : ReadDisc(static_cast<uint32_t>(sector), sectors, To);
    if (bad >= 0) {
      return End(order,
                 Outcome(TVerifyOutcome::Unreadable, e.Name, bad,
                         FormatMessage(zenloConst::kCantReadSector, static_cast<uint32_t>(bad),
                                       e.Name.c_str(), b.ErrorMessage.c_str())));
    }
    C = {order++, next, offset, static_cast<uint32_t>(sector), bytes};
    offset += bytes;
    sector += sectors;
    return true;
  }

  // Keeps R unless an earlier chunk has ended the verification; under mutex. Chunks read before
  // Order are still compared, so that the first difference on the disc is the one reported.
  bool End(uint64_t Order, TVerifyResult R) {
    if (!result || Order < resultAt) {
      result = std::move(R);
      resultAt = Order;
    }
    return false;
  }

  // Whether the last READ failed for the medium's sake: MEDIUM ERROR or HARDWARE ERROR sense. A
  // command refused without sense (the system could not carry that many bytes: SG_IO fails with
  // no SCSI status) or as a command (ILLEGAL REQUEST) says nothing about the sectors.
  bool MediumFailed() const {
    const uint8_t key = b.SenseData[2] & 0x0F;
    return (b.SenseData[0] & 0x7E) == 0x70 && (key == 0x03 || key == 0x04);
  }

  // Reads Sectors from First; -1, or the first sector that cannot be read. A command refused
  // for its length is sent again at once at half the length; one that failed on the medium (or
  // at the least length) is read again sector by sector, to name the sector. Under mutex.
  int64_t ReadDisc(uint32_t First, uint32_t Sectors, uint8_t* To) {
    for (uint32_t at = 0; at < Sectors;) {
      const auto n = static_cast<uint16_t>(std::min<uint32_t>(readBlocks, Sectors - at));
      uint8_t* to = To + size_t{at} * kSector;
      if (b.Read10(First + at, n, n * kSector, to)) {
        at += n;
        continue;
      }
      if (n > kLeastReadBlocks && !MediumFailed()) {
        readBlocks = std::max<uint16_t>(kLeastReadBlocks, n / 2);
        continue;
      }
      for (uint16_t i = 0; i < n; ++i)
        if (!b.Read10(First + at + i, 1, kSector, to + size_t{i} * kSector)) return First + at + i;
      // Every sector reads on its own: the command was too long for the drive.
      readBlocks = std::max<uint16_t>(kLeastReadBlocks, readBlocks / 2);
      at += n;
    }
    return -1;
  }

  // The source is read piece by piece, each padded with zeros to whole sectors as on the disc.
  static std::optional<TVerifyResult> Differs(const TChunk& c, const TExtent& e, int File,
                                              const uint8_t* Disc, uint8_t* Source) {
    for (int64_t at = 0; at < c.Bytes; at += kPieceBytes) {
      const int64_t bytes = std::min<int64_t>(c.Bytes - at, kPieceBytes);
      if (File < 0 || ReadAt(File, Source, bytes, c.Offset + at) != bytes)
        return Outcome(TVerifyOutcome::Failed, e.Name, -1,
                       FormatMessage(zenloConst::kFileChanged, e.Source.c_str()));
      const auto padded = static_cast<size_t>((bytes + kSector - 1) / kSector * kSector);
      std::memset(Source + bytes, 0, padded - static_cast<size_t>(bytes));
      const uint8_t* disc = Disc + at;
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
  // The drive and the reading's place: one READ at a time, in disc order; also the result.
  std::mutex mutex;
  uint16_t readBlocks;                  // under mutex
  size_t next = 0;                      // under mutex: the extent read now
  int64_t offset = 0;                   // under mutex: in it
  uint64_t sector = 0;                  // under mutex: on the disc
  uint64_t order = 0;                   // under mutex: of the next chunk
  std::optional<TVerifyResult> result;  // under mutex: the first end met, in disc order
  uint64_t resultAt = 0;                // under mutex: its chunk's Order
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
