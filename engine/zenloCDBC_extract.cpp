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
#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloStreamEx.h"

namespace {

constexpr uint32_t kSector = 2048;
constexpr uint32_t kChunk = 31 * kSector;  // one READ (10) that fits the 64 KiB buffer
// Reads collected before one write: small writes that end inside a page cost the file system
// far more than the reads themselves.
constexpr uint32_t kChunksPerWrite = 16;
constexpr size_t kNameMax = 255;

bool WriteAll(TStreamEx& file, const uint8_t* data, uint32_t count) {
  while (count > 0) {
    const int32_t n = file.Write(data, static_cast<int32_t>(count));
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

// The names given in one destination folder, and the next number to try for each clash.
struct TakenNames {
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, int> next;
};

// Name, or "stem (2).ext", "stem (3).ext"... when it is already taken: disc names that differ
// only in what ExtractionName replaces must not land on one file. Numbering goes on where the
// last clash of the same name stopped, so a folder of equal names costs linear time.
std::string UniqueName(const std::string& name, TakenNames& taken) {
  if (taken.names.insert(name).second) return name;
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  for (int& n = taken.next.try_emplace(name, 2).first->second;; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")" + extension;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    // The stem gives way to the suffix; only an extension longer than a name is cut itself.
    CutToBytes(stem, kNameMax - std::min(suffix.size(), kNameMax));
    std::string candidate = stem + suffix;
    CutToBytes(candidate, kNameMax);
    if (taken.names.insert(candidate).second) {
      ++n;
      return candidate;
    }
  }
}

}  // namespace

std::string TZenloCDBurner::ExtractionName(const std::string& DiscName) {
  std::string name = DiscName;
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
  DebugMessage(">>> " + FormatMessage(zenloConst::kExtractingFile, Entry.LongName.c_str(),
                                      DestinationFile.c_str()),
               1);
  std::unique_ptr<TFileStreamEx> file;
  try {
    file = std::make_unique<TFileStreamEx>(DestinationFile, TFileStreamEx::fmCreate);
  } catch (const std::system_error&) {
    return ExtractFailed(FormatMessage(zenloConst::kCantCreateFile, DestinationFile.c_str()));
  }
  // A copy that could not be made whole is removed rather than left looking complete; only a
  // regular file is removed, never a device the user named.
  struct stat st {};
  const bool regular = ::fstat(file->Handle(), &st) == 0 && S_ISREG(st.st_mode);
  auto discard = [&file, &DestinationFile, regular] {
    file.reset();
    if (regular) ::unlink(DestinationFile.c_str());
  };

  uint64_t sector = static_cast<uint32_t>(Entry.Location);
  uint32_t remaining = static_cast<uint32_t>(Entry.Size);
  // Space taken in one piece is much cheaper to fill than space found write by write. The size
  // still grows with the data only; where the system cannot do it, the writes find the space.
  if (regular && remaining > 0) ::fallocate(file->Handle(), FALLOC_FL_KEEP_SIZE, 0, remaining);
  std::vector<uint8_t> buffer(std::min<uint64_t>(
      kChunksPerWrite * kChunk, (uint64_t{remaining} + kChunk - 1) / kChunk * kChunk));
  while (remaining > 0) {
    uint32_t filled = 0;
    while (remaining > 0 && filled < buffer.size()) {
      const uint32_t chunk = remaining < kChunk ? remaining : kChunk;
      const uint16_t blocks = static_cast<uint16_t>((chunk + kSector - 1) / kSector);
      if (sector + blocks > uint64_t{UINT32_MAX} + 1 ||
          !Read10(static_cast<uint32_t>(sector), blocks, blocks * kSector,
                  buffer.data() + filled)) {
        discard();
        return ExtractFailed(FormatMessage(zenloConst::kCantReadSector,
                                           static_cast<uint32_t>(sector), DestinationFile.c_str(),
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
    if (!WriteAll(*file, buffer.data(), filled)) {
      discard();
      return ExtractFailed(FormatMessage(zenloConst::kCantWriteFile, DestinationFile.c_str()));
    }
  }
  const timespec mtime{DateTimeToTime(Entry.DateTime), 0};
  const timespec times[2] = {mtime, mtime};
  ::futimens(file->Handle(), times);
  // Some file systems (network ones, quotas) report a failed write only at close.
  if (!file->Close()) {
    discard();
    return ExtractFailed(FormatMessage(zenloConst::kCantWriteFile, DestinationFile.c_str()));
  }
  return true;
}

bool TZenloCDBurner::ExtractDirectory(const TDEntry& Dir, const std::string& Folder,
                                      const TBeforeExtractEvent& BeforeFile) {
  bool stopped = false;
  std::function<bool(const TDEntry&, const std::string&)> walk = [&](const TDEntry& dir,
                                                                     const std::string& folder) {
    TakenNames made;  // names this walk gave in folder
    for (const TFEntry* entry = dir.FirstChild; entry && !stopped; entry = entry->Next) {
      const std::string destination =
          folder + "/" + UniqueName(ExtractionName(entry->LongName), made);
      if (entry->Directory) {
        struct stat st {};
        if (::mkdir(destination.c_str(), 0755) != 0 &&
            !(errno == EEXIST && ::stat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
          return ExtractFailed(FormatMessage(zenloConst::kCantCreateFolder, destination.c_str()));
        }
        if (!walk(*entry->Directory, destination)) return false;
      } else if (BeforeFile && !BeforeFile(*entry, destination)) {
        stopped = true;
      } else if (!ExtractFile(*entry, destination)) {
        return false;
      }
    }
    return true;
  };
  return walk(Dir, Folder);
}
