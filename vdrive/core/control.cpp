// The C control API of vdrive_control.h.
#include "vdrive_control.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/copy.h"
#include "core/runtime.h"
#include "core/timing.h"

using namespace vdrive;

namespace {

constexpr int kFailed = -1;
// Below zero like kFailed, so a caller of vdrive_execute can tell both from a command's status
// byte, which is 0 or above.
constexpr int kTooLong = -2;

// A new medium in the tray: every host sees a medium change.
void Load(DriveState& s, Disc disc) {
  s.disc = std::move(disc);
  s.trayOpen = false;
  // An operation still running belonged to the old medium; left set, NotReady would go on
  // reporting it until busyEnd.
  s.busy = Busy::None;
  s.bufferFill = 0;
  // Execute compares this number with the one each host last saw, which is how every host gets the
  // change reported once.
  ++s.generation;
}

// INQUIRY fields hold printable ASCII only; anything else would also break the state file.
bool Printable(const char* text) {
  // Bytes from 0x80 up fail whether char is signed or not: as negative values they are below 0x20,
  // otherwise above 0x7E. An empty text passes.
  for (const char* p = text; *p; ++p)
    if (*p < 0x20 || *p > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" {

int vdrive_set_state_dir(const char* dir) {
  Runtime::Instance().SetStateDir(dir ? dir : "");
  return 0;
}

int vdrive_drive_count(void) {
  return Runtime::Instance().DriveCount();
}

int vdrive_set_time_scale(int drive, double scale) {
  if (!TimeScaleAccepted(scale)) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.timeScale = scale;
    return 0;
  });
}

int vdrive_set_buffer_full_style(int drive, const char* style) {
  BufferFullStyle parsed{};
  if (!style || !BufferFullStyleByName(style, parsed)) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.bufferFull = parsed;
    return 0;
  });
}

int vdrive_set_model(int drive, const char* model) {
  Model parsed{};
  if (!model || !ModelByName(model, parsed)) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.model = parsed;
    return 0;
  });
}

int vdrive_set_quirk(int drive, const char* quirk, unsigned opcode) {
  const std::string q = quirk ? quirk : "";
  // The opcode matters for "refuse" alone. Without its limit the cast to uint8_t below would turn
  // 0x128 into 0x28 and refuse the wrong command.
  if ((q != "refuse" && q != "no-default-caps" && q != "legacy-toc" && q != "clear") ||
      (q == "refuse" && opcode > 0xFF))
    return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    Quirks& k = s.quirks;
    if (q == "refuse" && !k.Refuses(uint8_t(opcode))) k.refused.push_back(uint8_t(opcode));
    if (q == "no-default-caps") k.noDefaultCaps = true;
    if (q == "legacy-toc") k.legacyToc = true;
    if (q == "clear") k = Quirks{};
    return 0;
  });
}

int vdrive_insert_blank(int drive, const char* kind) {
  auto k = KindByName(kind ? kind : "");
  // Pressed kinds take their size and content from an image, which is the work of
  // vdrive_insert_pressed.
  if (!k || *k == Kind::None || Info(*k).pressed) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store& store) {
    // The lock is tested before the image is touched, and Load runs only once the reset has
    // worked, so a refusal leaves the disc's metadata as it was.
    if (s.locked || !store.ResetImage(drive)) return kFailed;
    Load(s, NewDisc(*k));
    return 0;
  });
}

int vdrive_insert_pressed(int drive, const char* image_path) {
  if (!image_path) return kFailed;
  os::UniqueFd src(::open(image_path, O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!src || ::fstat(src.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return kFailed;
  // Rounds up, so a last partial block still gets an address: 10 blocks plus 1 byte count as 11.
  // The limit below keeps the count within 32 bits for the cast.
  uint64_t blocks = (uint64_t(st.st_size) + kBlock - 1) / kBlock;
  if (blocks > 0xFFFFFFF0ull) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store& store) {
    if (s.locked || !store.ResetImage(drive)) return kFailed;
    os::UniqueFd dst = store.OpenImage(drive);
    if (!dst || !CopySparse(src.Get(), dst.Get(), st.st_size)) return kFailed;
    // Size alone picks the kind: an image of exactly kCdRomMaxBlocks is still a CD, one block more
    // makes it a DVD.
    Kind kind = blocks <= kCdRomMaxBlocks ? Kind::CdRom : Kind::DvdRom;
    Load(s, NewDisc(kind, uint32_t(blocks)));
    return 0;
  });
}

int vdrive_eject(int drive) {
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store& store) {
    if (s.locked || !store.ResetImage(drive)) return kFailed;
    // An empty Disc has Kind::None and Load shuts the tray, so NotReady then reports no medium
    // with the tray closed.
    Load(s, Disc{});
    return 0;
  });
}

