// TZenloCDBurner: one recording project (tree, layout, recording) on top of the device component.
//
// How a front end with one user-interface thread drives it (a desktop window, the CLI's loop):
//
// - Install the dispatcher first (os::InstallDispatcher on the user-interface thread, posting
//   without blocking), create the burner, and before uninstalling it clear the handlers and
//   destroy the burner. Never destroy the burner from inside one of its own events: the
//   destructor joins the thread that waits for the event (debug builds assert on it). Destroy
//   it from the next turn of the event loop instead; ThreadsRunning() tells, without blocking,
//   whether a thread still runs (a recording may still be flushing).
// - Call everything from the user-interface thread. The start calls (EraseDisc, BurnProject,
//   BurnImageFile, CreateImageFile, ExtractEntries, VerifyProject, VerifyImageFile) return at once;
//   the operation runs on its own thread and ends with exactly one event on the user-interface
//   thread. Read the progress with Progress() on a timer. Only one operation runs at a time:
//   another start is refused at once (false, a debug message, no event), and so is every drive
//   command or query from another thread while it runs (false or 0, a debug message) instead of
//   waiting for the operation. Otherwise commands of several threads (the user-interface thread and
//   a drive worker of the front end) take turns, one at a time.
// - Every other call sends its commands on the calling thread and waits for them: at most one
//   command's time-out (10 s and more) per command when a drive does not answer. A tray without
//   a disc answers at once, so the queries a page polls (GetMediaType, GetDiscStatus,
//   GetDiscCapacity, GetUsedSpace, FreeSectors, CheckDisc) stay short. LayoutImage of a disc
//   project, ImportSession, ReadLastVolume, ExtractFile, ExtractDirectory, LoadEject and
//   SelectWhenNotBusy (up to 30 s) may take seconds and belong on a worker of the front end.
//
// Events and their threads:
//   OnWriteDone        user-interface thread; also on the calling thread inside a start call
//                      that returns false (then it has already come)
//   OnFinalizingTrack  user-interface thread, while the recording thread waits; read
//                      Progress().DataComplete to tell a complete recording from a cut one
//   OnEraseDone        user-interface thread, once per erase that started (true result)
//   OnExtractDone      user-interface thread, once per extraction that started
//   OnExtractFolderFailed  user-interface thread, while the extraction thread waits
//   OnVerifyDone       user-interface thread, once per verification that started
//   OnAddFile, OnAddDir  the thread that calls AddFile (the user-interface thread)
//   OnDeviceChange     the thread that calls SetDeviceID
//   OnDebugMessage     any thread, the operations' threads included: a front end queues the
//                      text (under a lock, or posted to its own thread) and shows it later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "os/listing.h"
#include "os/unique_fd.h"
#include "zenloCDBC_index.h"
#include "zenloCache.h"
#include "zenloDrvLib.h"
#include "zenloTypes.h"

struct TFEntry;
class TThWrite;

// A directory of the project, root included.
struct TDEntry {
  std::string IsoName;
  std::string JolietName;
  int64_t IsoSize = 0;
  int64_t JolietSize = 0;
  std::string Path;
  int32_t IsoOffset = 0;
  int32_t JolietOffset = 0;
  int32_t Number = 0;
  TDEntry* Parent = nullptr;
  TFEntry* FirstChild = nullptr;
};

// An entry of a child list: a file, or the entry by which a subdirectory stands in its parent.
struct TFEntry {
  std::string ShortName;
  std::string LongName;
  std::string SourcePath;
  bool Imported = false;
  TDateTime DateTime = 0;
  int64_t Size = 0;
  int64_t JolietSize = 0;
  int32_t Location = 0;
  int32_t JolietLocation = 0;
  int32_t Attr = 0;
  TDEntry* Directory = nullptr;
  TFEntry* Next = nullptr;
};

