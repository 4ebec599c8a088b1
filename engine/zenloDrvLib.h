// TSCSIDevice: the selected optical drive, its identity, commands and disc information.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "os/completion_event.h"
#include "zenloSRB.h"
#include "zenloTypes.h"

using TOnDebugMsg = std::function<void(TObject* Sender, const std::string& Message, uint8_t mType)>;
using TDeviceChangedEvent = std::function<void(TObject* Sender)>;
using TEraseDoneEvent = std::function<void(TObject* Sender, bool WithError)>;

// ---- Drive list, identity and capabilities ----

// DeviceCapabilities bits.
enum TCapability : uint32_t {
  ReadCDR = 1u << 0,
  ReadCDRW = 1u << 1,
  ReadMethod2 = 1u << 2,
  ReadDVDROM = 1u << 3,
  ReadDVDR = 1u << 4,
  ReadDVDRW = 1u << 5,
  ReadDVDRAM = 1u << 6,
  ReadDVDPlusR = 1u << 7,
  ReadDVDPlusRW = 1u << 8,
  WriteCDR = 1u << 9,
  WriteCDRW = 1u << 10,
  WriteTest = 1u << 11,
  WriteDVDR = 1u << 12,
  WriteDVDRW = 1u << 13,
  WriteDVDRAM = 1u << 14,
  WriteDVDPlusR = 1u << 15,
  WriteDVDPlusRW = 1u << 16,
  BufferUnderrunFree = 1u << 18,
};

// WriteTypes bits.
enum TWriteType : uint8_t { wtRAW = 1, wtSAO = 2, wtTAO = 4 };

// Quirks of the selected model that the erase and recording threads read.
extern bool SlowBlankingDrive;
extern bool CloseSessionImmediate;

// The name a Devices entry is shown under: blank runs collapsed, the address prefix removed.
std::string FormatDriveName(const std::string& Entry);

// ---- MMC commands ----

#pragma pack(push, 1)
// READ TRACK INFORMATION answer; the length and the 32-bit fields are in host order.
struct TTrackInformation {
  uint16_t DataLength;
  uint8_t TrackNumber;
  uint8_t SessionNumber;
  uint8_t Reserved;
  uint8_t TrackMode;
  uint8_t DataMode;
  uint8_t ValidFlags;
  uint32_t TrackStart;
  uint32_t NextWritable;
  uint32_t FreeBlocks;
  uint32_t PacketSize;
  uint32_t TrackSize;
  uint32_t LastRecorded;
  uint8_t Rest[8];
};
#pragma pack(pop)
static_assert(sizeof(TTrackInformation) == 40);

// Process-wide command buffers, used only under a TDriveAccess: one command at a time.
extern std::array<uint8_t, 65536> DataBuffer;      // mode pages, mode select lists, zero blocks
extern std::array<uint8_t, 4096> ParamBuffer;      // format lists, time stamp, capacity answers
extern std::array<uint8_t, 56> DiscInformation;    // READ DISC INFORMATION; length in host order
extern std::array<uint8_t, 512> ModePageBuffer;    // MODE SENSE answer for page 05h
extern std::array<uint8_t, 512> ModeSelectBuffer;  // MODE SELECT list for page 05h

// ---- Disc and media information ----

// Media type codes 0 to 14; 4 and above are DVD media.
enum TMediaType : uint8_t {
  mtUnknown = 0,
  mtCdRom = 1,
  mtCdR = 2,
  mtCdRw = 3,
  mtDvdRom = 4,
  mtDvdR = 5,
  mtDvdRam = 6,
  mtDvdRw = 7,  // never produced by GetMediaType
  mtDvdRwRestricted = 8,
  mtDvdRwSequential = 9,
  mtDvdPlusRw = 10,
  mtDvdPlusR = 11,
  mtDdcdRom = 12,
  mtDdcdR = 13,
  mtDdcdRw = 14,
};
extern const std::array<const char*, 15> MediaTypeNames;