int vdrive_set_identity(int drive, const char* vendor, const char* product, const char* revision) {
  if (!vendor || !product || !revision) return kFailed;
  if (!Printable(vendor) || !Printable(product) || !Printable(revision)) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    // INQUIRY gives these fields 8, 16 and 4 bytes; longer texts are cut, shorter ones are stored
    // without padding.
    s.vendor = std::string(vendor).substr(0, 8);
    s.product = std::string(product).substr(0, 16);
    s.revision = std::string(revision).substr(0, 4);
    return 0;
  });
}

int vdrive_fault_busy(int drive, int commands) {
  if (commands < 0) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    // Execute takes one off for each command it answers with busy; REQUEST SENSE and INQUIRY pass
    // without counting, and 0 ends the fault.
    s.faults.busyCommands = commands;
    return 0;
  });
}

int vdrive_fault_medium_error(int drive, uint32_t lba) {
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.faults.mediumErrorLba = lba;
    return 0;
  });
}

int vdrive_fault_read_error(int drive, uint32_t lba) {
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.faults.readErrorLba = lba;
    return 0;
  });
}

int vdrive_fault_corrupt_sector(int drive, uint32_t lba) {
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.faults.corruptLba = lba;
    return 0;
  });
}

int vdrive_fault_max_transfer(int drive, uint32_t bytes) {
  if (!MaxTransferAccepted(bytes)) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.faults.maxTransfer = bytes;
    return 0;
  });
}

int vdrive_fault_open_tray(int drive) {
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    // The disc and its generation stay as they are; NotReady looks at this flag first, so the open
    // tray hides the medium until the flag is cleared.
    s.trayOpen = true;
    return 0;
  });
}

int vdrive_fault_not_ready(int drive, double seconds) {
  // NaN would pass both comparisons, so isfinite has to catch it.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongestWait) return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.faults.notReadyUntil = RealNow() + seconds;
    return 0;
  });
}

int vdrive_fault_arm(int drive, unsigned opcode, int count, const char* fault, double value) {
  if (!fault || opcode > 0xFF || count < 1) return kFailed;
  const std::string name = fault;
  Strike strike = Strike::None;
  if (name == "busy") strike = Strike::Busy;
  if (name == "medium-error") strike = Strike::MediumError;
  if (name == "open-tray") strike = Strike::OpenTray;
  if (name == "not-ready") strike = Strike::NotReady;
  if (name == "hold") strike = Strike::Hold;
  // The block of a medium error is the command's own: only commands that name one.
  const bool namesBlock = opcode == 0x28 || opcode == 0x2A || opcode == 0xA8 || opcode == 0xAA;
  if (strike == Strike::None || (strike == Strike::MediumError && !namesBlock)) return kFailed;
  // For "busy" the value is a number of commands, which Arrive casts to int: 2.9 gives 2.
  if (!std::isfinite(value) || value < 0 || value > kLongestWait ||
      (strike == Strike::Busy && value > 1000000))
    return kFailed;
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    // One fault is armed at a time, so a second call replaces the first. A count of 3 lets two
    // commands with this opcode through and strikes the third.
    s.faults.armed = strike;
    s.faults.armedOpcode = uint8_t(opcode);
    s.faults.armedCount = count;
    s.faults.armedValue = value;
    return 0;
  });
}

int vdrive_fault_state(int drive) {
  return Runtime::Instance().Inspect(drive, [](const DriveState& s, int) {
    // Arrive disarms the fault as it starts a hold, so the hold is looked for separately: 2 while
    // it lasts, 1 for a fault still waiting, 0 for neither.
    if (RealNow() < s.faults.holdUntil) return 2;
    return s.faults.armed != Strike::None ? 1 : 0;
  });
}

int vdrive_fault_release(int drive) {
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    // Time 0 is long past, so a held command runs when its caller asks again. An armed fault stays
    // armed.
    s.faults.holdUntil = 0;
    return 0;
  });
}

int vdrive_fault_clear(int drive) {
  return Runtime::Instance().Mutate(drive, [&](DriveState& s, const Store&) {
    s.faults = Faults{};
    return 0;
  });
}

int vdrive_execute(int drive, const uint8_t* cdb, size_t cdb_len, int direction, uint8_t* data,
                   uint32_t data_len, uint8_t* sense, size_t sense_len, uint32_t* transferred) {
  if (direction < kNoData || direction > kDataOut) return kFailed;
  // Without a buffer the length counts as 0, whatever data_len says.
  Request req{cdb, cdb_len, direction, data, data ? data_len : 0};
  Outcome out;
  if (Runtime::Instance().Execute(drive, req, out) < 0) return kFailed;
  // Leaves before the outputs are touched: a refused command has neither sense nor a transfer
  // count.
  if (out.refused) return kTooLong;
  if (transferred) *transferred = out.transferred;
  if (sense && sense_len) {
    // Cleared first, so a command without an error leaves zeros and a buffer longer than the sense
    // data keeps no stale tail.
    std::memset(sense, 0, sense_len);
    if (out.status == kStatusCheck) {
      SenseBytes b = EncodeSense(out.sense);
      std::memcpy(sense, b.data(), std::min(sense_len, b.size()));
    }
  }
  return out.status;
}

}  // extern "C"