// A file whose data an image file takes from its source itself: where it starts in the cache's
// stream (the bytes before it) and in the image.
struct TDirectCopy {
  int64_t StreamAt = 0;
  int64_t ImageAt = 0;
  const TFEntry* Entry = nullptr;
};

using TAddFileEvent = std::function<void(
    TObject* Sender, const std::string& FullPath, std::string& LongFileName,
    std::string& ShortFileName, TDateTime& DateTime, int32_t Attr, int64_t FileSize, bool& Skip)>;
using TAddDirEvent =
    std::function<void(TObject* Sender, std::string& LongName, std::string& ShortName, bool& Skip)>;
using TWriteDoneEvent = std::function<void(TObject* Sender, const std::string& Error)>;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// How a verification of a recording ended.
enum class TVerifyOutcome : uint8_t {
  Verified,    // the disc holds every byte as it was meant to be written
  Differs,     // File's bytes on the disc differ from its source, first at Sector
  Structure,   // the session read back shows another tree: File missing, added, resized, moved
  Unreadable,  // Sector (of File) could not be read
  Failed,      // no comparison: the session could not be read back, a source cannot be read
  Aborted,     // AbortWrite
};
struct TVerifyResult {
  TVerifyOutcome Outcome = TVerifyOutcome::Verified;
  std::string File;     // a project path ("DIR/NAME.TXT") or the image file; "" for none
  int64_t Sector = -1;  // the disc sector of the difference; -1 for none
  std::string Message;  // the engine's text: "VERIFIED" or what differs, where
};
using TVerifyDoneEvent = std::function<void(TObject* Sender, const TVerifyResult& Result)>;

// Why the tree refused a file or folder.
enum class TRefusalReason {
  DirectoryTableFull,
  FileTableFull,
  InvalidDestination,
  SourceMissing,
  NotRegularFile,
  Unreadable,
  NameTooLong,
  FileTooLarge,
  AlreadyPresent,
  SkippedByHandler,
};

// One refused file or folder: its source path (or project path for folders), the reason and
// the engine's text for it.
struct TRefusal {
  std::string Source;
  TRefusalReason Reason;
  std::string Text;
};

// A file or folder whose Joliet name was shortened to the longest name every reader shows:
// its source path (or project path for folders), the name it had, the name it got and the
// engine's text for it.
struct TRenaming {
  std::string Source;
  std::string OldName;
  std::string NewName;
  std::string Text;
};

class TZenloCDBurner : public TSCSIDevice {
 public:
  TZenloCDBurner();
  ~TZenloCDBurner() override;

  // ---- Published properties (the device part's are inherited), in declaration order ----
  bool ReplaceFile = false;
  bool FinalizeTrack = true;
  bool PerformOPC = false;
  std::string IdVolume, IdSystem, IdVolumeSet, IdPublisher, IdPreparer, IdApplication;
  std::string FileCopyright, FileAbstract, FileBibliographic;
  TDateTime DateCreation = 0, DateModification = 0, DateEffective = 0, DateExpiration = 0;
  int32_t CacheSize() const { return CacheSizeValue; }
  void SetCacheSize(int32_t Value);
  std::string ISOFileName;
  bool JolietFileSystem = true;
  TAddFileEvent OnAddFile;
  TAddDirEvent OnAddDir;
  TWriteDoneEvent OnWriteDone;
  TNotifyEvent OnFinalizingTrack;
  std::string Version() const { return "1.21"; }
  void SetVersion(const std::string&) {}
  bool WritePostGap = true;

  // ---- Public fields ----
  TDEntry* RootDirectory = nullptr;
  bool BootImageEnabled = false;
  std::string BootImageFile;
  int16_t ImportSessionNumber = 0;
  bool UseNextWritableAddress = false;
  std::vector<uint8_t> HeaderStream;

