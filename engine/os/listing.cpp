/*
 * Turns Linux folders into find-file records and derives an alternate name for each name that is
 * not already 8.3, numbered against the other names of its folder. Examine does the stat work for
 * one path, AlternateNamesOf supplies the names, and Find, List and Walk combine the two. Cache
 * holds the last folder read, so repeated Find calls in one folder read it once while its identity
 * and time stand, whereas List reads it afresh. No lock guards Cache, so two threads must not use
 * one TListing at once.
 */
#include "os/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "os/datetime.h"
#include "zenloISOLib.h"

namespace {

constexpr int32_t kAttrHidden = 0x02, kAttrFolder = 0x10, kAttrArchive = 0x20;

// Lower-case letters pass too, so "readme.txt" counts as short; names are folded with UpperCase
// before they are compared.
bool IsShortNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

// A base of 1 to 8 and an optional extension of 1 to 3 short-name characters.
bool IsShortName(const std::string& name) {
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  const size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  // A leading dot gives a base of 0 (".bashrc") and a trailing one an extension of 0 ("name."), so
  // both are refused here.
  if (base < 1 || base > 8 || (dot != std::string::npos && (ext < 1 || ext > 3))) return false;
  // Only the first dot is exempt: "a.b.c" passes the length test with an extension of 3 and fails
  // here on its second dot.
  for (size_t i = 0; i < name.size(); ++i)
    if (i != dot && !IsShortNameChar(name[i])) return false;
  return true;
}

// Up to Max short-name characters of Part in upper case: spaces and dots dropped, every other
// character that cannot be in a short name (any non-ASCII one included) as "_".
std::string ShortPart(const std::string& part, size_t max) {
  std::string out;
  char32_t cp;
  // The loop has no step of its own: it ends only because Utf8Next moves pos forward.
  for (size_t pos = 0; pos < part.size() && out.size() < max;) {
    const bool valid = Utf8Next(part, pos, cp);
    if (valid && (cp == ' ' || cp == '.')) continue;
    // The range test must come before the cast, which keeps the low byte only: U+0141 would
    // otherwise turn into 41h, an "A".
    out +=
        valid && cp < 0x80 && IsShortNameChar(static_cast<char>(cp)) ? static_cast<char>(cp) : '_';
  }
  return UpperCase(out);
}

struct ShortStem {
  std::string Base, Ext;
};

// Leading dots do not start an extension (".bashrc" gives BASHRC).
ShortStem StemOf(const std::string& name) {
  // A name of dots alone leaves rest empty, and its base becomes "_" below.
  const size_t first = name.find_first_not_of('.');
  const std::string rest = first == std::string::npos ? "" : name.substr(first);
  const size_t dot = rest.rfind('.');
  ShortStem s;
  // Six characters leave room for "~" and one digit within the eight. "archive.tar.gz" splits at
  // its last dot and gives ARCHIV and GZ.
  s.Base = ShortPart(dot == std::string::npos ? rest : rest.substr(0, dot), 6);
  if (dot != std::string::npos) s.Ext = ShortPart(rest.substr(dot + 1), 3);
  if (s.Base.empty()) s.Base = "_";
  return s;
}

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

std::vector<std::string> ReadNames(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return names;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // readdir promises no order, and the ~N numbers depend on it; sorting gives the same set of
  // names the same numbers at each reading.
  std::sort(names.begin(), names.end());
  return names;
}

// The root keeps its single slash ("/" and "etc" give "/etc"), and an empty folder gives the bare
// name.
std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether this process may read the file, or list the folder and examine its entries. Mode bits
// that let everyone do so (the usual case) spare the system call.
bool MayRead(const std::string& path, const struct stat& st) {
  const bool folder = S_ISDIR(st.st_mode);
  const mode_t everyone = folder ? 0555 : 0444;
  // AT_EACCESS asks for the effective user, the one open would be judged by, instead of the real
  // one.
  return (st.st_mode & everyone) == everyone ||
         ::faccessat(AT_FDCWD, path.c_str(), folder ? R_OK | X_OK : R_OK, AT_EACCESS) == 0;
}

// Examines one entry; links are followed. Folder and Name split the same path.
TListingEntry Examine(const std::string& path, const std::string& name) {
  TListingEntry e;
  e.FullPath = path;
  e.Record.Name = name;
  struct stat st {};
  // On failure Device, Inode, Attr, DosTime and Size keep their zeros.
  if (stat(path.c_str(), &st) != 0) {
    e.Kind = TListingKind::Unreadable;
    return e;
  }
  e.Device = st.st_dev;
  e.Inode = st.st_ino;
  const int32_t hidden = !name.empty() && name[0] == '.' ? kAttrHidden : 0;
  if (S_ISDIR(st.st_mode)) {
    e.Kind = TListingKind::Folder;
    e.Record.Attr = kAttrFolder | hidden;
  } else if (S_ISREG(st.st_mode)) {
    e.Kind = TListingKind::File;
    e.Record.Attr = kAttrArchive | hidden;
    e.Record.Size = st.st_size;
  } else {
    e.Kind = TListingKind::Special;
    e.Record.Attr = hidden;
  }
  // Replaces the kind only, so a denied entry keeps its attributes, size and identity.
  if (e.Kind != TListingKind::Special && !MayRead(path, st)) e.Kind = TListingKind::Denied;
  e.Record.DosTime = DateTimeToDosTime(TimeToDateTime(st.st_mtime));
  return e;
}

}  // namespace

