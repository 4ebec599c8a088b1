// The project tree: tables, lookups, adding, renaming and pruning.
#include <algorithm>

#include "os/datetime.h"
#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

namespace {

constexpr int32_t kAttrDirectory = 0x10;
// Sector numbers of a volume's files are 31-bit: 4 TiB, far beyond any medium, is the limit.
constexpr int64_t kMaxFileSize = int64_t{1} << 42;

TDateTime ListingDateTime(uint32_t dosTime) {
  TDateTime value;
  return DosTimeToDateTime(dosTime, value) ? value : NowDateTime();
}

// Joliet identifiers are two bytes per UTF-16 unit; a file's carries ";1".
bool FitsRecord(const std::string& shortName, const std::string& longName, bool isFile) {
  const size_t suffix = isFile ? 2 : 0;
  return IdentifierFitsRecord(shortName.size() + suffix) &&
         IdentifierFitsRecord(2 * (Utf16Length(longName) + suffix));
}

bool IsFileListing(const ListingRecord& l) {
  return (l.Attr & kAttrDirectory) == 0;
}

// Readers built on libarchive cut a longer Joliet name to this and lose its extension.
constexpr size_t kJolietNameUnits = 103;

// Text cut to at most units UTF-16 code units, never inside a character.
std::string CutToUtf16(const std::string& text, size_t units) {
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const size_t need = bytes == 4 ? 2 : 1;
    if (need > units) break;
    units -= need;
    at += bytes;
  }
  return text.substr(0, std::min(at, text.size()));
}

}  // namespace

std::string TZenloCDBurner::FittingName(TDEntry* dir, const std::string& name,
                                        const std::string& source) {
  // Names of an imported volume stay as the disc has them.
  if (ImportWalk.Depth > 0 || Utf16Length(name) <= kJolietNameUnits) return name;
  const size_t dot = name.rfind('.');
  // An extension longer than a few characters is part of the name.
  const std::string extension =
      dot != std::string::npos && dot > 0 && Utf16Length(name.substr(dot)) <= 16 ? name.substr(dot)
                                                                                 : "";
  const std::string stem = name.substr(0, name.size() - extension.size());
  std::string shortened;
  for (int n = 1;; ++n) {
    const std::string tag = n == 1 ? "" : "~" + std::to_string(n);
    shortened =
        CutToUtf16(stem, kJolietNameUnits - Utf16Length(extension) - tag.size()) + tag + extension;
    if (!FindEntry(dir, shortened)) break;
  }
  const std::string text =
      FormatMessage(zenloConst::kNameShortened, name.c_str(), shortened.c_str());
  Renamings.push_back({source, name, shortened, text});
  DebugMessage(text, 3);
  return shortened;
}

void TZenloCDBurner::Refuse(const std::string& source, TRefusalReason reason,
                            const std::string& text, int debugType) {
  Refusals.push_back({source, reason, text});
  if (debugType >= 0) DebugMessage(text, static_cast<uint8_t>(debugType));
}

bool TZenloCDBurner::ClearProject(int32_t maxFiles, int32_t maxDirectories) {
  ReadTimeZoneOffset();
  HeaderStream.clear();
  IsoOrder.clear();
  JolietOrder.clear();
  Files.clear();
  Renamings.clear();
  RenamedFolders.clear();
  Directories.clear();
  Refusals.clear();
  // The root always has its place: every lookup and walk starts there.
  MaxFiles = std::max(maxFiles, 0);
  MaxDirectories = std::max(maxDirectories, 1);
  // Allocated once per project: adding never reallocates.
  Files.reserve(MaxFiles);
  TreeIndex.Clear(MaxFiles, MaxDirectories);
  Directories.reserve(MaxDirectories);
  IsoOrder.reserve(MaxDirectories);
  JolietOrder.reserve(MaxDirectories);
  RootDirectory = NewDirEntry();
  RootDirectory->Path = "\\";
  RootDirectory->IsoName = "CD_ROOT";
  RootDirectory->JolietName = "CD Root Directory";
  RootDirectory->Parent = RootDirectory;
  return true;
}

TDEntry* TZenloCDBurner::NewDirEntry() {
  if (DirectoryCount() >= MaxDirectories) {
    DebugMessage(">>> " + FormatMessage(zenloConst::kMaxDirectories, MaxDirectories), 3);
    return nullptr;
  }
  Directories.push_back(std::make_unique<TDEntry>());
  TDEntry* d = Directories.back().get();
  IsoOrder.push_back(d);
  JolietOrder.push_back(d);
  return d;
}

TFEntry* TZenloCDBurner::NewFileEntry() {
  if (FileCount() >= MaxFiles) {
    DebugMessage(FormatMessage(zenloConst::kMaxFiles, MaxFiles), 3);
    return nullptr;
  }
  Files.push_back(std::make_unique<TFEntry>());
  return Files.back().get();
}