  // ---- Project tables (one project per component) ----
  std::vector<std::unique_ptr<TFEntry>> Files;
  std::vector<std::unique_ptr<TDEntry>> Directories;
  std::vector<TDEntry*> IsoOrder;
  std::vector<TDEntry*> JolietOrder;
  int32_t MaxFiles = 0;
  int32_t MaxDirectories = 0;
  int32_t FileCount() const { return static_cast<int32_t>(Files.size()); }
  int32_t DirectoryCount() const { return static_cast<int32_t>(Directories.size()); }

  // ---- Tree operations ----
  // The tree is changed only through these, which keep the lookup indexes in step.
  bool ClearProject(int32_t MaxFiles, int32_t MaxDirectories);
  TDEntry* FindDirectory(const std::string& Path) const;
  TDEntry* ForceDirectory(const std::string& Path);
  // 1 when the source exists (added or refused), 0 bad destination, -1 source missing.
  int32_t AddFile(const std::string& DestinationPath, const std::string& SourceFile,
                  bool UseSourcePath);
  bool RenameFile(const std::string& DirectoryPath, const std::string& LongName,
                  const std::string& NewLongName, const std::string& NewShortName);
  bool RemoveEmptyDirectories();

  TDEntry* NewDirEntry();
  TFEntry* NewFileEntry();
  TFEntry* FindEntry(const TDEntry* Dir, const std::string& LongName) const;
  TDEntry* AddDirectoryEntry(TDEntry* Parent, const ListingRecord& Listing);
  TDEntry* AddDirectory(TDEntry* Parent, const std::string& Name, int32_t Attr);
  bool AddFileEntry(TDEntry* Dir, const ListingRecord& Listing, const std::string& FullPath,
                    int32_t Location);
  static std::string DirectoryPathOf(const TDEntry* Dir);
  bool RenameEntry(TFEntry* Entry, const std::string& NewLongName, const std::string& NewShortName);
  bool RemoveEntry(const std::string& DirectoryPath, const std::string& LongName);
  bool RemoveChild(TDEntry* Dir, TFEntry* Entry);
  bool RemoveDirectory(TDEntry* Dir);

  // What the tree refused since the last ClearProject, in order.
  std::vector<TRefusal> Refusals;
  // What the tree renamed since the last ClearProject, in order: names added from the computer
  // longer than 103 UTF-16 units (imported names stay as the disc has them).
  std::vector<TRenaming> Renamings;

  // ---- Layout ----
  // Gives every directory, file and structure of the volume its sectors (results below).
  // False, with the message in LayoutError, when the boot image cannot be opened.
  bool LayoutImage(bool ForImageFile, TDEntry* ImportTarget);
  std::string LayoutError;
  // Renders the volume from its first sector up to the file data into HeaderStream, from the
  // results of the LayoutImage call just before; true.
  bool BuildImageHeader(bool ForImageFile, TDEntry* ImportTarget);
  // Sectors to record: ImageSize, but at least 300 when WritePostGap is set.
  int64_t GetImageSize() const;
  // Renames children of Dir whose ISO identifiers clash with an earlier sibling's (a directory
  // keeps its IsoName equal to its entry's ShortName); the layout runs it on every directory.
  static void MakeIsoNamesUnique(TDEntry& Dir);

  // Results of LayoutImage, sectors unless named bytes.
  uint32_t StartAddress = 0;
  int32_t IsoPathTableL = 0, IsoPathTableM = 0;
  int32_t JolietPathTableL = 0, JolietPathTableM = 0;
  int32_t IsoPathTableBytes = 0, JolietPathTableBytes = 0;
  int32_t IsoDirArea = 0, JolietDirArea = 0;
  int32_t IsoDirBytes = 0, JolietDirBytes = 0;
  int32_t BootCatalogLocation = 0, BootImageLocation = 0, BootImageSectors = 0;
  int64_t LeadPadding = 0;
  int32_t FirstFileLocation = 0;
  int64_t FileSectors = 0;
  int64_t VolumeSize = 0;
  int64_t ImageSize = 0;
  std::vector<uint8_t> DescriptorCopy = std::vector<uint8_t>(65537);
  int32_t DescriptorCopyLength = 0;
  bool LastHeaderForImageFile = false;
  TDEntry* LastHeaderImportTarget = nullptr;

