#include "core/runtime.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "core/timing.h"

namespace vdrive {

namespace {

void SleepUntil(double when) {
  // Bounded before the conversion: a state read from the folder is checked, but never trusted
  // with a time_t.
  double left = std::min(when - RealNow(), kLongestWait);
  if (!(left > 0)) return;
  timespec ts{time_t(left), long(std::fmod(left, 1.0) * 1e9)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

constexpr uint8_t kReserve6 = 0x16, kRelease6 = 0x17;

// What another program may still ask of a drive claimed for a recording or an erase: commands
// that only read. Everything else would change the drive or the medium under the recording.
bool OnlyReads(uint8_t opcode) {
  switch (opcode) {
    case 0x00:  // TEST UNIT READY
    case 0x03:  // REQUEST SENSE
    case 0x12:  // INQUIRY
    case 0x23:  // READ FORMAT CAPACITIES
    case 0x25:  // READ CAPACITY
    case 0x28:  // READ (10)
    case 0x43:  // READ TOC/PMA/ATIP
    case 0x46:  // GET CONFIGURATION
    case 0x4A:  // GET EVENT STATUS NOTIFICATION
    case 0x51:  // READ DISC INFORMATION
    case 0x52:  // READ TRACK INFORMATION
    case 0x5A:  // MODE SENSE (10)
    case 0x5C:  // READ BUFFER CAPACITY
    case 0xA8:  // READ (12)
    case 0xAC:  // GET PERFORMANCE
    case 0xAD:  // READ DVD STRUCTURE
    case 0xBE:  // READ CD
      return true;
    default:
      return false;
  }
}

// RESERVE (6) and RELEASE (6) take and give back this process's claim on the drive; while
// another process holds it, every command that does more than read is refused with RESERVATION
// CONFLICT. True when the command was answered here.
bool ClaimCommand(Store& store, int drive, const Request& req, Outcome& out) {
  uint8_t opcode = req.cdb && req.cdbLen ? req.cdb[0] : 0;
  bool conflict = false;
  if (opcode == kReserve6) {
    conflict = !store.TakeClaim(drive);
  } else if (opcode == kRelease6) {
    store.ReleaseClaim(drive);
  } else if (!OnlyReads(opcode) && store.ClaimedElsewhere(drive)) {
    conflict = true;
  } else {
    return false;
  }
  out = Outcome{};
  if (conflict) out.status = kStatusReservationConflict;
  return true;
}

}  // namespace

Runtime& Runtime::Instance() {
  static Runtime runtime;
  return runtime;
}

void Runtime::SetStateDir(std::string dir) {
  std::lock_guard lock(mutex_);
  dir_ = std::move(dir);
}

Store& Runtime::CurrentStore() {
  std::string dir = dir_.empty() ? DefaultStateDir() : dir_;
  if (!store_ || store_->Dir() != dir) {
    // Another folder: let go of what the last one kept open.
    for (auto& [key, c] : drives_) {
      c.state.reset();
      c.image.Reset();
    }
    store_.emplace(std::move(dir));
  }
  return *store_;
}

int Runtime::DriveCount() {
  std::lock_guard lock(mutex_);
  Store& store = CurrentStore();
  Store::Lock held = store.Acquire();
  return held.Held() ? store.DriveCount() : -1;
}

Runtime::Cached* Runtime::Fresh(Store& store, int drive) {
  if (drive < 0) return nullptr;
  Cached& c = drives_[{store.Dir(), drive}];
  if (!store.Refresh(drive, c.state)) {
    c.image.Reset();
    return nullptr;
  }
  // The image stays open while the drive's files are the same ones.
  uint64_t id = c.state->stamp.id;
  if (!c.image || id == 0 || c.imageOf != id) {
    c.image = store.OpenImage(drive);
    c.imageOf = id;
  }
  return c.image ? &c : nullptr;
}

int Runtime::Execute(int drive, const Request& req, Outcome& out) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      Store& store = CurrentStore();
      Store::Lock held = store.Acquire();
      Cached* c = held.Held() ? Fresh(store, drive) : nullptr;
      if (!c) return -1;
      if (ClaimCommand(store, drive, req, out)) return 0;
      DriveState& state = *c->state;
      out = vdrive::Execute(state, c->image.Get(), c->view, req, RealNow());
      bool saved = out.dirty      ? store.Save(drive, state)
                   : out.progress ? store.SaveProgress(drive, state)
                                  : true;
      if (!saved) {
        c->state.reset();  // the folder has the truth; read it again next time
        return -1;
      }
    }
    if (!out.held) break;
    // A held drive answers once any process lets it go: asked again without the folder held.
    SleepUntil(RealNow() + 0.002);
  }
  // A command without Immed returns when the drive is done, without holding the folder.
  SleepUntil(out.waitUntil);
  return 0;
}

int Runtime::Mutate(int drive, const std::function<int(DriveState&, const Store&)>& fn) {
  std::lock_guard lock(mutex_);
  Store& store = CurrentStore();
  Store::Lock held = store.Acquire();
  Cached* c = held.Held() ? Fresh(store, drive) : nullptr;
  if (!c) return -1;
  DriveState state = *c->state;
  int rc = fn(state, store);
  if (rc < 0) return rc;
  if (!store.Save(drive, state)) {
    c->state.reset();
    return -1;
  }
  c->state = std::move(state);
  return 0;
}

int Runtime::Inspect(int drive, const std::function<int(const DriveState&, int image)>& fn) {
  std::lock_guard lock(mutex_);
  Store& store = CurrentStore();
  Store::Lock held = store.Acquire();
  Cached* c = held.Held() ? Fresh(store, drive) : nullptr;
  if (!c) return -1;
  return fn(*c->state, c->image.Get());
}

}  // namespace vdrive
