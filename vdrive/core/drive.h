// One command against one drive's state: the checks every command goes through, and the
// context the command handlers work in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sense.h"
#include "core/state.h"

namespace vdrive {

enum Direction : int { kNoData = 0, kDataIn = 1, kDataOut = 2 };

struct Request {
  const uint8_t* cdb = nullptr;
  size_t cdbLen = 0;
  int direction = kNoData;
  uint8_t* data = nullptr;
  uint32_t dataLen = 0;
};

enum : uint8_t {
  kStatusGood = 0x00,
  kStatusCheck = 0x02,
  kStatusBusy = 0x08,
  kStatusReservationConflict = 0x18,
};

struct Outcome {
  uint8_t status = kStatusGood;
  Sense sense;
  uint32_t transferred = 0;
  double waitUntil = 0;   // real time the caller sleeps to, without the state lock
  bool dirty = false;     // the state must be saved
  bool progress = false;  // only what a WRITE moves changed (see live.h)
  bool held = false;      // not run: the drive is held; the caller asks again
  bool refused = false;   // not run: longer than the drive's maxTransfer; no status, no sense
};

// What one process remembers of a drive: unit attentions are per initiator. Sense goes back
// with every refusal (autosense), so nothing else waits for REQUEST SENSE.
struct HostView {
  uint64_t seenGeneration = 0;  // 0: not seen yet
};

struct Ctx {
  DriveState& st;
  int image;
  double now;
  std::array<uint8_t, 16> cdb{};
  const uint8_t* out = nullptr;  // data from the host
  uint32_t outLen = 0;
  uint8_t* in = nullptr;        // the host's buffer for data to it
  uint32_t inLen = 0;           // room in it
  std::vector<uint8_t> answer;  // data to the host, cut to the buffer by the caller
  uint32_t placed = 0;          // bytes put straight into the host's buffer instead
  double waitUntil = 0;
  bool dirty = false;
  bool progress = false;
  HostView& host;

  Disc& disc() { return st.disc; }
  // Keeps the first allocLen bytes of a finished answer.
  void Reply(std::vector<uint8_t> bytes, uint32_t allocLen) {
    if (bytes.size() > allocLen) bytes.resize(allocLen);
    answer = std::move(bytes);
  }
};

Outcome Execute(DriveState& state, int image, HostView& host, const Request& req, double now);

// The longest a hold keeps the drive from answering (a test that never lets go).
inline constexpr double kLongestHold = 600;

// Ends a finished long operation; true when the state changed.
bool Settle(DriveState& state, double now);

}  // namespace vdrive