// What a medium is and how it is recorded.
struct TMediaTraits {
  bool Dvd;           // else a CD
  bool WriteOnce;     // recordable once, in sessions
  bool Rewritable;    // can be erased and recorded again
  bool GrownInPlace;  // one volume at sector 0 that each new session overwrites and extends
  bool TestWrite;     // can simulate a recording
  bool ReadOnly;      // pressed: holds data, takes none
};
// The traits of a media type code; a code out of range has those of mtUnknown (none).
const TMediaTraits& MediaTraits(uint16_t MediaType);
// Media type of the disc being worked on, shared by all components.
extern uint16_t CurrentMediaType;

// A text field of a volume descriptor as shown to the user: up to the first zero byte, with
// trailing blanks and control characters removed.
std::string DescriptorText(const uint8_t* Field, size_t Length);

// The volume of the disc's last session, as a system would mount it: its descriptors from the
// session's start + 16 up to the set terminator.
struct TVolumeDescriptors {
  uint32_t SessionStart = 0;
  bool HasPrimary = false;
  std::array<uint8_t, 2048> Primary{};  // type 1, "CD001"
  bool HasJoliet = false;
  std::array<uint8_t, 2048> Joliet{};  // type 2 with a Joliet escape sequence
  std::string JolietVolumeId;          // UTF-8, trailing blanks and control characters removed
  // What a desktop names the disc: the Joliet volume identifier, else the primary one.
  std::string VolumeLabel() const;
  // The text field at Offset of the primary descriptor (Length bytes there) as the user wrote
  // it: from the Joliet copy at the same offset when there is one (the primary's characters
  // are restricted, the Joliet ones are not), else from the primary's; as DescriptorText.
  std::string Text(size_t Offset, size_t Length) const;
};

struct TDisc {
  bool Ready = false;
  uint32_t Capacity = 0;
  uint32_t LastLBA = 0;
  uint32_t BlockLength = 0;
  uint8_t FirstSession = 0;
  uint8_t LastSession = 0;
  uint8_t LastSessionState = 0;
  uint8_t DiscStatus = 0;
  uint16_t Profile = 0;
  std::string MediaName;
  bool Erasable = false;
};

// ---- Command log ----

// Log name of a command: its padded name, or its opcode in hex when it has none.
const std::string& CommandName(uint8_t Opcode);

class TSCSIDevice;

// ---- Operations ----

// What the running operation (an erase, a recording, an image file, an extraction) is doing.
// Idle until the first one starts; Done once it has ended, until the next one starts.
enum class TPhase : uint8_t {
  Idle,
  Preparing,   // readiness waits, the layout, the priming of the read-ahead cache
  Formatting,  // the format a DVD-RW gets before a recording
  Erasing,
  Extracting,
  Writing,
  Flushing,   // the drive writes out its buffer
  Closing,    // the track and session are closed
  Verifying,  // the recorded session is read back and compared
  Done,
};

// What a running operation waits for while the drive cannot take its command yet.
enum class TDriveWait : uint8_t {
  None,
  Busy,      // the drive answers BUSY or a long write in progress
  NotReady,  // the drive reports it is not ready (becoming ready, an operation in progress)
};

// How the last erase ended, for the text a front end shows after OnEraseDone.
enum class TEraseOutcome : uint8_t {
  Erased,
  NotReady,  // the drive never got ready; the erase did not start (OnEraseDone(true))
  Refused,   // the drive refused the erase command (OnEraseDone(true))
  Failed,    // started, but a zero write was refused: old data may be readable
  Lost,      // started, but the tray was opened (no medium) before the drive was done
};

// ---- Erasing ----

// Starts an erase and waits for it, keeps its progress and restores the drive afterwards.
// Owned by the component, which joins it; destroying it mid-erase cuts the polling short.
class TEraseThread {
 public:
  TEraseThread(TSCSIDevice* Burner, bool Quick);
  TEraseThread(const TEraseThread&) = delete;
  TEraseThread& operator=(const TEraseThread&) = delete;

  void Start();

  std::atomic<int32_t> Progress{0};
  TSCSIDevice* const Burner;
  const bool Quick;
  // Set as the thread's last step, after OnEraseDone has returned.
  std::atomic<bool> Finished{false};