TDEntry* TZenloCDBurner::FindDirectory(const std::string& path) const {
  if (path.empty() || path == "\\") return RootDirectory;
  std::string p = path;
  if (p.back() == '\\') p.pop_back();
  p = UpperCase(p);
  if (TDEntry* found = TreeIndex.Directory(p)) return found;
  // Below a folder renamed to fit, the full name leads to the name it got.
  for (size_t cut = p.size(); cut != std::string::npos && cut > 0; cut = p.rfind('\\', cut - 1)) {
    const auto renamed = RenamedFolders.find(p.substr(0, cut));
    if (renamed != RenamedFolders.end()) return FindDirectory(renamed->second + p.substr(cut));
  }
  return nullptr;
}

TFEntry* TZenloCDBurner::FindEntry(const TDEntry* dir, const std::string& longName) const {
  return TreeIndex.Child(dir, longName);
}

// Names are gathered leaf first and joined root first, so a deep chain costs its length once.
std::string TZenloCDBurner::DirectoryPathOf(const TDEntry* dir) {
  std::vector<const std::string*> names;
  for (; dir && dir->Parent && dir->Parent != dir; dir = dir->Parent)
    names.push_back(&dir->JolietName);
  if (names.empty()) return "\\";
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    path += '\\';
    path += **name;
  }
  return UpperCase(path);
}

TDEntry* TZenloCDBurner::ForceDirectory(const std::string& path) {
  if (TDEntry* found = FindDirectory(path)) return found;
  // A trailing "\" names the same folder.
  std::string p = path;
  if (!p.empty() && p.back() == '\\') p.pop_back();
  const size_t slash = p.rfind('\\');
  const std::string parentPath = slash == std::string::npos ? "" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  TDEntry* parent = FindDirectory(parentPath);
  if (!parent) parent = ForceDirectory(parentPath);
  if (!parent || name.empty()) return nullptr;
  return AddDirectory(parent, name, kAttrDirectory);
}

TDEntry* TZenloCDBurner::AddDirectory(TDEntry* parent, const std::string& name, int32_t attr) {
  std::string n = name;
  if (!n.empty() && n.front() == '\\') n.erase(0, 1);
  if (!n.empty() && n.back() == '\\') n.pop_back();
  ListingRecord listing;
  listing.Name = n;
  listing.AlternateName = MakeShortName(n);
  listing.DosTime = DateTimeToDosTime(NowDateTime());
  listing.Attr = attr;
  return AddDirectoryEntry(parent, listing);
}

TDEntry* TZenloCDBurner::AddDirectoryEntry(TDEntry* parent, const ListingRecord& given) {
  ListingRecord listing = given;
  auto pathOf = [parent](const std::string& name) {
    std::string p = parent->Path + "\\" + name;
    if (p.starts_with("\\\\")) p.erase(0, 1);
    return p;
  };
  std::string path = pathOf(listing.Name);
  // An existing folder of the full name is found first, then one made for that name before;
  // a new one gets a name that fits.
  if (!FindDirectory(path)) {
    const std::string full = path;
    listing.Name = FittingName(parent, listing.Name, path);
    path = pathOf(listing.Name);
    if (path != full) RenamedFolders[UpperCase(full)] = UpperCase(path);
  }
  // A folder of the project takes in the disc's folder of the name; one the import made for
  // another record of the same disc folder does not.
  if (TDEntry* found = FindDirectory(path); found && !ImportWalk.MadeDirectories.count(found))
    return found;
  const std::string shortName =
      listing.AlternateName.empty() ? UpperCase(listing.Name) : listing.AlternateName;
  if (!FitsRecord(shortName, listing.Name, false)) {
    Refuse(path, TRefusalReason::NameTooLong, FormatMessage(zenloConst::kNameTooLong, path.c_str()),
           3);
    return nullptr;
  }
  // Room in both tables first, so that no directory is left without its entry.
  if (DirectoryCount() < MaxDirectories && FileCount() >= MaxFiles) {
    NewFileEntry();
    Refuse(path, TRefusalReason::FileTableFull, FormatMessage(zenloConst::kMaxFiles, MaxFiles), -1);
    return nullptr;
  }
  TDEntry* dir = NewDirEntry();
  if (!dir) {
    Refuse(path, TRefusalReason::DirectoryTableFull,
           FormatMessage(zenloConst::kMaxDirectories, MaxDirectories), -1);
    return nullptr;
  }
  TFEntry* entry = NewFileEntry();
  dir->IsoName = shortName;
  dir->JolietName = listing.Name;
  dir->Parent = parent;
  entry->ShortName = shortName;
  entry->LongName = listing.Name;
  entry->Attr = listing.Attr;
  entry->Directory = dir;
  entry->DateTime = ListingDateTime(listing.DosTime);
  TreeIndex.Append(parent, entry);
  // The parent's Path is already upper case, so this equals DirectoryPathOf(dir).
  dir->Path = UpperCase(path);
  TreeIndex.AddDirectory(dir);
  return dir;
}

