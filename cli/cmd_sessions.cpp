// orvenna-cli sessions: every session of the disc with its tree, imported one at a time.
#include <cstdio>
#include <string>

#include "cli.h"
#include "drive.h"
#include "os/datetime.h"
#include "zenloCDBC.h"

namespace {

std::string DateText(TDateTime value) {
  const TDateTimeFields f = DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.Year, f.Month, f.Day, f.Hour,
                f.Minute, f.Second);
  return text;
}

// Walks the Next chain of one folder and calls itself for each subfolder right after printing that
// folder's line, so contents follow their parent. Each depth indents by two spaces; Run starts at
// 1 to set the tree off from the session's heading.
void PrintDirectory(const TDEntry& dir, int depth) {
  for (const TFEntry* entry = dir.FirstChild; entry; entry = entry->Next) {
    const std::string indent(2 * depth, ' ');
    if (entry->Directory) {
      std::printf("%s%s/\n", indent.c_str(), TZenloCDBurner::ShownName(entry->LongName).c_str());
      PrintDirectory(*entry->Directory, depth + 1);
    } else {
      std::printf("%s%s  %lld bytes  %s  at sector %d\n", indent.c_str(),
                  TZenloCDBurner::ShownName(entry->LongName).c_str(),
                  static_cast<long long>(entry->Size), DateText(entry->DateTime).c_str(),
                  entry->Location);
    }
  }
}

size_t gDrive = 0;

void Define(CLI::App& sub) {
  cli::AddDriveOption(sub, gDrive);
}

int Run() {
  TZenloCDBurner burner;
  if (!cli::SelectDriveAt(burner, gDrive) || !cli::WaitForDisc(burner)) return 1;
  const uint16_t count = burner.GetSessionCount();
  if (count == 0) {
    std::fprintf(stderr, "orvenna-cli: no sessions found on the disc\n");
    return 1;
  }
  for (uint16_t k = 1; k <= count; ++k) {
    // TrackInformation is read only after a successful call; otherwise the size counts as 0 and
    // shows as 0.00 MB. The size is in blocks of 2048 bytes: 51200 of them are 100.00 MB.
    const uint32_t size = burner.ReadTrackInformation(static_cast<uint8_t>(k))
                              ? burner.TrackInformation.TrackSize
                              : 0;
    std::printf("Session %03u - %.2f MB\n", k, size * 2048.0 / 1048576.0);
    // Empties the tree before each import, so that a session's listing does not carry the files of
    // the one before.
    burner.ClearProject(65535, 8191);
    // A session that cannot be read is noted and the loop goes on with the next; the exit status
    // stays 0.
    if (!burner.ImportSession(static_cast<uint8_t>(k), burner.RootDirectory))
      std::printf("  (no volume could be read)\n");
    PrintDirectory(*burner.RootDirectory, 1);
  }
  std::printf("%u session(s)\n", count);
  return 0;
}

const cli::Registration kReg{{"sessions", "sessions [--drive N]",
                              "lists every session of the disc with its files", &Define, &Run}};

}  // namespace
