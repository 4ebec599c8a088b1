/*
 * Runs one SCSI command against a drive's state. Execute finishes an elapsed operation, then
 * passes the command through a fixed series of checks: transfer limit, known opcode, CDB length,
 * injected faults, unit attention and medium readiness. Only then does it call the handler from
 * the table, with a context that collects the answer. The order decides which error a host sees
 * first, and each way out carries the dirty flag so that changes made before a refusal are still
 * saved.
 */
#include "core/drive.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/commands.h"
#include "core/timing.h"

namespace vdrive {

namespace {

enum Flags : uint8_t {
  kMedium = 1,  // needs a ready medium
  // The command runs despite a medium change and leaves it pending for the host's next command
  // without this flag.
  kNoUnitAttention = 2,
};

struct Entry {
  uint8_t opcode;
  Handler handler;
  uint8_t flags;
};

// An opcode missing here is answered as invalid. Handlers marked kMedium run only after NotReady
// has found nothing to report.
constexpr Entry kCommands[] = {
    {0x00, TestUnitReady, 0},
    {0x01, RezeroUnit, 0},
    {0x03, RequestSense, kNoUnitAttention},
    {0x04, FormatUnit, kMedium},
    {0x12, Inquiry, kNoUnitAttention},
    {0x1B, StartStopUnit, 0},
    {0x1E, PreventAllow, 0},
    {0x23, ReadFormatCapacities, 0},
    {0x25, ReadCapacity, kMedium},
    {0x28, Read10, kMedium},
    {0x2A, Write10, kMedium},
    {0x35, SynchronizeCache, kMedium},
    {0x43, ReadToc, kMedium},
    {0x46, GetConfiguration, kNoUnitAttention},
    {0x4A, GetEventStatusNotification, kNoUnitAttention},
    {0x51, ReadDiscInformation, kMedium},
    {0x52, ReadTrackInformation, kMedium},
    {0x53, ReserveTrack, kMedium},
    {0x54, SendOpcInformation, kMedium},
    {0x55, ModeSelect10, 0},
    {0x5A, ModeSense10, 0},
    {0x5B, CloseTrackSession, kMedium},
    {0x5C, ReadBufferCapacity, 0},
    {0x5D, SendCueSheet, kMedium},
    {0xA1, Blank, kMedium},
    {0xAC, GetPerformance, kMedium},
    {0xAD, ReadDvdStructure, kMedium},
    {0xB6, SetStreaming, 0},
    {0xBB, SetCdSpeed, 0},
    {0xBF, SendDvdStructure, kMedium},
};

// CDB length by the opcode's group.
size_t CdbLength(uint8_t opcode) {
  // The top three bits are the group: 0x28 gives 1 and so 10 bytes, 0xAC gives 5 and so 12. No
  // result exceeds the 16 bytes of Ctx::cdb.
  switch (opcode >> 5) {
    case 0:
      return 6;
    case 1:
    case 2:
      return 10;
    case 4:
      return 16;
    case 5:
      return 12;
    default:
      return 16;
  }
}

// What a drive without write capability does not know.
bool WriteCommand(uint8_t opcode) {
  for (uint8_t w : {0x04, 0x2A, 0x53, 0x54, 0x5B, 0x5C, 0x5D, 0xA1, 0xB6, 0xBF})
    if (w == opcode) return true;
  return false;
}

const Entry* Find(uint8_t opcode) {
  for (const Entry& e : kCommands)
    if (e.opcode == opcode) return &e;
  return nullptr;
}

// Counts the commands an armed fault waits for; at its command the fault is put in place, so
// that it strikes that command first. True when the state changed.
bool Arrive(DriveState& s, const uint8_t* cdb, double now) {
  Faults& f = s.faults;
  if (f.armed == Strike::None || cdb[0] != f.armedOpcode) return false;
  // A count of 1 strikes at once; with 3, two matching commands only lower the count.
  if (--f.armedCount > 0) return true;
  switch (f.armed) {
    case Strike::Busy:
      f.busyCommands = int(f.armedValue);
      break;
    case Strike::MediumError:
      // Bytes 2 to 5 hold the block address, so the error falls on the first block this command
      // names. Execute has checked the CDB length before.
      f.mediumErrorLba = Get32(cdb + 2);
      break;
    case Strike::OpenTray:
      s.trayOpen = true;
      break;
    case Strike::NotReady:
      f.notReadyUntil = now + f.armedValue;
      break;
    case Strike::Hold:
      f.holdUntil = now + kLongestHold;
      break;
    case Strike::None:
      break;
  }
  f.armed = Strike::None;
  return true;
}

}  // namespace

// The order matters: an open tray hides whatever lies in it, and a missing disc hides the injected
// wait and any running operation.
std::optional<Sense> NotReady(const DriveState& s, double now) {
  if (s.trayOpen) return sense::kNoMediumTrayOpen;
  if (!s.disc.Present()) return sense::kNoMediumTrayClosed;
  if (now < s.faults.notReadyUntil) return sense::kBecomingReady;
  if (s.busy != Busy::None && now < s.busyEnd) {
    Sense b = s.busy == Busy::Format ? sense::kFormatInProgress : sense::kOperationInProgress;
    b.progressValid = true;
    b.progress = Progress(s.busyStart, s.busyEnd, now);
    return b;
  }
  return std::nullopt;
}

// Nothing runs in the background; an operation ends when the first call after busyEnd gets here.
bool Settle(DriveState& s, double now) {
  if (s.busy == Busy::None || now < s.busyEnd) return false;
  s.busy = Busy::None;
  return true;
}

Outcome Execute(DriveState& state, int image, HostView& host, const Request& req, double now) {
  Outcome o;
  o.dirty = Settle(state, now);
  // Returns a copy of the outcome, so flags set earlier, such as dirty, go along with the error.
  auto refuse = [&](const Sense& s) {
    o.status = kStatusCheck;
    o.sense = s;
    return o;
  };
  if (!req.cdb || req.cdbLen == 0) return refuse(sense::kInvalidOpcode);
  // The host adapter's limit: the drive never sees the command.
  if (state.faults.maxTransfer && req.direction != kNoData &&
      req.dataLen > state.faults.maxTransfer) {
    o.refused = true;
    return o;
  }
  const Entry* e = Find(req.cdb[0]);
  if (!e || state.quirks.Refuses(e->opcode) ||
      (state.model == Model::Rom && WriteCommand(e->opcode)))
    return refuse(sense::kInvalidOpcode);
  // Comes before Arrive, so a short CDB neither counts towards an armed fault nor is read past its
  // end.
  if (req.cdbLen < CdbLength(req.cdb[0])) return refuse(sense::kInvalidFieldInCdb);
  o.dirty |= Arrive(state, req.cdb, now);
  // Follows Arrive, so the command that triggers a hold is itself the first one held.
  if (now < state.faults.holdUntil) {
    o.held = true;
    return o;
  }

  // A busy drive still answers REQUEST SENSE and INQUIRY.
  if (state.faults.busyCommands > 0 && e->opcode != 0x03 && e->opcode != 0x12) {
    --state.faults.busyCommands;
    o.dirty = true;
    o.status = kStatusBusy;
    return o;
  }
  // A host's first command adopts the current generation, so a disc that was already there is not
  // reported as a change.
  if (host.seenGeneration == 0) host.seenGeneration = state.generation;
  if (host.seenGeneration != state.generation && !(e->flags & kNoUnitAttention)) {
    // Noted before refusing, so the same command succeeds past this check when repeated.
    host.seenGeneration = state.generation;
    return refuse(sense::kMediumChanged);
  }
  if (e->flags & kMedium) {
    if (auto nr = NotReady(state, now)) return refuse(*nr);
  }

  // The values are positional and must follow the order of Ctx's members.
  Ctx ctx{state, image, now, {}, nullptr, 0, nullptr, 0, {}, 0, 0, false, false, host};
  std::memcpy(ctx.cdb.data(), req.cdb, std::min(req.cdbLen, ctx.cdb.size()));
  if (req.direction == kDataOut && req.data) {
    ctx.out = req.data;
    ctx.outLen = req.dataLen;
  } else if (req.direction == kDataIn && req.data) {
    ctx.in = req.data;
    ctx.inLen = req.dataLen;
  }
  Sense s = e->handler(ctx);
  o.dirty |= ctx.dirty;
  o.progress = ctx.progress;
  o.waitUntil = ctx.waitUntil;
  // Progress and waitUntil were copied before this, so they reach the caller with an error as
  // well.
  if (s.key != 0) return refuse(s);
  // Bytes a handler put straight into the host's buffer take precedence; copying the answer as
  // well would overwrite them.
  if (ctx.placed) {
    o.transferred = ctx.placed;
  } else if (req.direction == kDataIn && req.data) {
    o.transferred = uint32_t(std::min<size_t>(ctx.answer.size(), req.dataLen));
    if (o.transferred) std::memcpy(req.data, ctx.answer.data(), o.transferred);
  } else if (req.direction == kDataOut) {
    o.transferred = ctx.outLen;
  }
  return o;
}

}  // namespace vdrive