 private:
  void Execute(std::stop_token Stop);
  // The readiness waits, the drive's preparation and the command that starts the erase.
  TEraseOutcome Begin();
  // Polls the started erase until the drive is ready again, then restores the drive.
  void WaitForEnd(std::stop_token Stop);
  uint8_t MediaType = 0;
  uint16_t EstimatedTicks = 1;
  bool WithError = false;  // set when a zero write of the erase was refused
  bool Lost = false;       // the medium went away before the drive was done
  std::jthread Thread;
};

// Held by every drive command and query for its whole run, the shared buffers included: one
// command at a time in the process. While an operation's thread owns the component's drive, any
// other thread is refused at once (false, with a debug message) instead of waiting for it, so
// that the operation's buffers and sense data stay its own and a page timer never blocks.
class TDriveAccess {
 public:
  explicit TDriveAccess(TSCSIDevice& Device);
  explicit operator bool() const { return Lock.owns_lock(); }

 private:
  std::unique_lock<std::recursive_mutex> Lock;
};

// Drive speed as the log lines show it: "24X (4,234 KB/s)" with Gap " ", "1.0X(1,385 KB/s)"
// with Gap "" and Dvd set (one decimal, 1385 KB/s per X; else 176.4 KB/s per X, no decimal).
std::string SpeedText(uint16_t Kbps, bool Dvd, const char* Gap);

class TSCSIDevice : public TObject {
 public:
  TSCSIDevice();
  ~TSCSIDevice() override;
  TSCSIDevice(const TSCSIDevice&) = delete;
  TSCSIDevice& operator=(const TSCSIDevice&) = delete;

  // Sends Message to OnDebugMessage when a handler is assigned, on the caller's thread.
  void DebugMessage(const std::string& Message, uint8_t mType);
  // Raises an event from an operation's thread: runs Routine on the user-interface thread and
  // waits for it (Routine tests the handler itself, there). Without a dispatcher it is not run:
  // a debug message says so and debug builds stop on an assertion.
  void RaiseFromWorker(const std::function<void()>& Routine, std::stop_token Stop);
  // Runs an event's routine where the caller is (the user-interface thread), counting it so
  // that the destructor can tell it is called from inside its own event.
  void RunEvent(const std::function<void()>& Routine);

  // The component's critical section (guards the read-ahead cache's block queue).
  void Lock() { CriticalSection.lock(); }
  void Unlock() { CriticalSection.unlock(); }
  std::recursive_mutex& CriticalSectionHandle() { return CriticalSection; }

  // Published state (fields read and written directly).
  uint16_t DeviceMaxWriteSpeed = 0;  // KB/s
  uint16_t DeviceMaxReadSpeed = 0;   // KB/s
  // Written by the recording thread, read by the progress timer.
  std::atomic<uint32_t> DeviceBufferSize{0};
  std::atomic<uint32_t> DeviceFreeBufferSize{0};
  bool UnderrunProtection = false;
  bool DoDebug = false;
  TDeviceChangedEvent OnDeviceChange;
  TEraseDoneEvent OnEraseDone;
  TOnDebugMsg OnDebugMessage;
  uint16_t ReadSpeed = 0;            // KB/s, 0 = maximum
  std::atomic<bool> Erasing{false};  // read by the user interface while the erase thread runs
  bool FinalizeDisc = false;
  bool TestWrite = false;

  uint16_t WriteSpeed() const { return WriteSpeedValue; }
  void SetWriteSpeed(uint16_t Value);

  bool ASPIInitialized() const;

  // The calling thread sends the claimed drive's commands: an operation's thread, or one that
  // works for it and ends before the operation does.
  void TakeDriveOnThisThread();