  // ---- Recording and image output ----
  // The start calls below return at once: the drive's waits, the layout and the priming of the
  // read-ahead cache run on the recording thread. True: the operation runs and OnWriteDone
  // follows on the user-interface thread, once. False: OnWriteDone has already been raised on
  // the calling thread, or (with no event, a debug message only) another operation of this
  // component still runs. The project must not be changed until OnWriteDone.

  // Saves the project as an ISO image file.
  bool CreateImageFile(const std::string& FileName);
  // Asks the running recording, image file or extraction to stop; it ends with "OPERATION
  // ABORTED BY USER".
  void AbortWrite() { AbortRequested = true; }
  // Fill level of the read-ahead cache in percent of CacheSize while a recording runs, else 0.
  int32_t GetCacheFillPercent() const;

  std::atomic<int64_t> BytesWritten{0};
  std::string WriteDoneError;
  std::atomic<bool> AbortRequested{false};
  std::atomic<bool> WriteInProgress{false};
  // Written by the recording thread; a front end reads it through Progress().
  std::atomic<bool> DataComplete{false};
  // Written by the recording thread: the buffer figures of TProgress.
  std::atomic<int32_t> BufferLowestPercent{-1}, BufferEmptyTimes{0}, AverageWriteKBps{0};
  // The read-ahead cache of the running or last recording (none before the first is primed).
  std::shared_ptr<TCacheThread> CurrentCache() const;

  // Records the project to the disc: formats a DVD-RW, lays the image out at the drive's next
  // writable address and records it.
  bool BurnProject();
  // Records an ISO image file from sector 0. A file that cannot be opened is reported at once.
  bool BurnImageFile(const std::string& FileName);
  // Whether a medium can simulate a recording: the others would record a test write for real,
  // so BurnProject and BurnImageFile refuse TestWrite on them.
  static bool CanTestWrite(uint8_t MediaType);
  // Asked from OnFinalizingTrack: whether the session is closed after the flush (no test write,
  // no failure or abort so far, FinalizeTrack set, not DVD-RAM).
  bool SessionCloseFollows() const;

  // ---- Progress ----
  // One consistent view of the running (or last) operation, for a front end's timer.
  struct TProgress {
    TPhase Phase = TPhase::Idle;
    int64_t BytesWritten = 0;  // recording and image file
    int64_t BytesTotal = 0;    // 0 until the layout is done
    int32_t CacheFillPercent = 0;
    uint32_t DeviceBufferSize = 0;  // bytes; 0 when the drive does not tell
    uint32_t DeviceFreeBufferSize = 0;
    int32_t EraseProgress = 0;  // percent
    TDriveWait DriveWait = TDriveWait::None;
    // Every byte of the image reached the drive or the file, without failure or abort; set
    // before OnFinalizingTrack, so that its handler can tell a complete recording from a cut one.
    bool DataComplete = false;
    // Extraction: bytes and files copied and to copy, the destination being written.
    int64_t ExtractBytesDone = 0, ExtractBytesTotal = 0;
    int32_t ExtractFilesDone = 0, ExtractFilesTotal = 0;
    std::string ExtractCurrentFile;
    // Verification: bytes compared and to compare (0 until the session has been read back).
    int64_t VerifyBytesDone = 0, VerifyBytesTotal = 0;
    // The drive buffer of a recording to disc, from its first second of writing on: the lowest
    // fill in percent (-1 before any reading), how often it ran empty; and the average rate of
    // the data written so far, KB/s (0 before the first write).
    int32_t BufferLowestPercent = -1;
    int32_t BufferEmptyTimes = 0;
    int32_t AverageWriteKBps = 0;
  };
  TProgress Progress() const;
  // Whether the recording, cache, erase or extraction threads still run; never blocks.
  bool ThreadsRunning() const override;

