// Extraction on its own thread: a list of entries copied with progress, stopped within one read.
#include <deque>

#include "zenloCDBC.h"
#include "zenloConst.h"

namespace {

// Files and bytes below a list of entries.
void Count(const TFEntry* entry, int32_t& files, int64_t& bytes, bool siblings) {
  for (; entry; entry = siblings ? entry->Next : nullptr) {
    if (entry->Directory) {
      Count(entry->Directory->FirstChild, files, bytes, true);
    } else {
      ++files;
      bytes += entry->Size;
    }
  }
}

}  // namespace

bool TZenloCDBurner::ExtractEntries(const std::vector<const TFEntry*>& Entries,
                                    const std::string& Folder) {
  if (!ClaimDrive()) return false;
  AbortRequested = false;
  Extraction.BytesDone = Extraction.BytesTotal = 0;
  Extraction.FilesDone = Extraction.FilesTotal = 0;
  {
    std::lock_guard lock(Extraction.Mutex);
    Extraction.CurrentFile.clear();
  }
  Phase = TPhase::Extracting;
  Extracting = true;
  PreviousExtractThread = std::move(ExtractThread);
  ExtractThread = std::jthread([this, Entries, Folder](std::stop_token Stop) {
    TakeDriveOnThisThread();
    const std::string result = RunExtraction(Entries, Folder, Stop);
    Phase = TPhase::Done;
    ReleaseDrive();
    RaiseFromWorker(
        [this, result] {
          if (OnExtractDone) OnExtractDone(this, result);
        },
        Stop);
    Extracting = false;
  });
  return true;
}

std::string TZenloCDBurner::RunExtraction(const std::vector<const TFEntry*>& Entries,
                                          const std::string& Folder, std::stop_token Stop) {
  // The entries become the children of one folder, so that the walk gives them its names.
  std::deque<TFEntry> list;
  TDEntry top;
  TFEntry** link = &top.FirstChild;
  int32_t files = 0;
  int64_t bytes = 0;
  for (const TFEntry* entry : Entries) {
    list.push_back(*entry);
    list.back().Next = nullptr;
    *link = &list.back();
    link = &list.back().Next;
    Count(entry, files, bytes, false);
  }
  Extraction.FilesTotal = files;
  Extraction.BytesTotal = bytes;

  ExtractRead = [this, &Stop](uint32_t n) {
    Extraction.BytesDone += n;
    return !Stopped(Stop);
  };
  auto beforeFile = [&](const TFEntry&, const std::string& to) {
    if (Stopped(Stop)) return false;
    std::lock_guard lock(Extraction.Mutex);
    if (!Extraction.CurrentFile.empty()) ++Extraction.FilesDone;
    Extraction.CurrentFile = to;
    return true;
  };
  // The front end tells the user while the walk waits; with no one to tell, the walk ends.
  auto folderFailed = [&](const std::string&) {
    bool told = false;
    RaiseFromWorker(
        [&] {
          if (!OnExtractFolderFailed) return;
          told = true;
          OnExtractFolderFailed(this, ExtractError);
        },
        Stop);
    return told;
  };
  const bool done = ExtractDirectory(top, Folder, beforeFile, folderFailed);
  ExtractRead = nullptr;
  if (!done) return ExtractError;
  if (Stopped(Stop)) return zenloConst::kOperationAborted;
  std::lock_guard lock(Extraction.Mutex);
  if (!Extraction.CurrentFile.empty()) ++Extraction.FilesDone;
  Extraction.CurrentFile.clear();
  return "";
}