  // ---- Request path ----
  // Loads a layer (zenloASPI::LoadASPILayer; any exception gives false), then asks adapter 0
  // and rescans the drives.
  bool InitASPI(bool PreferBuiltIn, const std::string& LibraryPath);
  // SC_HA_INQUIRY: HostAdapterCount := HA_Count (0 read as 7), -1 when refused; the answer
  // stays in HAInfo.
  void HAInquiry(uint8_t HaId);
  // The single command path. Returns SS_ILLEGAL_MODE (E2h) without sending anything when no
  // layer is active, no drive is selected or TDriveAccess refuses the thread, else SS_COMP; the
  // command succeeded when Srb.SRB_Status is SS_COMP. Waits at least 10 s for an asynchronous
  // layer; a request that does not finish ends with SS_ERR and host status 09h. Fills ErrorMessage,
  // SenseData and TargetBusy, then calls LogCommand. Virtual so that tests can see every block
  // sent.
  virtual uint8_t ExecuteCommand(SRB_ExecSCSICmd& Srb, int32_t TimeoutMs);
  // Letter of the selected drive: 7Fh when the built-in layer has none there, 0 when the
  // library cannot tell.
  char GetDriveLetter();
  void SetCloseAfterCommand(bool Value);

  // Selected drive; FEh in all three means none.
  uint8_t HaId = 0xFE;
  uint8_t TargetId = 0xFE;
  uint8_t Lun = 0xFE;
  int8_t HostAdapterCount = 0;
  SRB_HAInquiry HAInfo{};

  // ---- Status and sense ----

  // The last command's failure; cleared by every ExecuteCommand.
  std::string ErrorMessage;
  std::array<uint8_t, SENSE_LEN> SenseData{};
  bool TargetBusy = false;
  // The last command met target status RESERVATION CONFLICT: another program holds the drive.
  bool ReservationConflict = false;

  // First-level text of a request status; sets TargetBusy for target status BUSY.
  std::string StatusMessage(uint8_t SrbStatus, uint8_t HaStat, uint8_t TargStat);
  // StatusMessage refined by the sense key into ErrorMessage, then AppendSenseMessage.
  std::string CheckConditionMessage(const SRB_ExecSCSICmd& Srb);
  // SenseData := the sense area; with additional sense bytes, " (" ASC/ASCQ text ")" is
  // appended to ErrorMessage.
  void AppendSenseMessage(const SRB_ExecSCSICmd& Srb);

  // ---- Drive list, identity and capabilities ----
  std::vector<std::string> Devices;
  std::string DeviceID;
  std::string DeviceName;
  uint8_t DeviceType = 0x7F;
  uint32_t DeviceCapabilities = 0;  // TCapability bits
  uint8_t WriteTypes = 0;           // TWriteType bits accepted at selection
  bool SlowReadyDrive = false;
  bool LinkSizeValidDrive = false;
  bool AssumeUnderrunFree = false;
  // The capabilities page names no medium the drive writes (a CD-ROM or DVD-ROM drive): no
  // write types are probed and no write parameters sent.
  bool WritesNothing = false;

  void RescanDevices();
  void SetDeviceID(const std::string& Entry);
  // SetDeviceID, waiting out a drive that answers BUSY for a while (another program has it):
  // asks every 100 ms for up to 30 s until it takes commands, then selects it again, since what
  // the selection read from a busy drive was not the drive's. False when it stays busy. Belongs
  // on a worker of the front end: it may take those 30 s.
  bool SelectWhenNotBusy(const std::string& Entry);
  void ReadDeviceInfo();
  bool ReadCapabilities();
  uint16_t GetMaxWriteSpeed();
  uint16_t GetMaxReadSpeed();
  uint16_t GetCurrentWriteSpeed();
  bool HasCapability(uint32_t Flag) const { return (DeviceCapabilities & Flag) != 0; }