 private:
  friend class TThWrite;
  // The disc mode of the recording thread, from preparing the drive to restoring it.
  void RecordToDisc(TCacheThread& Cache, uint8_t* WriteBuffer, std::stop_token Stop);
  bool RecordingImageFile = false;  // the disc mode's stream is an image file
  struct TThWriteDeleter {
    void operator()(TThWrite* Thread) const;
  };
  // What the recording thread does before the data flows; the failure's message, or "".
  using TPrepare = std::function<std::string(std::stop_token)>;
  std::string PrepareProject(std::stop_token Stop);  // BurnProject
  std::string PrepareImageRecording(const std::string& FileName, std::stop_token Stop);
  std::string PrepareImageFile(std::stop_token Stop);  // CreateImageFile
  // The media check every disc recording makes first.
  std::string CheckMedium(uint8_t& Media);
  // Creates the read-ahead cache of one operation and waits until it is primed; the cache's
  // message when it could not be, "OPERATION ABORTED BY USER" when stopped first.
  // An image file's cache (LargeFilesDirect) leaves the large files to the recording thread,
  // listed in DirectCopies.
  std::string StartCache(int32_t BlockSize, const std::string& BootFile,
                         const std::string& ImageFile, std::stop_token Stop,
                         bool LargeFilesDirect = false);
  std::vector<TDirectCopy> DirectCopies;
  // Whether an image file takes its large files itself: a regular file (a new one too) can
  // have data the kernel copies, a device or a pipe gets the whole stream from the cache. The
  // layout of an image file aligns those files only when set.
  bool DirectImageCopy = true;
  bool StartWriteThread(bool ToImageFile, TPrepare Prepare);
  bool Stopped(std::stop_token Stop) const { return AbortRequested || Stop.stop_requested(); }
  mutable std::mutex CacheMutex;
  std::shared_ptr<TCacheThread> CacheValue;  // under CacheMutex
  std::atomic<int64_t> TotalBytes{0};        // of the running recording, once laid out
  // Declared after the cache: destroyed, that is joined, before it.
  std::unique_ptr<TThWrite, TThWriteDeleter> WriteThread, PreviousWriteThread;

 public:
  // ---- Import and extraction ----
  // Merges the volume of one session (1 to 127, 255 the last) into Target (none: the root).
  bool ImportSession(uint8_t SessionNumber, TDEntry* Target = nullptr);
  bool ImportJolietDirectory(uint32_t Extent, uint32_t Length, TDEntry* Dir);
  bool ImportIsoDirectory(uint32_t Extent, uint32_t Length, TDEntry* Dir);
  // Copies an imported file from the disc. False with ExtractError set when the copy could not
  // be made whole; no partial file is left behind then.
  bool ExtractFile(const TFEntry& Entry, const std::string& DestinationFile);
  // Extracts everything below Dir into the existing folder Folder, each name made safe with
  // ExtractionName; names that then meet in one folder (ignoring case), and names already taken
  // there by a file or a link, become "name (2).ext" and so on, so no entry overwrites anything.
  // An existing folder of the name takes the content; nothing is created through a link.
  // BeforeFile sees each file and its destination first and returns false to stop the walk
  // there. FolderFailed sees a folder below Folder that could not be made (its message in
  // ExtractError) and returns true to skip it, with everything below it, and go on with the next
  // entry. False on the first other failure, with ExtractError set.
  using TBeforeExtractEvent =
      std::function<bool(const TFEntry& Entry, const std::string& DestinationFile)>;
  using TFolderFailedEvent = std::function<bool(const std::string& DestinationFolder)>;
  bool ExtractDirectory(const TDEntry& Dir, const std::string& Folder,
                        const TBeforeExtractEvent& BeforeFile = {},
                        const TFolderFailedEvent& FolderFailed = {});
  // A name read from a disc as one component of a local path: ShownName's, never "", "." or "..",
  // no "/" or zero byte, at most 255 bytes.
  static std::string ExtractionName(const std::string& DiscName);
  // An imported entry's name as the user sees it: a name whose only dot is its last character
  // loses it (the import gives every file name a dot, as the tree does; Linux readers show the
  // disc's name without it, and Windows drops it when it creates the file).
  static std::string ShownName(const std::string& LongName);
  std::string ExtractError;

