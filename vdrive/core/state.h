// Everything one drive keeps between commands, and its text form in the state folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/disc.h"

namespace vdrive {

enum class Busy : uint8_t { None, Format, Blank, Close, Flush };

// What a WRITE that does not fit into the buffer gets: most drives hold it until room frees
// up (Stall); some answer 2/04/08 at once (Busy).
enum class BufferFullStyle : uint8_t { Stall, Busy };
const char* BufferFullStyleName(BufferFullStyle style);
// False for a name that is not a style.
bool BufferFullStyleByName(const std::string& name, BufferFullStyle& out);

// A drive that writes (the default) or a reader of every medium that writes nothing, as a
// CD-ROM or DVD-ROM drive.
enum class Model : uint8_t { Writer, Rom };
const char* ModelName(Model model);
// False for a name that is not a model.
bool ModelByName(const std::string& name, Model& out);

// Commands older and virtual drives lack or answer their own way.
struct Quirks {
  std::vector<uint8_t> refused;  // opcodes answered 5/20/00 (invalid command)
  bool noDefaultCaps = false;    // MODE SENSE page 2Ah default values refused with 5/24/00
  bool legacyToc = false;        // READ TOC takes its format from byte 9, as old ATAPI drives
  bool Refuses(uint8_t opcode) const;
};

// What an armed fault does when its command comes.
enum class Strike : uint8_t { None, Busy, MediumError, OpenTray, NotReady, Hold };

struct Faults {
  int busyCommands = 0;
  int64_t mediumErrorLba = -1;  // READ and WRITE fail there
  double notReadyUntil = 0;     // real seconds
  int64_t readErrorLba = -1;    // READ fails there; what is written reaches the disc
  int64_t corruptLba = -1;      // a WRITE that covers it stores the sector changed
  // Bytes one command may move through the host adapter, 0 for no limit: a longer one is
  // refused before it reaches the drive, as SG_IO refuses what the system's queue cannot carry.
  uint32_t maxTransfer = 0;
  // Armed: strikes at the armedCount-th command of armedOpcode, that command first.
  Strike armed = Strike::None;
  uint8_t armedOpcode = 0;
  int armedCount = 0;
  double armedValue = 0;  // commands answered BUSY, or seconds not ready
  double holdUntil = 0;   // real seconds: until then the drive answers no command
};

// A limit of 0 (none) or of 64 KiB and more: every system carries 32 sectors in one command.
inline bool MaxTransferAccepted(uint32_t bytes) {
  return bytes == 0 || bytes >= 64 * 1024;
}

// Which save of a drive's metadata a state comes from: id names the drive's files (a folder
// made again gets a new one), serial moves with every save.
struct Stamp {
  uint64_t id = 0;
  uint64_t serial = 0;
};

using WriteParams = std::array<uint8_t, 52>;  // mode page 05h as last selected
WriteParams DefaultWriteParams();

struct DriveState {
  std::string vendor = "ORVENNA";
  std::string product = "VIRTUAL DVD-RW";
  std::string revision = "1.00";
  double timeScale = 1;
  uint32_t readSpeedRequest = 0xFFFF;  // KB/s as asked; snapped to the medium's table
  uint32_t writeSpeedRequest = 0xFFFF;
  WriteParams writeParams = DefaultWriteParams();
  bool trayOpen = false;
  bool locked = false;
  uint64_t generation = 1;  // changes with every medium change
  Busy busy = Busy::None;
  double busyStart = 0;  // real seconds
  double busyEnd = 0;
  double bufferFill = 0;  // bytes at bufferTime
  double bufferTime = 0;
  BufferFullStyle bufferFull = BufferFullStyle::Stall;
  Model model = Model::Writer;
  Quirks quirks;
  Faults faults;
  Disc disc;
  Stamp stamp;
};

// Page 05h asks for a test write and the medium can simulate one (CD, DVD-R); DVD+ drives
// ignore the bit.
bool TestWriteActive(const DriveState& s);

std::string Serialize(const DriveState& s);
// False when the text is not a drive state. A line that cannot be read leaves its fields as a
// new drive has them and is named in problems.
bool Deserialize(const std::string& text, DriveState& out,
                 std::vector<std::string>* problems = nullptr);
// Puts back in range what a damaged or foreign state holds (a time scale, a wait that would
// never end, a disc structure that does not fit its medium); what it changed, in words.
std::vector<std::string> Repair(DriveState& s, double now);

}  // namespace vdrive