  // ---- MMC commands ----
  // Every command fills a zeroed request block and reports success on status 01h. They share
  // the process-wide buffers, so each runs under a TDriveAccess: false (0 for the queries) when
  // it refuses the calling thread.
  bool TestUnitReady(int32_t TimeoutMs);
  bool RezeroUnit();
  // RESERVE (6) and RELEASE (6): this program's claim on the drive while it records or erases.
  // Another program's claim refuses it with ReservationConflict set. The built-in layer claims
  // a real drive by an exclusive open; the claim ends with RELEASE, a change of drive or the
  // end of the program.
  bool ReserveUnit();
  bool ReleaseUnit();
  bool RequestSense(uint8_t* Buffer, uint8_t Length);
  bool FormatUnit(uint8_t Byte1, const uint8_t* ParamList, uint16_t Length);
  bool Inquiry();
  bool LoadEject(bool Eject);
  bool PreventAllowMediumRemoval(bool Allow);
  bool ReadFormatCapacities(uint32_t& Blocks, uint32_t& BlockLength);
  bool ReadCapacity(uint32_t& LastLBA, uint32_t& BlockLength);
  bool Read10(uint32_t LBA, uint16_t Blocks, uint32_t BufLen, uint8_t* Buffer);
  bool Write10(uint32_t LBA, uint16_t Blocks, uint8_t Flags, uint32_t BufLen, uint8_t* Buffer);
  bool SynchronizeCache(int32_t TimeoutMs, bool Immed);
  bool ReadTOC(uint8_t Format, uint8_t* Buffer, bool MSF, uint8_t TrackSession, uint8_t Control,
               uint8_t AllocLen);
  bool GetConfiguration(uint8_t RT, uint8_t StartFeature, uint8_t AllocLen, uint8_t* Buffer);
  bool ReadDiscInformation();
  bool ReadTrackInformation(uint8_t Track);
  bool ReserveTrack(uint32_t Blocks);
  bool SendOPCInformation();
  bool ModeSelect10(const uint8_t* ParamList, uint8_t Length);
  bool ModeSense10(uint8_t Page, uint8_t* Buffer, bool DefaultValues, uint16_t AllocLen,
                   uint16_t ClearLen);
  bool CloseTrackSession(bool Immed, uint8_t Function, uint8_t Byte3, uint8_t Byte4, uint8_t Byte5);
  bool CloseTrackOrSession(bool CloseTrack, bool Immed, bool Finalize);
  bool ReadBufferCapacity(uint32_t& BufferSize, uint32_t& FreeBytes);
  bool SetStreaming(const uint8_t* Data, uint16_t Length);
  bool SetCDSpeed(uint16_t ReadKBs, uint16_t WriteKBs);
  bool SendDVDStructure(uint8_t Format, const uint8_t* Data, uint16_t Length);
  bool SendTimeStamp(TDateTime DateTime);
  bool SetWriteParameters(bool TestWrite, bool Underrun, uint16_t MediaType);
  bool WaitUntilReady(int32_t TotalMs, int32_t StepMs);

  // Command answers are read into these: the layers want 4-byte aligned buffers.
  alignas(4) TTrackInformation TrackInformation{};
  alignas(4) std::array<uint8_t, 54> WriteParameters{};  // mode page 05h as last prepared

  // ---- Disc and media information ----
  // The last command was refused as one the drive does not know (5/20/00).
  bool CommandUnknown() const;
  // READ TOC/PMA/ATIP format 4 into ATIP; false unless the answer is an ATIP (a drive that
  // reads the format from byte 9 answers a TOC instead).
  bool ReadATIP();
  // READ TOC format 1: the first track of the last session and its start; false unless the
  // answer is that format's.
  bool ReadLastSessionStart(uint8_t& FirstTrack, uint8_t& LastSession, uint32_t& Start);
  uint8_t GetMediaType();
  int32_t GetDiscStatus();
  uint16_t GetSessionCount();
  bool IsErasable();
  uint32_t GetUsedSpace();
  uint32_t GetDiscCapacity();
  void GetDiscInfo(TDisc& Disc);
  // Reads the last session's volume descriptors; false when there is no primary descriptor
  // (no disc, a blank or audio disc, a sector that is not ISO 9660).
  bool ReadLastVolume(TVolumeDescriptors& Volume);

  TDisc Disc;
  alignas(4) std::array<uint8_t, 32> ATIP{};  // last READ TOC/PMA/ATIP format 4 answer

  // ---- Command log ----
  bool CommandLogged = false;
  // Called by ExecuteCommand for every command it sends, once the error text is built: writes
  // the failure line when the component's very first command failed.
  void LogCommand(const SRB_ExecSCSICmd& Srb);