  // Copies Entries (imported files and folders; a session: the entries of its root) into the
  // existing folder Folder on the extraction thread, with the names ExtractDirectory gives, and
  // returns at once: true, and OnExtractDone follows on the user-interface thread with "" or the
  // failure's message. AbortWrite stops it within one read ("OPERATION ABORTED BY USER"; the
  // file being copied is removed). False, with no event, while another operation runs. The
  // tree must not change until the event. A folder that cannot be made raises
  // OnExtractFolderFailed with its message, and the extraction skips that folder and goes on;
  // without a handler it ends there, as any other failure.
  bool ExtractEntries(const std::vector<const TFEntry*>& Entries, const std::string& Folder);
  TWriteDoneEvent OnExtractDone;
  TWriteDoneEvent OnExtractFolderFailed;

  // ---- Verifying a recording ----
  // Both read the disc back on the verification thread and return at once: true, and
  // OnVerifyDone follows on the user-interface thread with the first difference, in disc order,
  // or "VERIFIED". AbortWrite stops them within one read. False, with no event, while another
  // operation runs.
  // After a BurnProject that succeeded, and before the project changes: imports the disc's last
  // session into a tree of its own, compares it with the project (names, sizes, first sectors),
  // then every file recorded from the computer (and the boot image) with its source.
  bool VerifyProject();
  // After a BurnImageFile: the disc from sector 0 against the image file.
  bool VerifyImageFile(const std::string& FileName);
  TVerifyDoneEvent OnVerifyDone;

  // ---- What a front end asks about the disc before an operation ----
  enum class TDiscTask : uint8_t {
    NewDisc,      // a new volume that replaces what the disc shows
    Continue,     // a new session after the ones on the disc
    RecordImage,  // an ISO image from sector 0
  };
  // Sectors a new volume of the task can use on the disc in the drive: the capacity less what
  // the task must keep. DVD-RAM, DVD+RW and a restricted-overwrite DVD-RW are grown in place,
  // for a new disc too (the volume starts where the one on the disc ends); a sequential DVD-RW
  // is formatted empty for a new disc; an image takes the whole disc.
  int64_t FreeSectors(TDiscTask Task);

  enum class TDiscVerdict : uint8_t {
    Fits,
    NoDisc,        // or a disc of a kind the drive cannot tell
    ReadOnly,      // pressed
    Closed,        // a closed CD takes no further session
    NotBlank,      // an image needs a blank write-once disc
    TooSmall,      // even after erasing
    NeedsErasing,  // a rewritable disc that would take it once erased
    NoTestWrite,   // TestWrite set, and the medium would record for real
  };
  struct TDiscCheck {
    TDiscVerdict Verdict = TDiscVerdict::NoDisc;
    uint8_t Media = 0;
    int64_t FreeSectors = 0;  // for the task; the capacity for an erase first
    int64_t Capacity = 0;
  };
  // Whether the disc in the drive can take Sectors (0: any size) for Task, and why not. A few
  // disc queries: short with no disc in the drive.
  TDiscCheck CheckDisc(TDiscTask Task, int64_t Sectors);

  // Where the disc preparation of the layout puts the new volume.
  bool ObtainStartAddress();
  uint32_t ReadVolumeSpaceSize();

 private:
  int32_t CacheSizeValue = 4194304;
  TTreeIndex TreeIndex;
  TListing Listing;

