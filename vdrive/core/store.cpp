/*
 * Keeps the state of emulated drives in a folder that several processes share. A command takes the
 * folder lock with Acquire, brings its copy up to date with Refresh, changes it and writes it back
 * with Save or SaveProgress; these three take no lock themselves, so it must be held around the
 * whole sequence. A full save replaces the metadata file by rename, while the small live record is
 * overwritten in place. Claims use lock files of their own and can outlast a single command.
 */
#include "core/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/timing.h"

namespace vdrive {

namespace fs = std::filesystem;

std::string DefaultStateDir() {
  // A variable that is set but empty counts as unset, and without a home folder the path starts at
  // the current directory.
  if (const char* e = std::getenv("ORVENNA_VDRIVE_STATE"); e && *e) return e;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x)
    return std::string(x) + "/orvenna/vdrive";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/state/orvenna/vdrive";
}

os::UniqueFd OpenOutOfReach(const std::string& path, int flags) {
  os::UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!fd) return fd;
  // Above the small numbers a careless caller's stray handle would name, so that its writes
  // miss the drive's files; where the limit leaves no such room the number stays.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 256) return fd;
  // Half the soft limit, at most 1000: a limit of 1024 gives 512, one of 65536 gives 1000. The
  // duplicate gets the lowest free number from there up; if that fails, the first descriptor is
  // returned.
  int floor = int(std::min<rlim_t>(limit.rlim_cur / 2, 1000));
  int high = ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, floor);
  return high >= 0 ? os::UniqueFd(high) : std::move(fd);
}

std::string Store::MetaPath(int drive) const {
  return dir_ + "/drive" + std::to_string(drive) + ".meta";
}

std::string Store::LivePath(int drive) const {
  return dir_ + "/drive" + std::to_string(drive) + ".live";
}

std::string Store::ImagePath(int drive) const {
  return dir_ + "/drive" + std::to_string(drive) + ".img";
}

// Moving a lock leaves -1 behind, so a moved-from object on the way out of Acquire unlocks
// nothing.
Store::Lock::~Lock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

