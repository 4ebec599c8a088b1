// The engine's message table: every text the engine reports, in one place.
#pragma once

#include <cstdint>
#include <string>

namespace zenloConst {

// ---- Project tree ----
inline constexpr char kMaxDirectories[] = "MAXIMUM DIRECTORIES CAN BE %d";
// The limit is an argument here, so the text follows a changed limit; the count must be passed as
// an int.
inline constexpr char kMaxFiles[] = "MAXIMUM FILES CAN BE %d";
inline constexpr char kInvalidDestinationPath[] = "INVALID DESTINATION PATH";
// Pass the path as the argument, never as part of the format: a % in a file name would otherwise
// be read as a conversion. The %s needs a C string, so a std::string goes in through c_str().
inline constexpr char kSourceNotFound[] = "FILE NOT FOUND \"%s\"";
inline constexpr char kNotRegularFile[] = "NOT A REGULAR FILE \"%s\"";
inline constexpr char kCantReadFile[] = "CAN'T READ FILE \"%s\"";
inline constexpr char kCantReadFolder[] = "CAN'T READ FOLDER \"%s\"";
inline constexpr char kNameTooLong[] = "NAME TOO LONG FOR A DIRECTORY RECORD \"%s\"";
inline constexpr char kFileTooLarge[] = "FILE TOO LARGE FOR A VOLUME \"%s\"";
inline constexpr char kAlreadyInProject[] = "ALREADY IN PROJECT \"%s\"";
inline constexpr char kSkippedByHandler[] = "SKIPPED \"%s\"";

// ---- Layout and image output ----
inline constexpr char kCantOpenFile[] =
    "CAN'T OPEN FILE \"%s\" OR FILE IS IN USES BY OTHER SOFTWARE";
inline constexpr char kCantCreateFile[] = "CAN'T CREATE FILE \"%s\"";
inline constexpr char kCantWriteFile[] = "CAN'T WRITE FILE \"%s\" (DISK FULL OR WRITE ERROR)";
// One text covers two causes, a source that changed and one that can't be read, so the message
// alone does not tell them apart.
inline constexpr char kFileChanged[] = "FILE \"%s\" WAS CHANGED OR CAN'T BE READ";
inline constexpr char kStreamSizeMismatch[] =
    "INTERNAL ERROR: IMAGE STREAM DOES NOT MATCH THE LAYOUT";
inline constexpr char kFileTableError[] = "INTERNAL ERROR 0005";
inline constexpr char kOperationAborted[] = "OPERATION ABORTED BY USER";

// ---- Status and sense texts ----

// Request status, host adapter status and target status.
// Request status 02h (aborted) reads kOperationAborted above.
inline constexpr char kCheckCondition[] = "CHECK CONDITION";
inline constexpr char kTargetBusy[] = "TARGET BUSY";
// The component also keeps this condition as the flag ReservationConflict, so code that must react
// to it can test the flag instead of comparing texts.
inline constexpr char kTargetReservationConflict[] = "TARGET RESERVATION CONFLICT";
inline constexpr char kTargetQueueFull[] = "TARGET QUEUE FULL";
inline constexpr char kCommandTimeout[] = "COMMAND TIMEOUT";
inline constexpr char kSrbTimeout[] = "SRB TIMEOUT";
inline constexpr char kMessageReject[] = "MESSAGE REJECT";
inline constexpr char kBusReset[] = "BUS RESET";
inline constexpr char kParityError[] = "PARITY ERROR";
inline constexpr char kRequestSenseFailed[] = "REQUEST SENSE FAILED";
inline constexpr char kSelectionTimeout[] = "SELECTION TIMEOUT";
inline constexpr char kDataOverrun[] = "DATA OVERRUN";
inline constexpr char kUnexpectedBusFree[] = "UNEXPECTED BUS FREE";
inline constexpr char kInvalidRequest[] = "INVALID REQUEST";
inline constexpr char kInvalidHostAdapter[] = "INVALID HOST ADAPTER";
inline constexpr char kNoDevice[] = "NO DEVICE";
inline constexpr char kInvalidSrb[] = "INVALID SRB";
inline constexpr char kBufferAlignment[] = "BUFFER ALIGNMENT";
inline constexpr char kAspiIsBusy[] = "ASPI IS BUSY";
inline constexpr char kBufferTooBig[] = "BUFFER TOO BIG";
inline constexpr char kUnknown[] = "UNKNOWN";

// Sense keys 0h to Fh; nullptr where the text stays "CHECK CONDITION". Key 0 is refined by
// the Filemark, EOM and ILI bits.
extern const char* const kSenseKeyTexts[16];
// With sense key 0 the drive names no error class, so these three texts are chosen by the bits
// that accompany the key.
inline constexpr char kFilemark[] = "FILEMARK";
inline constexpr char kEndOfMedia[] = "END OF MEDIA";
inline constexpr char kIllegalLength[] = "ILLEGAL LENGTH";

// Additional sense code and qualifier, sorted by (Asc, Ascq).
struct TAscText {
  // Asc is the major sort key and Ascq orders entries within it: 04h/08h comes before 05h/00h,
  // although its qualifier is larger.
  uint8_t Asc;
  uint8_t Ascq;
  const char* Text;
};
// The bound is part of the declaration, so adding or removing an entry means changing 256 here and
// in the definition. With fewer initializers than that, the rest would be zero-filled: entries
// 00h/00h with a null Text at the end, which breaks the sort order.
extern const TAscText kAscTexts[256];

// ---- Recording, erasing, import, extraction ----

// Session import, extraction and the disc preparation of the layout.
inline constexpr char kImportingSession[] = "IMPORTING SESSION # %d";
inline constexpr char kErrorImportingSession[] = "ERROR IMPORTING SESSION";
inline constexpr char kIsoImageNotFound[] = "ERROR IMPORTING SESSION %d (ISO IMAGE NOT FOUND)";
// The 120 is written into the text, so it must be edited by hand when the limit changes.
inline constexpr char kImportNameTooLong[] =
    "ERROR IMPORTING SESSION, FILE NAME LENGTH EXCEEDS 120 CHARS";
// The %u in this and the following import texts needs an unsigned 32-bit value; it tells where on
// the disc the bad structure was met.
inline constexpr char kDirectoryLoop[] =
    "ERROR IMPORTING SESSION, DIRECTORY AT %u READ BEFORE OR TOO DEEP";
inline constexpr char kRecordOutsideVolume[] =
    "ERROR IMPORTING SESSION, RECORD OUTSIDE THE VOLUME AT %u";
inline constexpr char kBrokenSections[] =
    "ERROR IMPORTING SESSION, FILE SECTIONS AT %u NOT ONE CONTIGUOUS FILE";
inline constexpr char kBadRecord[] = "ERROR IMPORTING SESSION, BAD DIRECTORY RECORD IN SECTOR %u";
inline constexpr char kExtractingFile[] = "EXTRACTING FILE %s TO %s";
inline constexpr char kCantCreateFolder[] = "CAN'T CREATE FOLDER \"%s\"";
// The arguments go in as sector, file name, reason. Swapping the number with a string is undefined
// behavior in printf, not just a wrong text.
inline constexpr char kCantReadSector[] = "CAN'T READ SECTOR %u OF FILE \"%s\": %s";
inline constexpr char kErrorNextWritableAddress[] = "ERROR GETTING NEXT WRITABLE ADDRESS";

// Verifying a recording.
inline constexpr char kVerified[] = "VERIFIED";
inline constexpr char kVerifyDiffers[] = "FILE \"%s\" DIFFERS FROM THE DISC AT SECTOR %u";
// This text and the next are the two directions of the comparison: an entry that was recorded but
// not found, and one that was found but not recorded.
inline constexpr char kVerifyMissing[] = "\"%s\" IS MISSING ON THE DISC";
inline constexpr char kVerifyUnexpected[] = "\"%s\" IS ON THE DISC BUT WAS NOT RECORDED";
// The wording is the same whichever side has the file, so it does not say which one has the
// folder.
inline constexpr char kVerifyOtherKind[] = "\"%s\" IS A FILE ON ONE SIDE AND A FOLDER ON THE OTHER";
// The size found on the disc comes before the expected one: 2048 and 4096 read "HAS 2048 BYTES ON
// THE DISC INSTEAD OF 4096". Both must be long long; int64_t is plain long on some platforms and
// then needs a cast.
inline constexpr char kVerifySize[] = "\"%s\" HAS %lld BYTES ON THE DISC INSTEAD OF %lld";
// Same order as the size text: the sector found on the disc first, the expected one second.
inline constexpr char kVerifyMoved[] = "\"%s\" STARTS AT SECTOR %u ON THE DISC INSTEAD OF %u";
inline constexpr char kVerifyNoSession[] = "THE RECORDED SESSION CAN'T BE READ BACK";

// Erasing and recording to disc.
inline constexpr char kStartingErase[] = "STARTING ERASE PROCESS ON %s AT %s";
inline constexpr char kStartingWrite[] = "STARTING WRITE PROCESS ON %s AT %s";
inline constexpr char kTestDummyWrite[] = "TEST/DUMMY WRITE";
inline constexpr char kNoTestWrite[] = "TEST/DUMMY WRITE NOT POSSIBLE ON %s";
// Reported by ClaimDrive when a second operation tries to start; the text below it is for a single
// command from a thread that does not own the claimed drive.
inline constexpr char kOperationRunning[] = "ANOTHER OPERATION IS RUNNING ON THIS DRIVE";
inline constexpr char kDriveInUse[] = "DRIVE IN USE BY THE RUNNING OPERATION: COMMAND REFUSED";
// RaiseFromWorker reports this in place of running the event, so the handler was not called.
inline constexpr char kNoDispatcher[] = "NO MAIN-THREAD DISPATCHER: EVENT NOT RAISED";
inline constexpr char kWriterBusy[] = "WRITER BUSY/BUFFER FULL";
inline constexpr char kWriterError[] = "WRITER ERROR";

// The old name goes in first, the shortened one second. The 103 is fixed in the text and must be
// kept in step with the code that shortens.
inline constexpr char kNameShortened[] = "NAME SHORTENED TO 103 CHARACTERS \"%s\" -> \"%s\"";
// A drive's device node that exists but may not be opened by this user.
inline constexpr char kDriveNotPermitted[] =
    "DRIVE %s CANNOT BE OPENED: PERMISSION DENIED (THE USER MUST BE IN THE GROUP \"cdrom\")";

}  // namespace zenloConst

// printf-style formatting of a message-table entry ("CAN'T CREATE FILE \"%s\"").
std::string FormatMessage(const char* Format, ...) __attribute__((format(printf, 1, 2)));
