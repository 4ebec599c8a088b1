// The find-file listing of Linux folders and paths, with synthesised 8.3 alternate names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What the find-file listing reports for one file or folder.
struct ListingRecord {
  std::string Name;
  std::string AlternateName;  // 8.3 name, empty when Name already is one
  int32_t Attr = 0;           // 10h folder, 02h hidden, 20h regular file
  uint32_t DosTime = 0;       // st_mtime in local time
  int64_t Size = 0;
};

enum class TListingKind {
  File,
  Folder,
  Special,     // FIFO, socket or device: never opened
  Unreadable,  // a dangling link or an entry that cannot be examined
  Denied,      // a file that may not be read, or a folder that may not be listed
  Cycle,       // a link to a folder that is being walked already
};

struct TListingEntry {
  ListingRecord Record;
  std::string FullPath;
  TListingKind Kind = TListingKind::File;
  dev_t Device = 0;  // identity of what the entry names, after following links
  ino_t Inode = 0;
};

// The alternate names of one folder's entries, in the order given: empty for a valid 8.3
// name, else BASE~N.EXT with N unique among Names and the valid 8.3 names in it.
std::vector<std::string> MakeAlternateNames(const std::vector<std::string>& Names);

class TListing {
 public:
  using TVisit = std::function<void(const TListingEntry& Entry, const std::string& RelativeFolder)>;

  // The entry at Path; none when nothing exists there (dangling links included).
  std::optional<TListingEntry> Find(const std::string& Path);
  // Every entry of Folder but "." and "..", in byte order of the names; empty when unreadable.
  std::vector<TListingEntry> List(const std::string& Folder);
  // Every entry of Folder and of the folders below it, each folder's entry before its content.
  // RelativeFolder is "" at the top, "a/b" below. A folder link leading back into a folder
  // being walked is visited with kind Cycle, and a Denied folder is visited; neither is entered.
  void Walk(const std::string& Folder, const TVisit& Visit);

 private:
  // The alternate names of the folder listed last, so that finding its files one by one
  // costs one listing of the folder.
  struct FolderNames {
    std::string Path;
    dev_t Device = 0;
    ino_t Inode = 0;
    int64_t ModifiedNs = -1;
    std::vector<std::string> Names;  // in byte order
    std::unordered_map<std::string, std::string> Alternate;
  } Cache;

  // Reloads when the folder changed, or always with Reload.
  const std::unordered_map<std::string, std::string>& AlternateNamesOf(const std::string& Folder,
                                                                       bool Reload = false);
  void WalkFolder(const std::string& Folder, const std::string& Relative,
                  std::vector<std::pair<dev_t, ino_t>>& Open, const TVisit& Visit);
};