namespace {

bool LockFd(int fd) {
  int rc;
  while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

// A descriptor whose file was removed: the folder went away under this process.
bool Unlinked(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

}  // namespace

Store::Lock Store::Acquire() {
  if (owner_ != ::getpid()) {
    // A forked child is another program: the parent's claims stay the parent's.
    lock_.Reset();
    live_.clear();
    claims_.clear();
    held_.clear();
    owner_ = ::getpid();
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool opened = !lock_;
    if (opened) {
      std::string path = dir_ + "/lock";
      lock_ = OpenOutOfReach(path, O_RDWR | O_CREAT);
      if (!lock_ && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        lock_ = OpenOutOfReach(path, O_RDWR | O_CREAT);
      }
      if (!lock_) return Lock();
    }
    if (!LockFd(lock_.Get())) return Lock();
    // The lock file may have been deleted while this call waited, and a lock on a deleted file
    // excludes nobody who opens the path anew. The cached live descriptors may point into the same
    // lost folder, so they are dropped too and the next round opens the path again.
    if (!Unlinked(lock_.Get())) {
      Lock lock(lock_.Get());
      std::error_code ec;
      // Defaults are made when the lock file was just opened and drive 0 has no metadata. On
      // failure the local lock is released as it leaves scope.
      if (opened && !fs::exists(MetaPath(0), ec) && !CreateDefaults()) return Lock();
      return lock;
    }
    ::flock(lock_.Get(), LOCK_UN);
    lock_.Reset();
    live_.clear();
  }
  return Lock();
}

bool Store::CreateDefaults() {
  for (int i = 0; i < 2; ++i) {
    DriveState s;
    s.disc = NewDisc(i == 0 ? Kind::CdRw : Kind::DvdPlusRw);
    // The image comes first because the metadata file is what makes a drive exist for DriveCount.
    if (!ResetImage(i) || !Save(i, s)) return false;
  }
  return true;
}

// Counts up to the first gap: with metadata for drives 0, 1 and 3 the answer is 2.
int Store::DriveCount() const {
  int n = 0;
  std::error_code ec;
  while (fs::exists(MetaPath(n), ec)) ++n;
  return n;
}

std::optional<DriveState> Store::LoadMeta(int drive, std::vector<std::string>& problems) const {
  std::ifstream in(MetaPath(drive), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  DriveState s;
  if (!Deserialize(text.str(), s, &problems)) {
    // A failed parse may have filled some fields, so the state starts again from its defaults.
    s = DriveState{};
    s.disc = Disc{};
    problems.push_back("not a drive state, the drive starts without a medium");
  }
  return s;
}

int Store::LiveFd(int drive, bool create) {
  os::UniqueFd& fd = live_[drive];
  if (!fd) fd = OpenOutOfReach(LivePath(drive), O_RDWR | (create ? O_CREAT : 0));
  return fd.Get();
}

bool Store::ReadLive(int drive, LiveRecord& out) {
  int fd = LiveFd(drive, false);
  return fd >= 0 && ::pread(fd, &out, sizeof out, 0) == ssize_t(sizeof out);
}

bool Store::WriteLive(int drive, const void* data, size_t size) {
  int fd = LiveFd(drive, true);
  return fd >= 0 && ::pwrite(fd, data, size, 0) == ssize_t(size);
}

bool Store::Refresh(int drive, std::optional<DriveState>& state) {
  LiveRecord live;
  bool haveLive = ReadLive(drive, live);
  // When Apply accepts the record, the copy in memory needs nothing from the metadata file.
  // Otherwise the file is read and the record is tried on the fresh state.
  if (state && haveLive && Apply(live, *state)) return true;
  std::vector<std::string> problems;
  state = LoadMeta(drive, problems);
  if (!state) return false;
  if (haveLive) Apply(live, *state);
  for (std::string& p : Repair(*state, RealNow())) problems.push_back(std::move(p));
  if (problems.empty()) return true;
  // Said once: the repaired state replaces the damaged one.
  std::string text;
  for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
  std::fprintf(stderr, "orvenna-vdrive: drive %d in %s: %s\n", drive, dir_.c_str(), text.c_str());
  return Save(drive, *state);
}

namespace {

uint64_t NewId() {
  uint64_t id = 0;
  // Zero is kept out because Save takes it to mean a state without an id.
  while (id == 0)
    if (::getrandom(&id, sizeof id, 0) != ssize_t(sizeof id)) id = uint64_t(::time(nullptr));
  return id;
}

}  // namespace

bool Store::Save(int drive, DriveState& state) {
  if (state.stamp.id == 0) state.stamp.id = NewId();
  ++state.stamp.serial;
  // Readers take the metadata file alone until the new live record is in place, so a crash
  // between the two steps leaves a consistent state either way.
  LiveRecord before;
  bool hadLive = ReadLive(drive, before);
  const uint32_t replacing = 1;
  // These four bytes overwrite the start of the old record. The copy in before puts it back if the
  // metadata file cannot be replaced.
  if (!WriteLive(drive, &replacing, sizeof replacing)) return false;
  // Write then rename, so that a crash never leaves half a metadata file.
  std::string tmp = MetaPath(drive) + ".tmp";
  bool written;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << Serialize(state);
    written = bool(out.flush());
  }
  std::error_code ec;
  if (written) fs::rename(tmp, MetaPath(drive), ec);
  if (!written || ec) {
    if (hadLive) WriteLive(drive, &before, sizeof before);
    return false;
  }
  LiveRecord now;
  // When Capture gives no record, the mark stays in the live file and the save still counts as
  // done.
  return !Capture(state, now) || WriteLive(drive, &now, sizeof now);
}

bool Store::SaveProgress(int drive, DriveState& state) {
  LiveRecord now;
  if (!Capture(state, now)) return Save(drive, state);
  return WriteLive(drive, &now, sizeof now);
}

int Store::ClaimFd(int drive) {
  os::UniqueFd& fd = claims_[drive];
  if (!fd)
    fd = OpenOutOfReach(dir_ + "/drive" + std::to_string(drive) + ".claim", O_RDWR | O_CREAT);
  return fd.Get();
}

bool Store::TakeClaim(int drive) {
  if (held_[drive]) return true;
  int fd = ClaimFd(drive);
  // Does not wait for the lock. A failed attempt stores false, so a later call tries again.
  held_[drive] = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  return held_[drive];
}

void Store::ReleaseClaim(int drive) {
  if (!held_[drive]) return;
  ::flock(ClaimFd(drive), LOCK_UN);
  held_[drive] = false;
}

bool Store::ClaimedElsewhere(int drive) {
  // Must come first: a shared request on this process's own descriptor would turn its exclusive
  // lock into a shared one, and the unlock below would then drop it.
  if (held_[drive]) return false;
  int fd = ClaimFd(drive);
  if (fd < 0) return false;
  // A shared lock is had whenever nobody holds the exclusive one; it is let go at once.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

os::UniqueFd Store::OpenImage(int drive) const {
  return OpenOutOfReach(ImagePath(drive), O_RDWR | O_CREAT);
}

bool Store::ResetImage(int drive) const {
  os::UniqueFd fd(::open(ImagePath(drive).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return static_cast<bool>(fd);
}

// A read may come back short, so the loop goes on from done. For blocks 2 and 3 of a file that
// ends at byte 5120, 1024 bytes are read and 3072 zeros follow.
bool ReadBlocks(int fd, uint32_t lba, uint32_t count, uint8_t* out) {
  size_t want = size_t(count) * 2048, done = 0;
  off_t at = off_t(lba) * 2048;
  while (done < want) {
    ssize_t n = ::pread(fd, out + done, want - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {  // past the end of the sparse file: never written
      std::fill(out + done, out + want, 0);
      break;
    }
    done += size_t(n);
  }
  return true;
}

bool WriteBlocks(int fd, uint32_t lba, uint32_t count, const uint8_t* in) {
  size_t want = size_t(count) * 2048, done = 0;
  off_t at = off_t(lba) * 2048;
  while (done < want) {
    ssize_t n = ::pwrite(fd, in + done, want - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace vdrive