  // ---- Operations ----
  // Written by the operation's thread; a front end reads it through the burner's Progress().
  std::atomic<TPhase> Phase{TPhase::Idle};
  // Set by the operation's thread while it retries a command the drive cannot take yet.
  std::atomic<TDriveWait> DriveWait{TDriveWait::None};
  // What the last command's refusal makes an operation wait for: BUSY and a long operation of
  // the drive's own (format, blank, close, buffer full: 04/04, 04/07, 04/08) are Busy, any other
  // not-ready sense is NotReady.
  TDriveWait WaitOfLastCommand() const;
  // Whether any thread of the component still runs (the erase thread, the recording thread
  // and its read-ahead cache, the extraction thread); never blocks. Destroying the component
  // while one runs stops and joins it, which can take as long as the drive's current command.
  virtual bool ThreadsRunning() const;

  // ---- Erasing ----
  // Starts a quick or full erase on the erase thread and returns at once: true, and
  // OnEraseDone follows on the user-interface thread. False, with no event, only while another
  // operation of this component runs.
  bool EraseDisc(bool Quick);
  // Percent done while Erasing, else 0.
  int32_t EraseProgress() const;
  // How the last erase ended; read it in OnEraseDone.
  TEraseOutcome LastEraseOutcome() const { return EraseOutcome; }
  uint8_t EraseKind = 0;  // 1 quick, 0 full
  friend class TEraseThread;
  // BLANK with Immed and the blanking type (01h minimal, 00h whole disc); true once started.
  bool Blank(uint8_t BlankingType);

 protected:
  // A second component on the drive Other has selected, found without a rescan: it reads on the
  // thread of Other's operation (its commands pass the claim Other holds).
  struct TSameDrive {};
  TSCSIDevice(const TSCSIDevice& Other, TSameDrive);
  // One operation at a time: the start call claims the drive (false, with a debug message,
  // while another operation holds it), the operation's thread takes it over and releases it
  // before its end event.
  bool ClaimDrive();
  void ReleaseDrive();
  // Whether an event of this component is running now; destroying it then would join the very
  // thread that waits for the event.
  bool InsideOwnEvent() const { return EventDepth > 0; }
  // Stops and joins the erase threads. The most derived component calls it first in its
  // destructor: the thread's commands go through virtual members.
  void StopErase();
  uint16_t WriteSpeedValue = 0;
  // Every wait of the drive commands sleeps here, so tests can count the waits.
  virtual void Sleep(uint32_t Ms);
  alignas(4) std::array<uint8_t, 131> InquiryBuffer{};
  alignas(4)
      std::array<uint8_t, 516> CapabilityBlock{};  // page 2Ah; speed and buffer words in host order

 private:
  bool HasModePage30();
  void AddFeatureCapabilities(uint8_t Feature, uint32_t ReadFlags, uint32_t WriteFlags);
  uint16_t CapabilityWord(int Offset) const;
  void ProbeWriteTypes();
  uint32_t IsoVolumeSize();
  // TrackInformation of a track as the TOC gives it (start, size, session; nothing writable),
  // for drives that refuse READ TRACK INFORMATION; false when the TOC has no such track. The
  // sense of the refusal stays when it fails.
  bool TocTrackInformation(uint8_t Track);
  // Where the session of Track ends (its lead-out) and its number, from a CD's full TOC; false,
  // both left as they are, when the drive has no full TOC.
  bool FullTocSessionEnd(uint8_t Track, uint8_t& Session, uint32_t& End);
  // A recorded disc's size from READ CAPACITY (its last LBA + 1); 0 when refused.
  uint32_t RecordedBlocks();
  uint8_t PrepareDiscQuery();
  std::string CommandLine(const SRB_ExecSCSICmd& Srb) const;
  void LogAdapter(const SRB_HAInquiry& Answer);

  std::recursive_mutex CriticalSection;
  // The completion event of this device's requests, made once and used again; a request sent
  // while another thread's is under way gets one of its own.
  os::CompletionEvent Completion;
  std::atomic<bool> CompletionBusy{false};
  friend class TDriveAccess;
  std::atomic<bool> DriveClaimed{false};
  std::atomic<int> EventDepth{0};  // events of this component running now
  std::atomic<TEraseOutcome> EraseOutcome{TEraseOutcome::Erased};
  // Last so that they are joined before anything the thread uses goes away. The previous one
  // may still be returning from its OnEraseDone when the next erase starts.
  std::unique_ptr<TEraseThread> EraseThread, PreviousEraseThread;
};