bool TZenloCDBurner::AddFileEntry(TDEntry* dir, const ListingRecord& listing,
                                  const std::string& fullPath, int32_t location) {
  const bool isFile = IsFileListing(listing);
  std::string longName = listing.Name;
  if (isFile && longName.find('.') == std::string::npos) longName += '.';
  longName = FittingName(dir, longName, fullPath);
  std::string shortName =
      listing.AlternateName.empty() ? UpperCase(longName) : listing.AlternateName;
  if (isFile && shortName.find('.') == std::string::npos) shortName += '.';
  TDateTime dateTime = ListingDateTime(listing.DosTime);
  if (isFile && listing.Size >= kMaxFileSize) {
    Refuse(fullPath, TRefusalReason::FileTooLarge,
           FormatMessage(zenloConst::kFileTooLarge, fullPath.c_str()), 3);
    return false;
  }
  const bool tooLong = Utf8Length(longName) >= 110;
  bool skip = tooLong;
  if (OnAddFile)
    OnAddFile(this, fullPath, longName, shortName, dateTime, listing.Attr, listing.Size, skip);
  if (skip) {
    Refuse(fullPath, tooLong ? TRefusalReason::NameTooLong : TRefusalReason::SkippedByHandler,
           FormatMessage(tooLong ? zenloConst::kNameTooLong : zenloConst::kSkippedByHandler,
                         fullPath.c_str()),
           -1);
    return false;
  }
  shortName = UpperCase(shortName);
  if (!FitsRecord(shortName, longName, isFile)) {
    Refuse(fullPath, TRefusalReason::NameTooLong,
           FormatMessage(zenloConst::kNameTooLong, fullPath.c_str()), 3);
    return false;
  }
  // Looked up under the final name, so that a handler's rename cannot make a duplicate.
  TFEntry* existing = FindEntry(dir, longName);
  if (existing && ImportWalk.MadeFiles.count(existing)) existing = nullptr;  // a record of its own
  // A folder's entry is never refilled as a file: its directory would lose its entry.
  if (existing && (!ReplaceFile || existing->Directory)) {
    Refuse(fullPath, TRefusalReason::AlreadyPresent,
           FormatMessage(zenloConst::kAlreadyInProject, fullPath.c_str()), -1);
    return false;
  }
  TFEntry* entry = existing;
  if (!entry) {
    entry = NewFileEntry();
    if (!entry) {
      Refuse(fullPath, TRefusalReason::FileTableFull,
             FormatMessage(zenloConst::kMaxFiles, MaxFiles), -1);
      return false;
    }
  }
  entry->ShortName = shortName;
  entry->Size = entry->JolietSize = listing.Size;
  entry->Attr = listing.Attr;
  entry->DateTime = dateTime;
  entry->SourcePath = fullPath;
  entry->Imported = location != 0;
  if (location != 0) entry->Location = entry->JolietLocation = location;
  if (existing) {
    TreeIndex.Rename(entry, longName);
  } else {
    entry->LongName = longName;
    TreeIndex.Append(dir, entry);
  }
  return true;
}

// On Linux the source's whole folder path (there is no drive letter) becomes the project path.
int32_t TZenloCDBurner::AddFile(const std::string& destinationPath, const std::string& sourceFile,
                                bool useSourcePath) {
  TDEntry* dir;
  if (useSourcePath) {
    std::string folder = sourceFile.substr(0, sourceFile.rfind('/') + 1);
    std::replace(folder.begin(), folder.end(), '/', '\\');
    ForceDirectory(folder);
    dir = FindDirectory(folder);
  } else {
    dir = FindDirectory(destinationPath);
  }
  if (!dir) {
    Refuse(sourceFile, TRefusalReason::InvalidDestination, zenloConst::kInvalidDestinationPath, 4);
    return 0;
  }
  const std::optional<TListingEntry> found = Listing.Find(sourceFile);
  if (!found) {
    Refuse(sourceFile, TRefusalReason::SourceMissing,
           FormatMessage(zenloConst::kSourceNotFound, sourceFile.c_str()), -1);
    return -1;
  }
  // What may not be read would fail the whole save when the cache comes to it; a folder that
  // may not be listed would look empty and vanish without a word.
  if (found->Kind == TListingKind::Denied) {
    const bool folder = !IsFileListing(found->Record);
    Refuse(sourceFile, TRefusalReason::Unreadable,
           FormatMessage(folder ? zenloConst::kCantReadFolder : zenloConst::kCantReadFile,
                         sourceFile.c_str()),
           3);
    return 1;
  }
  // FIFOs, sockets and devices would block or never end when the cache reads them; a folder
  // would become an empty file of its name.
  if (found->Kind == TListingKind::Special || found->Kind == TListingKind::Folder) {
    Refuse(sourceFile, TRefusalReason::NotRegularFile,
           FormatMessage(zenloConst::kNotRegularFile, sourceFile.c_str()), 3);
    return 1;
  }
  AddFileEntry(dir, found->Record, sourceFile, 0);
  return 1;
}
