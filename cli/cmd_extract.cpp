// orvenna-cli extract: copies a file, a folder or a whole session from the disc into DEST.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli.h"
#include "cmdline.h"
#include "drive.h"
#include "zenloCDBC.h"

namespace {

int CountFiles(const TDEntry& dir) {
  int n = 0;
  for (const TFEntry* entry = dir.FirstChild; entry; entry = entry->Next)
    n += entry->Directory ? CountFiles(*entry->Directory) : 1;
  return n;
}

// The entry at a path inside the session ("/" or "\" between the names, any case).
const TFEntry* FindPath(TZenloCDBurner& burner, const std::string& path) {
  TDEntry* dir = burner.RootDirectory;
  const TFEntry* found = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find_first_of("/\\", start);
    const std::string name = path.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? path.size() + 1 : end + 1;
    if (name.empty()) continue;
    if (!dir) return nullptr;
    found = burner.FindEntry(dir, name);
    if (!found) found = burner.FindEntry(dir, name + ".");  // shown without the dot the tree adds
    if (!found) return nullptr;
    dir = found->Directory;
  }
  return found;
}

size_t gDrive = 0;
unsigned gSession = 0;
std::string gPath, gDest;  // with one of them given, that one is DEST

void Define(CLI::App& sub) {
  cli::AddDriveOption(sub, gDrive);
  cmdline::AddWhole(sub, "SESSION", gSession, 1, 127,
                    "SESSION must be a session number from 1 to 127", "the session, from 1")
      ->required();
  sub.add_option("PATH", gPath, "the file or folder in the session (default: all of it)");
  sub.add_option("DEST", gDest, "the folder to copy into, created when missing");
  sub.callback([] {
    if (gDest.empty()) std::swap(gPath, gDest);
    if (gDest.empty()) cmdline::UsageError("give SESSION, then PATH (if any) and DEST");
  });
}

int Run() {
  const std::string sessionText = std::to_string(gSession);
  const std::string& dest = gDest;
  TZenloCDBurner burner;
  if (!cli::SelectDriveAt(burner, gDrive) || !cli::WaitForDisc(burner)) return 1;
  // The import would take the last session for a number beyond it; a user means that number.
  const unsigned long session = gSession;
  const uint16_t count = burner.GetSessionCount();
  if (session > count) {
    std::fprintf(stderr, "orvenna-cli: the disc has %u session(s), not %lu\n", count, session);
    return 1;
  }
  burner.ClearProject(65535, 8191);
  if (!burner.ImportSession(static_cast<uint8_t>(session), burner.RootDirectory)) {
    std::fprintf(stderr, "orvenna-cli: session %s could not be read from the disc\n",
                 sessionText.c_str());
    return 1;
  }
  const TFEntry* entry = gPath.empty() ? nullptr : FindPath(burner, gPath);
  if (!gPath.empty() && !entry) {
    std::fprintf(stderr, "orvenna-cli: \"%s\" is not in session %s\n", gPath.c_str(),
                 sessionText.c_str());
    return 1;
  }
  if (::mkdir(dest.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "orvenna-cli: can't create folder \"%s\"\n", dest.c_str());
    return 1;
  }

  // A folder is extracted as a folder of that name inside DEST, a session as DEST's content.
  TDEntry folder;
  TFEntry only;
  const TDEntry* top = burner.RootDirectory;
  if (entry) {
    only = *entry;
    only.Next = nullptr;
    folder.FirstChild = &only;
    top = &folder;
  }
  const int total = CountFiles(*top);
  int done = 0;
  int64_t bytes = 0;
  const bool ok =
      burner.ExtractDirectory(*top, dest, [&](const TFEntry& file, const std::string& to) {
        std::printf("[%d/%d] %s\n", ++done, total, to.c_str());
        std::fflush(stdout);
        bytes += file.Size;
        return true;
      });
  if (!ok) {
    std::fprintf(stderr, "orvenna-cli: extraction failed: %s\n", burner.ExtractError.c_str());
    return 1;
  }
  std::printf("Extracted %d file(s), %lld bytes, into %s\n", total, static_cast<long long>(bytes),
              dest.c_str());
  return 0;
}

const cli::Registration kReg{{"extract", "extract [--drive N] SESSION [PATH] DEST",
                              "copies a file, a folder or a whole session from the disc", &Define,
                              &Run}};

}  // namespace
