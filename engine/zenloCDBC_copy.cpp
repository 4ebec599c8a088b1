// Image files: large files copied from their sources between the bytes of the cache's stream.
#include "zenloCDBC_copy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/unique_fd.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

// One copy, read or write between two looks at Stop and the progress.
constexpr int64_t kChunk = 8 << 20;
// The copy by hand: a buffer that stays in the CPU's cache from the read to the write (one of
// 1 MiB made the copy from another file system half as slow again).
constexpr size_t kBufferBytes = 128 << 10;

}  // namespace

std::vector<TDirectCopy> ImageDirectCopies(const TZenloCDBurner& Burner, int64_t& StreamBytes) {
  // The stream: the header with the boot image up to the first file, then the files the
  // cache reads, in table order as the layout placed them.
  const int64_t first = int64_t{Burner.FirstFileLocation} - Burner.StartAddress;
  int64_t stream = first * SectorBytes;
  std::vector<TDirectCopy> copies;
  for (const auto& e : Burner.Files) {
    if (!e || (e->Attr & 0x10) || e->SourcePath.empty() || e->Size == 0) continue;
    if (e->Size < TCacheThread::DirectCopyBytes)
      stream += SectorsOf(e->Size) * SectorBytes;
    else
      copies.push_back({stream, (first + e->Location) * SectorBytes, e.get()});
  }
  StreamBytes = stream;
  return copies;
}

TImageFileOut::TImageFileOut(int Out, std::string ImageName, const std::vector<TDirectCopy>& Copies,
                             std::function<bool(int64_t)> Progress)
    : Out(Out), ImageName(std::move(ImageName)), Copies(Copies), Progress(std::move(Progress)) {
  struct stat st {};
  Regular = ::fstat(Out, &st) == 0 && S_ISREG(st.st_mode);
  // ext2/3/4 share no blocks: the kernel copies the data, and each block of a delayed write is
  // reserved and mapped on its own (a quarter of the copy's time). Space allocated a chunk
  // ahead spares that. Elsewhere copies may share blocks, which allocated space would defeat.
  struct statfs fs {};
  Preallocate = Regular && ::fstatfs(Out, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
}

void TImageFileOut::Reserve(int64_t At, int64_t Count) {
  // Once a chunk: the copy by hand comes back for each of its buffers. Not counted in the
  // file's size, so that a stopped image keeps the size of what it holds; a failure here shows
  // in the write itself.
  if (!Preallocate || At < ReservedTo) return;
  ::fallocate(Out, FALLOC_FL_KEEP_SIZE, At, Count);
  ReservedTo = At + Count;
}

std::string TImageFileOut::WriteAt(const uint8_t* Data, int64_t Count, int64_t At) {
  // A device or a pipe is written in order; a regular file may have holes to step over.
  while (Count > 0) {
    const ssize_t n = Regular ? ::pwrite(Out, Data, static_cast<size_t>(Count), At)
                              : ::write(Out, Data, static_cast<size_t>(Count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FormatMessage(zenloConst::kCantWriteFile, ImageName.c_str());
    Data += n;
    Count -= n;
    At += n;
  }
  return "";
}

std::string TImageFileOut::Write(const uint8_t* Data, int64_t Count) {
  while (Count > 0) {
    if (std::string error = CopyDue(); !error.empty()) return error;
    int64_t n = Count;
    if (Next < Copies.size()) n = std::min(n, Copies[Next].StreamAt - StreamAt);
    if (std::string error = WriteAt(Data, n, ImageAt); !error.empty()) return error;
    Data += n;
    Count -= n;
    StreamAt += n;
    ImageAt += n;
    if (!Progress(n)) return zenloConst::kOperationAborted;
  }
  return "";
}

std::string TImageFileOut::Finish() {
  if (std::string error = CopyDue(); !error.empty()) return error;
  // A last file ending in a hole still gives the image its full size.
  struct stat st {};
  if (Regular && (::fstat(Out, &st) != 0 || (st.st_size < ImageAt && ::ftruncate(Out, ImageAt))))
    return FormatMessage(zenloConst::kCantWriteFile, ImageName.c_str());
  return "";
}

std::string TImageFileOut::CopyDue() {
  for (; Next < Copies.size() && Copies[Next].StreamAt == StreamAt; ++Next)
    if (std::string error = Copy(Copies[Next]); !error.empty()) return error;
  return "";
}

std::string TImageFileOut::FillTo(int64_t At) {
  while (ImageAt < At) {
    const int64_t n = std::min<int64_t>(At - ImageAt, kBufferBytes);
    if (!Regular) {
      Buffer.assign(kBufferBytes, 0);
      if (std::string error = WriteAt(Buffer.data(), n, ImageAt); !error.empty()) return error;
    }
    ImageAt += n;
    if (!Progress(n)) return zenloConst::kOperationAborted;
  }
  return "";
}

std::string TImageFileOut::Copy(const TDirectCopy& File) {
  const TFEntry& e = *File.Entry;
  const char* path = e.SourcePath.c_str();
  if (std::string error = FillTo(File.ImageAt); !error.empty()) return error;
  int fd;
  do fd = ::open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  const os::UniqueFd source(fd);
  if (!source) return FormatMessage(zenloConst::kCantOpenFile, path);
  // A file that changed since the layout would shift or cut everything after it.
  struct stat st {};
  if (::fstat(source.Get(), &st) != 0 || st.st_size != e.Size)
    return FormatMessage(zenloConst::kFileChanged, path);
  const int64_t base = ImageAt;
  for (int64_t at = 0; at < e.Size;) {
    // Only a regular image keeps the source's holes; a device gets every zero written.
    off_t data = Regular ? ::lseek(source.Get(), at, SEEK_DATA) : at;
    if (data < 0 && errno == ENXIO) data = e.Size;  // the rest is a hole
    if (data < 0) data = at;                        // no hole information: copy the rest
    off_t hole = data < e.Size && Regular ? ::lseek(source.Get(), data, SEEK_HOLE) : e.Size;
    if (hole < data || hole > e.Size) hole = e.Size;
    if (data > at && !Progress(data - at)) return zenloConst::kOperationAborted;
    if (std::string error = CopyRange(source.Get(), data, hole, base, path); !error.empty())
      return error;
    at = hole;
  }
  ImageAt = base + e.Size;
  return FillTo(base + SectorsOf(e.Size) * SectorBytes);
}

std::string TImageFileOut::CopyRange(int Source, int64_t From, int64_t To, int64_t Base,
                                     const char* Path) {
  for (int64_t at = From; at < To;) {
    const int64_t want = std::min(kChunk, To - at);
    Reserve(Base + at, want);
    ssize_t n = -1;
    if (KernelCopy && Regular) {
      loff_t in = at, out = Base + at;
      n = ::copy_file_range(Source, &in, Out, &out, static_cast<size_t>(want), 0);
      if (n < 0 && errno == EINTR) continue;
      // Not between these files (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP), or a copy that stops
      // short: reads and writes do the rest, and tell a real failure by its side.
      if (n <= 0) KernelCopy = false;
    }
    if (n <= 0) {
      Buffer.resize(kBufferBytes);
      n = ::pread(Source, Buffer.data(), static_cast<size_t>(std::min<int64_t>(want, kBufferBytes)),
                  at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return FormatMessage(zenloConst::kFileChanged, Path);
      if (std::string error = WriteAt(Buffer.data(), n, Base + at); !error.empty()) return error;
    }
    at += n;
    if (!Progress(n)) return zenloConst::kOperationAborted;
  }
  return "";
}
