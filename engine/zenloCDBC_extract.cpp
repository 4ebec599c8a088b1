// Extraction: copies imported files and folders from the disc into the computer's folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "os/datetime.h"
#include "os/unique_fd.h"
#include "zenloCDBC.h"
#include "zenloConst.h"

namespace {

constexpr uint32_t kSector = 2048;
constexpr uint32_t kChunk = 31 * kSector;  // one READ (10) that fits the 64 KiB buffer
// Reads collected before one write: small writes that end inside a page cost the file system
// far more than the reads themselves.
constexpr uint32_t kChunksPerWrite = 16;
constexpr size_t kNameMax = 255;

bool WriteAll(int fd, const uint8_t* data, uint32_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

// Cuts text to at most size bytes, never inside a UTF-8 character.
void CutToBytes(std::string& text, size_t size) {
  if (text.size() <= size) return;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  text.resize(size);
}

// The names given in one destination folder, in ASCII lower case (the destination may be a
// file system that ignores case), and the next number to try for each clash.
struct TakenNames {
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, int> next;
};

std::string Folded(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// Name, or "stem (2).ext", "stem (3).ext"... when it is already taken: disc names that differ
// only in what ExtractionName replaces must not land on one file. Numbering goes on where the
// last clash of the same name stopped, so a folder of equal names costs linear time.
std::string UniqueName(const std::string& name, TakenNames& taken) {
  if (taken.names.insert(Folded(name)).second) return name;
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  for (int& n = taken.next.try_emplace(Folded(name), 2).first->second;; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")" + extension;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    // The stem gives way to the suffix; only an extension longer than a name is cut itself.
    CutToBytes(stem, kNameMax - std::min(suffix.size(), kNameMax));
    std::string candidate = stem + suffix;
    CutToBytes(candidate, kNameMax);
    if (taken.names.insert(Folded(candidate)).second) {
      ++n;
      return candidate;
    }
  }
}

// The two parts of a destination path: its folder ("." for none) and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

os::UniqueFd OpenFolder(int at, const std::string& name, int flags) {
  int fd;
  do fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  while (fd < 0 && errno == EINTR);
  return os::UniqueFd(fd);
}

// Creates name in the folder at: never through a link in its place; with exclusive, anything
// already there (a file, a link, a folder) is refused with EEXIST.
os::UniqueFd CreateFile(int at, const std::string& name, bool exclusive) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
  int fd;
  do fd = ::openat(at, name.c_str(), flags, 0644);
  while (fd < 0 && errno == EINTR);
  return os::UniqueFd(fd);
}

bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string TZenloCDBurner::ShownName(const std::string& LongName) {
  if (LongName.size() > 1 && LongName.find('.') == LongName.size() - 1)
    return LongName.substr(0, LongName.size() - 1);
  return LongName;
}

std::string TZenloCDBurner::ExtractionName(const std::string& DiscName) {
  std::string name = ShownName(DiscName);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  CutToBytes(name, kNameMax);
  if (name.empty()) return "_";
  if (name == "." || name == "..") name = std::string(name.size(), '_');
  return name;
}

bool TZenloCDBurner::ExtractFailed(std::string Message) {
  ExtractError = std::move(Message);
  DebugMessage(ExtractError, 0);
  return false;
}

bool TZenloCDBurner::ExtractFile(const TFEntry& Entry, const std::string& DestinationFile) {
  ExtractError.clear();
  const auto [folder, name] = SplitPath(DestinationFile);
  const os::UniqueFd at = OpenFolder(AT_FDCWD, folder, 0);
  os::UniqueFd file = at ? CreateFile(at.Get(), name, false) : os::UniqueFd();
  return CopyToFile(Entry, at.Get(), name, std::move(file), DestinationFile);
}

bool TZenloCDBurner::CopyToFile(const TFEntry& Entry, int Folder, const std::string& Name,
                                os::UniqueFd File, const std::string& Shown) {
  DebugMessage(
      ">>> " + FormatMessage(zenloConst::kExtractingFile, Entry.LongName.c_str(), Shown.c_str()),
      1);
  if (!File) return ExtractFailed(FormatMessage(zenloConst::kCantCreateFile, Shown.c_str()));
  const int fd = File.Get();
  // A copy that could not be made whole is removed rather than left looking complete; only a
  // regular file is removed, never a device the user named.
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  auto discard = [&] {
    File.Reset();
    if (regular) ::unlinkat(Folder, Name.c_str(), 0);
  };

  uint64_t sector = static_cast<uint32_t>(Entry.Location);
  uint64_t remaining = static_cast<uint64_t>(Entry.Size);
  // Space taken in one piece is much cheaper to fill than space found write by write. The size
  // still grows with the data only; where the system cannot do it, the writes find the space.
  if (regular && remaining > 0)
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(remaining));
  std::vector<uint8_t> buffer(
      std::min<uint64_t>(kChunksPerWrite * kChunk, (remaining + kChunk - 1) / kChunk * kChunk));
  while (remaining > 0) {
    uint32_t filled = 0;
    while (remaining > 0 && filled < buffer.size()) {
      const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(remaining, kChunk));
      const uint16_t blocks = static_cast<uint16_t>((chunk + kSector - 1) / kSector);
      if (sector + blocks > uint64_t{UINT32_MAX} + 1 ||
          !Read10(static_cast<uint32_t>(sector), blocks, blocks * kSector,
                  buffer.data() + filled)) {
        discard();
        return ExtractFailed(FormatMessage(zenloConst::kCantReadSector,
                                           static_cast<uint32_t>(sector), Shown.c_str(),
                                           ErrorMessage.c_str()));
      }
      sector += blocks;
      remaining -= chunk;
      filled += chunk;
      if (ExtractRead && !ExtractRead(chunk)) {
        discard();
        return ExtractFailed(zenloConst::kOperationAborted);
      }
    }
    if (!WriteAll(fd, buffer.data(), filled)) {
      discard();
      return ExtractFailed(FormatMessage(zenloConst::kCantWriteFile, Shown.c_str()));
    }
  }
  const timespec mtime{DateTimeToTime(Entry.DateTime), 0};
  const timespec times[2] = {mtime, mtime};
  ::futimens(fd, times);
  // Some file systems (network ones, quotas) report a failed write only at close. Not retried
  // on EINTR: Linux has released the descriptor by then.
  if (::close(File.Release()) != 0) {
    if (regular) ::unlinkat(Folder, Name.c_str(), 0);
    return ExtractFailed(FormatMessage(zenloConst::kCantWriteFile, Shown.c_str()));
  }
  return true;
}

