/*
 * Finds directories by path and entries by parent and name through hash maps, and keeps those maps
 * in step with the linked child lists. Append and Rename both finish in Link, which records the
 * parent and counts the name, while ForgetChild undoes this and must run while the entry still has
 * its old name and its place in the list. Name keys are views into an entry's own LongName, so
 * changing or freeing that string first would leave a key pointing at wrong data.
 */
#include "zenloCDBC_index.h"

#include <functional>

#include "zenloCDBC.h"

namespace {

// Only a to z are folded, whatever the locale; bytes of other letters must match exactly.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

}  // namespace

size_t TTreeIndex::ChildKeyHash::operator()(const ChildKey& k) const {
  size_t h = std::hash<const void*>()(k.Dir) ^ 0xcbf29ce484222325ull;
  // Folds case just as SameName does, because keys that compare equal must also hash equal.
  for (char c : k.Name) h = (h ^ static_cast<unsigned char>(Upper(c))) * 0x100000001b3ull;
  return h;
}

bool TTreeIndex::ChildKeyEqual::operator()(const ChildKey& a, const ChildKey& b) const {
  return a.Dir == b.Dir && SameName(a.Name, b.Name);
}

void TTreeIndex::Clear(size_t files, size_t directories) {
  DirectoriesByPath.clear();
  ChildrenByName.clear();
  LastChild.clear();
  Parents.clear();
  DirectoriesByPath.reserve(directories);
  ChildrenByName.reserve(files);
  LastChild.reserve(directories);
  Parents.reserve(files);
}

TDEntry* TTreeIndex::Directory(const std::string& upperPath) const {
  const auto it = DirectoriesByPath.find(upperPath);
  return it == DirectoriesByPath.end() ? nullptr : it->second;
}

void TTreeIndex::AddDirectory(TDEntry* dir) {
  // If the path is already present, emplace keeps the earlier directory.
  DirectoriesByPath.emplace(dir->Path, dir);
}

void TTreeIndex::ForgetDirectory(TDEntry* dir) {
  const auto it = DirectoriesByPath.find(dir->Path);
  // A directory that lost its path to an earlier one must not remove that one's slot.
  if (it != DirectoriesByPath.end() && it->second == dir) DirectoriesByPath.erase(it);
  LastChild.erase(dir);
}

TFEntry* TTreeIndex::Child(const TDEntry* dir, std::string_view name) const {
  const auto it = ChildrenByName.find({dir, name});
  return it == ChildrenByName.end() ? nullptr : it->second.First;
}

void TTreeIndex::Append(TDEntry* dir, TFEntry* entry) {
  entry->Next = nullptr;
  // A new slot starts as null, which makes the entry the head of the list. After outside
  // relinking, SetLastChild must therefore have run, or existing children would be cut off.
  TFEntry*& last = LastChild[dir];
  (last ? last->Next : dir->FirstChild) = entry;
  last = entry;
  Link(dir, entry);
}

TDEntry* TTreeIndex::ParentOf(const TFEntry* entry) const {
  const auto it = Parents.find(entry);
  return it == Parents.end() ? nullptr : it->second;
}

// The entry must already stand in Dir's list at its place.
void TTreeIndex::Link(TDEntry* dir, TFEntry* entry) {
  Parents[entry] = dir;
  const auto [it, added] = ChildrenByName.try_emplace({dir, entry->LongName}, NameSlot{entry, 0});
  ++it->second.Count;
  if (added) return;
  // Rare: the name is taken; the first match is whichever comes first in the list.
  for (TFEntry* e = dir->FirstChild; e; e = e->Next) {
    if (e == it->second.First) return;
    // If x stands before a and is renamed to A, the walk meets x first and it takes over the slot.
    if (e == entry) return SetFirst(it, entry);
  }
}

void TTreeIndex::SetFirst(ChildMap::iterator slot, TFEntry* first) {
  // Extracting the node allows its key to be changed, so the view moves to the new first entry's
  // name before the old one changes or goes away.
  auto node = ChildrenByName.extract(slot);
  node.key().Name = first->LongName;
  node.mapped().First = first;
  ChildrenByName.insert(std::move(node));
}

void TTreeIndex::Rename(TFEntry* entry, const std::string& newLongName) {
  TDEntry* dir = ParentOf(entry);
  if (!dir) {
    entry->LongName = newLongName;
    return;
  }
  // Has to come before the assignment, since the lookup needs the old name.
  ForgetChild(entry);
  entry->LongName = newLongName;
  Link(dir, entry);
}

void TTreeIndex::ForgetChild(const TFEntry* entry) {
  const auto parent = Parents.find(entry);
  if (parent == Parents.end()) return;
  const auto it = ChildrenByName.find({parent->second, entry->LongName});
  Parents.erase(parent);
  if (it == ChildrenByName.end()) return;
  if (--it->second.Count == 0) {
    ChildrenByName.erase(it);
    return;
  }
  if (it->second.First != entry) return;
  // The entry was the first of its name, so any other match can only stand after it.
  for (TFEntry* e = entry->Next; e; e = e->Next)
    if (SameName(e->LongName, entry->LongName)) return SetFirst(it, e);
}

void TTreeIndex::SetLastChild(const TDEntry* dir, TFEntry* last) {
  if (last)
    LastChild[dir] = last;
  else
    LastChild.erase(dir);
}