  void Refuse(const std::string& Source, TRefusalReason Reason, const std::string& Text,
              int DebugType);
  // Name, or when it is longer than a Joliet name may be, a shortened name free in Dir,
  // reported in Renamings.
  std::string FittingName(TDEntry* Dir, const std::string& Name, const std::string& Source);
  // Upper-case project path of each folder renamed to fit -> the path it got, so that what is
  // added below the full name lands in it.
  std::unordered_map<std::string, std::string> RenamedFolders;
  // Removes each (parent, entry) pair with everything below it, closing the gaps in the tables.
  void RemoveEntries(const std::vector<std::pair<TDEntry*, TFEntry*>>& Doomed);

  // Layout: what a disc layout learns from the drive (start address, session import) before
  // the allocation; image files start at sector 0 and skip it.
  void PrepareDiscLayout(TDEntry* ImportTarget);

  // ---- Import and extraction ----
  // Bounds of one import walk, so that a hostile volume cannot make it loop or run away.
  struct TImportWalk {
    uint32_t VolumeSectors = UINT32_MAX;  // no extent may reach beyond this
    std::unordered_set<uint32_t> Walked;  // directory extents already read
    uint32_t SectorsLeft = 0;
    int Depth = 0;
    // What this walk added: records of one directory are never merged with each other, even
    // when their names are equal ignoring case (or equal).
    std::unordered_set<const TFEntry*> MadeFiles;
    std::unordered_set<const TDEntry*> MadeDirectories;
  };
  TImportWalk ImportWalk;
  template <bool Joliet>
  bool ImportDirectory(uint32_t Extent, uint32_t Length, TDEntry* Dir);
  // Adds the entry of one record, or of the first of a file's sections when Size (the sum of
  // their lengths) goes on in the sections after it.
  template <bool Joliet>
  void ImportRecord(const uint8_t* Record, uint64_t Size, TDEntry* Dir);
  bool ImportFromDescriptor(const uint8_t* Descriptor, bool Joliet, TDEntry* Target,
                            uint64_t SessionStart, uint64_t TrackEnd);
  bool InsideVolume(uint32_t Extent, uint64_t Bytes) const;
  // Keeps Message in ExtractError, logs it and gives false.
  bool ExtractFailed(std::string Message);
  // Copies Entry into File, which was created as Name in the folder open as Folder (File is
  // none when that failed); Shown is its path in the messages.
  bool CopyToFile(const TFEntry& Entry, int Folder, const std::string& Name, os::UniqueFd File,
                  const std::string& Shown);
  // Called after every read of an extraction with its bytes; false stops the copy there.
  std::function<bool(uint32_t Bytes)> ExtractRead;
  // The extraction thread's run; the failure's message or "".
  std::string RunExtraction(const std::vector<const TFEntry*>& Entries, const std::string& Folder,
                            std::stop_token Stop);
  struct TExtractProgress {
    std::atomic<int64_t> BytesDone{0}, BytesTotal{0};
    std::atomic<int32_t> FilesDone{0}, FilesTotal{0};
    mutable std::mutex Mutex;
    std::string CurrentFile;  // under Mutex
  } Extraction;
  std::atomic<bool> Extracting{false};  // the extraction thread has not ended yet

  // ---- Verification ----
  // A tree of its own, as large as Owner's may be, on Owner's drive: a session read back.
  TZenloCDBurner(const TZenloCDBurner& Owner, TSameDrive);
  struct TVerifyProgress {
    std::atomic<int64_t> BytesDone{0}, BytesTotal{0};
  } Verification;
  std::atomic<bool> Verifying{false};  // the verification thread has not ended yet
  using TVerifyRun = std::function<TVerifyResult(std::stop_token)>;
  bool StartVerify(TVerifyRun Run);
  // Waits, up to 20 s, while the drive reports that it is becoming ready.
  void AwaitReadable(std::stop_token Stop);
  TVerifyResult RunProjectVerify(std::stop_token Stop);
  TVerifyResult RunImageVerify(const std::string& FileName, std::stop_token Stop);

  // Last: joined first. The previous ones may still be returning from their done events.
  std::jthread ExtractThread, PreviousExtractThread;
  std::jthread VerifyThread, PreviousVerifyThread;
};