// Everything is made below the destination's descriptor, one name at a time, and nothing is
// opened through a link: a name read from the disc can never steer a write outside Folder. A
// link, a file or a folder this walk made that stands in the way is a name clash.
bool TZenloCDBurner::ExtractDirectory(const TDEntry& Dir, const std::string& Folder,
                                      const TBeforeExtractEvent& BeforeFile,
                                      const TFolderFailedEvent& FolderFailed) {
  ExtractError.clear();
  const os::UniqueFd top = OpenFolder(AT_FDCWD, Folder, 0);
  if (!top) return ExtractFailed(FormatMessage(zenloConst::kCantCreateFolder, Folder.c_str()));
  std::vector<struct stat> made;  // the folders this walk created
  auto madeHere = [&made](const struct stat& st) {
    return std::any_of(made.begin(), made.end(), [&](const auto& m) { return SameNode(m, st); });
  };
  // True when the handler has the walk go on without the folder.
  auto folderFailed = [&](const std::string& destination) {
    ExtractFailed(FormatMessage(zenloConst::kCantCreateFolder, destination.c_str()));
    return FolderFailed && FolderFailed(destination);
  };
  bool stopped = false;
  std::function<bool(const TDEntry&, int, const std::string&)> walk =
      [&](const TDEntry& dir, int at, const std::string& folder) {
        TakenNames taken;  // names this walk gave in folder
        for (const TFEntry* entry = dir.FirstChild; entry && !stopped; entry = entry->Next) {
          const std::string wanted = ExtractionName(entry->LongName);
          for (;;) {
            const std::string name = UniqueName(wanted, taken);
            const std::string destination = folder + "/" + name;
            struct stat st {};
            if (entry->Directory) {
              const bool created = ::mkdirat(at, name.c_str(), 0755) == 0;
              if (!created && errno != EEXIST) {
                if (!folderFailed(destination)) return false;
                break;
              }
              // An existing real folder takes the content, unless this walk made it for another
              // entry; a link to a folder is never entered.
              const os::UniqueFd sub = OpenFolder(at, name, O_NOFOLLOW);
              if (!sub || ::fstat(sub.Get(), &st) != 0) {
                if (!created && (errno == ELOOP || errno == ENOTDIR)) continue;
                if (!folderFailed(destination)) return false;
                break;
              }
              if (!created && madeHere(st)) continue;
              if (created) made.push_back(st);
              if (!walk(*entry->Directory, sub.Get(), destination)) return false;
              break;
            }
            // Anything already there, a link above all, is a clash; the handler sees the free name.
            if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
            if (BeforeFile && !BeforeFile(*entry, destination)) {
              stopped = true;
              break;
            }
            os::UniqueFd file = CreateFile(at, name, true);
            if (!file && errno == EEXIST) continue;  // made by someone else in the meantime
            if (!CopyToFile(*entry, at, name, std::move(file), destination)) return false;
            break;
          }
        }
        return true;
      };
  return walk(Dir, top.Get(), Folder);
}