// Numbers are handed out per (truncated base, extension, digit count), so names sharing a long
// prefix cost one step each; the taken set keeps real 8.3 names and earlier results unique.
std::vector<std::string> MakeAlternateNames(const std::vector<std::string>& names) {
  std::vector<std::string> out(names.size());
  std::unordered_set<std::string> taken;
  // All valid short names are reserved before any number is given out, so a generated name cannot
  // take one that stands later in the list.
  for (const std::string& n : names)
    if (IsShortName(n)) taken.insert(UpperCase(n));
  std::unordered_map<std::string, uint32_t> nextNumber;
  for (size_t i = 0; i < names.size(); ++i) {
    if (IsShortName(names[i])) continue;
    const ShortStem stem = StemOf(names[i]);
    const std::string ext = stem.Ext.empty() ? "" : "." + stem.Ext;
    uint32_t limit = 10;
    // Each further digit costs a base character, so the base never exceeds eight: LONGNA~1 to
    // LONGNA~9, then LONGN~10 to LONGN~99, down to one character and six digits.
    for (size_t digits = 1; out[i].empty() && digits <= 6; ++digits, limit *= 10) {
      const std::string base = stem.Base.substr(0, 7 - digits);
      // A reference into the map, so the counter lives on for the next name with this base and
      // extension. It starts at the smallest number of that many digits: 1, 10, 100.
      uint32_t& n = nextNumber.try_emplace(base + "|" + ext, limit / 10).first->second;
      for (; n < limit; ++n) {
        std::string candidate = base + "~" + std::to_string(n) + ext;
        // The insertion is both the test and the reservation; candidates are in upper case like
        // the rest of the set.
        if (taken.insert(candidate).second) {
          out[i] = std::move(candidate);
          ++n;
          break;
        }
      }
    }
  }
  return out;
}

// The result refers to Cache.Alternate, so a later call that reloads invalidates iterators into
// it.
const std::unordered_map<std::string, std::string>& TListing::AlternateNamesOf(
    const std::string& folder, bool reload) {
  struct stat st {};
  // A failed stat compares as zeros; the -1 that a new cache has for its time cannot match that.
  if (stat(folder.c_str(), &st) != 0) st = {};
  if (!reload && Cache.Path == folder && Cache.Device == st.st_dev && Cache.Inode == st.st_ino &&
      Cache.ModifiedNs == ModifiedNs(st))
    return Cache.Alternate;
  // The names are read after the stat: a change in between leaves the older time in the cache, and
  // the next call sees a newer one and reloads.
  const std::vector<std::string> names = ReadNames(folder);
  const std::vector<std::string> alternate = MakeAlternateNames(names);
  Cache = {folder, st.st_dev, st.st_ino, ModifiedNs(st), names, {}};
  Cache.Alternate.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    if (!alternate[i].empty()) Cache.Alternate.emplace(names[i], alternate[i]);
  return Cache.Alternate;
}

std::optional<TListingEntry> TListing::Find(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  // For "/etc" the slash is at 0 and the folder must be "/", not empty. The path "/" itself has an
  // empty name and gets no alternate one.
  const std::string folder = slash == std::string::npos ? "." : p.substr(0, slash ? slash : 1);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  TListingEntry e = Examine(p, name);
  if (e.Kind == TListingKind::Unreadable) return std::nullopt;
  if (!name.empty() && !IsShortName(name)) {
    // Folder times are coarse: a name missing from the cache means the folder changed.
    auto it = AlternateNamesOf(folder).find(name);
    if (it == Cache.Alternate.end()) it = AlternateNamesOf(folder, true).find(name);
    if (it != Cache.Alternate.end()) e.Record.AlternateName = it->second;
  }
  return e;
}

std::vector<TListingEntry> TListing::List(const std::string& folder) {
  // The forced reload fills Cache.Names and the alternate names from one reading, so the two match
  // in the loop below.
  const auto& alternate = AlternateNamesOf(folder, true);
  std::vector<TListingEntry> entries;
  entries.reserve(Cache.Names.size());
  for (const std::string& name : Cache.Names) {
    TListingEntry e = Examine(JoinPath(folder, name), name);
    const auto it = alternate.find(name);
    if (it != alternate.end()) e.Record.AlternateName = it->second;
    entries.push_back(std::move(e));
  }
  return entries;
}

void TListing::Walk(const std::string& folder, const TVisit& visit) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // Holds the identities of the folders from the top down to the one being listed, the top one
  // included, so a link back to the start is caught too.
  std::vector<std::pair<dev_t, ino_t>> open{{st.st_dev, st.st_ino}};
  WalkFolder(folder, "", open, visit);
}

void TListing::WalkFolder(const std::string& folder, const std::string& relative,
                          std::vector<std::pair<dev_t, ino_t>>& open, const TVisit& visit) {
  // List returns its own vector, so the calls further down may replace Cache while this loop still
  // runs.
  for (TListingEntry& e : List(folder)) {
    const bool enter = e.Kind == TListingKind::Folder;
    // Only the chain of open folders is compared: a folder reached through two links side by side
    // is walked twice, and only a way back into the chain is a cycle.
    if (enter && std::find(open.begin(), open.end(), std::pair{e.Device, e.Inode}) != open.end())
      e.Kind = TListingKind::Cycle;
    visit(e, relative);
    if (e.Kind != TListingKind::Folder) continue;
    open.emplace_back(e.Device, e.Inode);
    WalkFolder(e.FullPath, relative.empty() ? e.Record.Name : relative + "/" + e.Record.Name, open,
               visit);
    // Without this, a later sibling that links to the folder just finished would pass for a cycle.
    open.pop_back();
  }
}
