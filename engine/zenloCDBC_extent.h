// Placement of the records inside one directory extent, shared by the layout and the header.
#pragma once

#include <cstdint>
#include <string>

#include "zenloCDBC.h"
#include "zenloISOLib.h"

enum class TTree { Iso, Joliet };
enum class TRecordKind { Self, Parent, Child };

// Identifier of a child record as written in the given tree.
std::string ChildIdentifier(const TFEntry& Entry, TTree Tree);

// Calls Place(Offset, Kind, Entry, Identifier, Section) for every record of Dir's extent in order
// (Entry is nullptr for the "." and ".." records); a file of FileSections(Size) > 1 gets that many
// records in a row, Section 0 first. A record never straddles a sector. Returns the extent's
// size in bytes: whole sectors, at least one.
template <class PlaceFn>
int64_t PlaceExtentRecords(const TDEntry& Dir, TTree Tree, PlaceFn&& Place) {
  int64_t sectors = 1;
  size_t used = 0;
  auto next = [&](size_t length) {
    if (used + length > static_cast<size_t>(SectorBytes)) {
      ++sectors;
      used = 0;
    }
    const int64_t at = (sectors - 1) * SectorBytes + static_cast<int64_t>(used);
    used += length;
    return at;
  };
  const bool ownDots = !(Dir.FirstChild && Dir.FirstChild->ShortName == ".");
  if (ownDots) {
    Place(next(34), TRecordKind::Self, nullptr, kSelfIdentifier, int64_t{0});
    Place(next(34), TRecordKind::Parent, nullptr, kParentIdentifier, int64_t{0});
  }
  for (const TFEntry* e = Dir.FirstChild; e; e = e->Next) {
    const std::string id = ChildIdentifier(*e, Tree);
    const int64_t sections =
        e->Directory ? 1 : FileSections(Tree == TTree::Iso ? e->Size : e->JolietSize);
    for (int64_t section = 0; section < sections; ++section)
      Place(next(DirectoryRecordLength(id.size())), TRecordKind::Child, e, id, section);
  }
  return sectors * SectorBytes;
}
