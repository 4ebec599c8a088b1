// The project tree: renaming and removing entries.
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "zenloCDBC.h"
#include "zenloConst.h"
#include "zenloISOLib.h"

// Renames and removes entries of the project tree while keeping its child lists, index and tables
// in step. Calls that take a path first resolve it with FindDirectory and FindEntry; an unknown
// path or name returns false with nothing changed. Every removal ends in RemoveEntries, which
// takes whole subtrees and destroys them, so a pointer to a removed entry or folder must not be
// used afterwards.
bool TZenloCDBurner::RenameEntry(TFEntry* entry, const std::string& newLongName,
                                 const std::string& newShortName) {
  // A name that would overflow its directory record changes nothing.
  const size_t suffix = entry->Directory ? 0 : 2;  // ";1"
  // Two bytes per UTF-16 unit: a ten-unit file name needs 2 * (10 + 2) = 24 bytes, a folder's 20.
  if (!IdentifierFitsRecord(2 * (Utf16Length(newLongName) + suffix))) {
    Refuse(newLongName, TRefusalReason::NameTooLong,
           FormatMessage(zenloConst::kNameTooLong, newLongName.c_str()), 3);
    return false;
  }
  TreeIndex.Rename(entry, newLongName);
  const std::string shortName = newShortName.empty() ? newLongName : newShortName;
  if (Utf8Length(shortName) > 13) return false;
  entry->ShortName = UpperCase(shortName);
  return true;
}

bool TZenloCDBurner::RenameFile(const std::string& directoryPath, const std::string& longName,
                                const std::string& newLongName, const std::string& newShortName) {
  TDEntry* dir = FindDirectory(directoryPath);
  TFEntry* entry = dir ? FindEntry(dir, longName) : nullptr;
  return entry && RenameEntry(entry, newLongName, newShortName);
}

bool TZenloCDBurner::RemoveChild(TDEntry* dir, TFEntry* entry) {
  RemoveEntries({{dir, entry}});
  return true;
}

bool TZenloCDBurner::RemoveEntry(const std::string& directoryPath, const std::string& longName) {
  TDEntry* dir = FindDirectory(directoryPath);
  TFEntry* entry = dir ? FindEntry(dir, longName) : nullptr;
  return entry && RemoveChild(dir, entry);
}

// The directory's own entry is removed, found by its Directory link: looking it up by name
// could hit a renamed entry or a file of the same name.
bool TZenloCDBurner::RemoveDirectory(TDEntry* dir) {
  // The root is its own parent and stands in no child list, so it has no entry to remove.
  if (!dir || dir == RootDirectory || !dir->Parent) return false;
  for (TFEntry* e = dir->Parent->FirstChild; e; e = e->Next)
    if (e->Directory == dir) return RemoveChild(dir->Parent, e);
  return false;
}

// Removes every directory without a file below it in one pass; the tables end as after
// removing them one by one.
bool TZenloCDBurner::RemoveEmptyDirectories() {
  std::unordered_map<const TDEntry*, bool> holdsFile;
  const std::function<bool(const TDEntry*)> compute = [&](const TDEntry* d) {
    bool has = false;
    // No early exit once a file is found: a subfolder left unvisited would have no value in
    // holdsFile, and the lookup below would read that as false and remove it with its files.
    for (const TFEntry* e = d->FirstChild; e; e = e->Next)
      if (!e->Directory || compute(e->Directory)) has = true;
    holdsFile[d] = has;
    return has;
  };
  compute(RootDirectory);
  std::vector<std::pair<TDEntry*, TFEntry*>> doomed;
  std::vector<TDEntry*> pending{RootDirectory};
  while (!pending.empty()) {
    TDEntry* d = pending.back();
    pending.pop_back();
    for (TFEntry* e = d->FirstChild; e; e = e->Next) {
      if (!e->Directory) continue;
      // Only the topmost folder of an empty branch is listed: with \A\B and no files, A is doomed
      // and B goes with it in RemoveEntries.
      if (holdsFile[e->Directory])
        pending.push_back(e->Directory);
      else
        doomed.emplace_back(d, e);
    }
  }
  RemoveEntries(doomed);
  return true;
}

void TZenloCDBurner::RemoveEntries(const std::vector<std::pair<TDEntry*, TFEntry*>>& doomed) {
  if (doomed.empty()) return;
  std::unordered_set<const TFEntry*> files;
  std::unordered_set<const TDEntry*> dirs;
  std::vector<TFEntry*> pending;
  for (const auto& [parent, entry] : doomed) pending.push_back(entry);
  while (!pending.empty()) {
    TFEntry* e = pending.back();
    pending.pop_back();
    // Where the list names both a folder and something below it, the second meeting is skipped.
    if (!files.insert(e).second) continue;
    TreeIndex.ForgetChild(e);
    if (TDEntry* d = e->Directory; d && dirs.insert(d).second) {
      TreeIndex.ForgetDirectory(d);
      for (TFEntry* c = d->FirstChild; c; c = c->Next) pending.push_back(c);
    }
  }
  // Relink each surviving parent's list without the removed entries.
  std::unordered_set<TDEntry*> relinked;
  for (const auto& [parent, entry] : doomed) {
    if (dirs.contains(parent) || !relinked.insert(parent).second) continue;
    TFEntry* last = nullptr;
    // Points at the link to fill next: with A, B, C and B removed, A's Next becomes C; with
    // nothing left, FirstChild becomes null and last stays null.
    TFEntry** link = &parent->FirstChild;
    for (TFEntry* e = parent->FirstChild; e; e = e->Next) {
      if (files.contains(e)) continue;
      *link = e;
      link = &e->Next;
      last = e;
    }
    *link = nullptr;
    TreeIndex.SetLastChild(parent, last);
  }
  const auto doomedDir = [&](const TDEntry* d) { return dirs.contains(d); };
  std::erase_if(IsoOrder, doomedDir);
  std::erase_if(JolietOrder, doomedDir);
  // Directories and Files own the objects, so they are erased last: the relinking above still
  // reads Next through removed entries.
  std::erase_if(Directories, [&](const auto& d) { return dirs.contains(d.get()); });
  std::erase_if(Files, [&](const auto& f) { return files.contains(f.get()); });
}
