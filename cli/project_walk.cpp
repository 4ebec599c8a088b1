#include "project_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "os/datetime.h"
#include "os/listing.h"
#include "zenloCDBC.h"

namespace cli {

namespace {

// The project path of a folder below Top, from the walk's "a/b" form.
std::string ProjectFolder(const std::string& Top, const std::string& Relative) {
  if (Relative.empty()) return Top;
  std::string path = Top + "\\" + Relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Adds Folder's subtree below the project folder Top. What lies below a folder the project
// refused is left out with it, on the folder's line.
void AddFolder(TZenloCDBurner& Burner, TListing& Listing, const std::string& Folder,
               const std::string& Top) {
  std::optional<std::string> refused;  // the walk's form of the folder refused last
  Listing.Walk(Folder, [&](const TListingEntry& Entry, const std::string& Relative) {
    if (refused && (Relative == *refused || Relative.starts_with(*refused + "/"))) return;
    const std::string parent = ProjectFolder(Top, Relative);
    switch (Entry.Kind) {
      case TListingKind::Folder:
        if (!Burner.ForceDirectory(parent + "\\" + Entry.Record.Name))
          refused = Relative.empty() ? Entry.Record.Name : Relative + "/" + Entry.Record.Name;
        break;
      case TListingKind::Cycle:
        std::fprintf(stderr, "orvenna-cli: left out: \"%s\" leads back into a folder above it\n",
                     Entry.FullPath.c_str());
        break;
      default:  // the tree refuses what it cannot hold, with the reason
        Burner.AddFile(parent, Entry.FullPath, false);
    }
  });
}

}  // namespace

bool AddPaths(TZenloCDBurner& Burner, const std::vector<std::string>& Paths) {
  TListing listing;
  for (const std::string& given : Paths) {
    const std::filesystem::path path = std::filesystem::absolute(given).lexically_normal();
    const std::string source = path.has_filename() ? path.string() : path.parent_path().string();
    const std::optional<TListingEntry> top = listing.Find(source);
    if (!top) {
      std::fprintf(stderr, "orvenna-cli: \"%s\": no such file or folder\n", given.c_str());
      return false;
    }
    if (top->Kind != TListingKind::Folder) {
      Burner.AddFile("\\", source, false);
    } else if (source == "/") {
      AddFolder(Burner, listing, source, "");
    } else {
      const std::string name = std::filesystem::path(source).filename().string();
      if (Burner.ForceDirectory("\\" + name)) AddFolder(Burner, listing, source, "\\" + name);
    }
  }
  Burner.RemoveEmptyDirectories();
  // Some texts (a full table, a missing destination) do not say what they refused.
  for (const TRenaming& renaming : Burner.Renamings)
    std::fprintf(stderr, "orvenna-cli: renamed: \"%s\" to \"%s\"\n", renaming.OldName.c_str(),
                 renaming.NewName.c_str());
  for (const TRefusal& refusal : Burner.Refusals) {
    if (refusal.Text.find(refusal.Source) != std::string::npos)
      std::fprintf(stderr, "orvenna-cli: left out: %s\n", refusal.Text.c_str());
    else
      std::fprintf(stderr, "orvenna-cli: left out: \"%s\": %s\n", refusal.Source.c_str(),
                   refusal.Text.c_str());
  }
  return true;
}

void SetVolumeDefaults(TZenloCDBurner& Burner) {
  Burner.DateCreation = std::floor(NowDateTime());
  Burner.IdApplication = "Orvenna";
}

}  // namespace cli
