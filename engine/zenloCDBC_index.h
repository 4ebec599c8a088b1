// Hash indexes of the project tree, kept in step with every add, rename and remove, so that
// FindDirectory, FindEntry and appending to a child list do not walk the tables.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>

struct TDEntry;
struct TFEntry;

class TTreeIndex {
 public:
  // Empties the indexes and makes room for a project of this size.
  void Clear(size_t Files, size_t Directories);

  // The directory whose Path equals UpperPath; the root is not indexed.
  TDEntry* Directory(const std::string& UpperPath) const;
  void AddDirectory(TDEntry* Dir);
  void ForgetDirectory(TDEntry* Dir);

  // The first entry of Dir's child list whose LongName equals Name in engine upper case.
  TFEntry* Child(const TDEntry* Dir, std::string_view Name) const;
  // Links Entry at the end of Dir's child list.
  void Append(TDEntry* Dir, TFEntry* Entry);
  // The directory in whose child list Entry stands.
  TDEntry* ParentOf(const TFEntry* Entry) const;
  // Gives Entry a new LongName (entry names change only here), keeping the first-match order.
  void Rename(TFEntry* Entry, const std::string& NewLongName);
  // Drops Entry, still linked, from the name index; the caller unlinks it afterwards.
  void ForgetChild(const TFEntry* Entry);
  // Records the new last entry after the caller relinked Dir's child list.
  void SetLastChild(const TDEntry* Dir, TFEntry* Last);

 private:
  // The name views point into the LongName of the slot's first entry.
  struct ChildKey {
    const TDEntry* Dir;
    std::string_view Name;
  };
  struct ChildKeyHash {
    size_t operator()(const ChildKey& k) const;
  };
  struct ChildKeyEqual {
    bool operator()(const ChildKey& a, const ChildKey& b) const;
  };
  // The first entry of a name in child-list order and how many share the name: more than one
  // only after renames or when a file and a folder share a name.
  struct NameSlot {
    TFEntry* First = nullptr;
    size_t Count = 0;
  };
  using ChildMap = std::pmr::unordered_map<ChildKey, NameSlot, ChildKeyHash, ChildKeyEqual>;

  void Link(TDEntry* Dir, TFEntry* Entry);
  // Makes Slot's first entry First, re-keying the map node onto First's own name.
  void SetFirst(ChildMap::iterator Slot, TFEntry* First);

  // Map nodes come from one pool: fewer allocations, and neighbours in memory.
  std::pmr::unsynchronized_pool_resource Pool;
  std::pmr::unordered_map<std::string, TDEntry*> DirectoriesByPath{&Pool};
  ChildMap ChildrenByName{&Pool};
  std::pmr::unordered_map<const TDEntry*, TFEntry*> LastChild{&Pool};
  std::pmr::unordered_map<const TFEntry*, TDEntry*> Parents{&Pool};
};
