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

// Calls Place(Offset, Kind, Entry, Identifier) for every record of Dir's extent in order (Entry
// is nullptr for the "." and ".." records). A record never straddles a sector. Returns the extent's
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
    Place(next(34), TRecordKind::Self, nullptr, kSelfIdentifier);
    Place(next(34), TRecordKind::Parent, nullptr, kParentIdentifier);
  }
  for (const TFEntry* e = Dir.FirstChild; e; e = e->Next) {
    std::string id = ChildIdentifier(*e, Tree);
    const int64_t at = next(DirectoryRecordLength(id.size()));
    Place(at, TRecordKind::Child, e, std::move(id));
  }
  return sectors * SectorBytes;
}
