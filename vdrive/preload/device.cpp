/*
 * Answers system calls on an emulated drive by turning them into SCSI commands for the runtime. A
 * path or descriptor is first mapped to a drive number; OpenDrive hands out a memory file as a
 * placeholder and marks it in a process-wide table, which callers keep in step through Adopt and
 * Forget. SG_IO carries the caller's own command, while reads, writes, size queries and simple
 * ioctls build theirs here. Results come back as a return value with errno, and for SG_IO also as
 * status and sense in the caller's header.
 */
#include "preload/device.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <scsi/scsi.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/runtime.h"

namespace preload {

namespace {

constexpr int kMaxFds = 4096;
constexpr unsigned short kDriverSense = 0x08;  // the driver status of an answer with sense
std::atomic<int16_t> gFds[kMaxFds];            // drive + 1 for an emulated descriptor, 0 otherwise

struct Node {
  int drive = -1;
  std::string path;
};

const Node& Configured() {
  static const Node node = [] {
    Node n;
    const char* v = std::getenv(kDeviceVariable);
    if (!v) return n;
    char* end = nullptr;
    long drive = std::strtol(v, &end, 10);
    // "1:/dev/sr0" gives drive 1 at /dev/sr0. A missing number, a missing colon or a relative path
    // leaves drive at -1, which DriveOfPath does not match.
    if (end == v || *end != ':' || drive < 0 || drive > 255 || end[1] != '/') return n;
    n.drive = int(drive);
    n.path = end + 1;
    return n;
  }();
  return node;
}

// "/dev/fd/K" or "/proc/self/fd/K": the descriptor K, else -1.
int FdOfPath(const char* path) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    size_t n = std::strlen(prefix);
    if (std::strncmp(path, prefix, n) != 0) continue;
    char* end = nullptr;
    long fd = std::strtol(path + n, &end, 10);
    // The number must fill the rest of the path: /dev/fd/7 gives 7, while /dev/fd/7x and /dev/fd/
    // give -1.
    if (end != path + n && *end == 0 && fd >= 0 && fd < kMaxFds) return int(fd);
  }
  return -1;
}

struct Answer {
  uint8_t status = 0;
  vdrive::SenseBytes sense{};
  uint32_t transferred = 0;
  bool refused = false;  // longer than the drive's max-transfer
};

// One CDB on the drive; false when the drive is gone.
bool Run(int drive, const uint8_t* cdb, size_t cdbLen, int direction, void* data, uint32_t dataLen,
         Answer& a) {
  vdrive::Request req{cdb, cdbLen, direction, static_cast<uint8_t*>(data), dataLen};
  vdrive::Outcome out;
  // False means the runtime could not run the command at all. A command that the drive rejects
  // returns true, with its status in a.
  if (vdrive::Runtime::Instance().Execute(drive, req, out) < 0) return false;
  a.refused = out.refused;
  a.status = out.status;
  a.transferred = out.transferred;
  if (out.status == vdrive::kStatusCheck) a.sense = vdrive::EncodeSense(out.sense);
  return true;
}

// A command without data whose sense the caller looks at; the medium-change attention that a
// first command may meet is taken and the command sent again.
bool Simple(int drive, std::initializer_list<uint8_t> bytes, Answer& a) {
  uint8_t cdb[12] = {};
  std::copy(bytes.begin(), bytes.end(), cdb);
  // Opcodes below 20h go out as six bytes and the others as ten: 1Bh is sent with 6, 35h with 10.
  size_t len = cdb[0] < 0x20 ? 6 : 10;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Run(drive, cdb, len, vdrive::kNoData, nullptr, 0, a)) return false;
    // The low four bits of sense byte 2 are the sense key, and 6 is unit attention. A second
    // attention in a row goes to the caller.
    if (!(a.status == vdrive::kStatusCheck && (a.sense[2] & 0x0F) == 6)) break;
  }
  return true;
}

// ORVENNA_VDRIVE_TRACE set: each command and its outcome on standard error.
void Trace(const uint8_t* cdb, size_t len, const Answer& a) {
  // SgIo is the one caller, so the commands built here for block reads, writes and other ioctls do
  // not show up.
  static const bool on = std::getenv("ORVENNA_VDRIVE_TRACE") != nullptr;
  if (!on) return;
  char line[160];
  int n = 0;
  for (size_t i = 0; i < len && n < 100; ++i)
    n += std::snprintf(line + n, sizeof line - n, "%02x ", cdb[i]);
  if (a.status == vdrive::kStatusCheck)
    std::snprintf(line + n, sizeof line - n, "-> %x/%02x/%02x", a.sense[2] & 0x0F, a.sense[12],
                  a.sense[13]);
  else
    std::snprintf(line + n, sizeof line - n, "-> %s, %u bytes", a.status ? "busy" : "good",
                  a.transferred);
  std::fprintf(stderr, "vdrive: %s\n", line);
}

double Millis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int SgIo(int drive, sg_io_hdr_t* h) {
  // The comma form sets errno and returns -1 in one statement; the functions below use it too.
  if (!h) return errno = EFAULT, -1;
  if (h->interface_id != 'S') return errno = ENOSYS, -1;
  if (!h->cmdp || h->cmd_len == 0 || h->cmd_len > 16) return errno = EINVAL, -1;
  int direction = vdrive::kNoData;
  if (h->dxfer_len && h->dxferp) {
    if (h->dxfer_direction == SG_DXFER_TO_DEV) direction = vdrive::kDataOut;
    if (h->dxfer_direction == SG_DXFER_FROM_DEV || h->dxfer_direction == SG_DXFER_TO_FROM_DEV)
      direction = vdrive::kDataIn;
  }
  // Scattered buffers go through one contiguous copy.
  std::vector<uint8_t> gathered;
  void* data = h->dxferp;
  auto* iov = static_cast<sg_iovec_t*>(h->dxferp);
  if (h->iovec_count && direction != vdrive::kNoData) {
    // Pieces are laid end to end: lengths 1000 and 3096 land at offsets 0 and 1000. For a read
    // this loop copies nothing, and the pieces are filled after the command.
    gathered.resize(h->dxfer_len);
    size_t at = 0;
    for (unsigned i = 0; i < h->iovec_count && at < gathered.size(); ++i) {
      size_t n = std::min(iov[i].iov_len, gathered.size() - at);
      if (direction == vdrive::kDataOut) std::memcpy(&gathered[at], iov[i].iov_base, n);
      at += n;
    }
    data = gathered.data();
  }
  double start = Millis();
  Answer a;
  if (!Run(drive, h->cmdp, h->cmd_len, direction, direction ? data : nullptr,
           direction ? h->dxfer_len : 0, a))
    return errno = ENODEV, -1;
  // What the kernel answers for a transfer its queue cannot carry.
  if (a.refused) return errno = EINVAL, -1;
  Trace(h->cmdp, h->cmd_len, a);
  if (h->iovec_count && direction == vdrive::kDataIn) {
    size_t at = 0;
    for (unsigned i = 0; i < h->iovec_count && at < a.transferred; ++i) {
      size_t n = std::min<size_t>(iov[i].iov_len, a.transferred - at);
      std::memcpy(iov[i].iov_base, &gathered[at], n);
      at += n;
    }
  }
  // From here the call succeeds even if the command failed, and the caller learns of that from the
  // header. A check condition, 02h, shows as 01h in masked_status, and 36 bytes delivered out of
  // 4096 leave a resid of 4060.
  h->status = a.status;
  h->masked_status = uint8_t(a.status >> 1);
  h->msg_status = 0;
  h->host_status = 0;
  h->driver_status = 0;
  h->sb_len_wr = 0;
  h->resid = direction ? int(h->dxfer_len - a.transferred) : 0;
  h->duration = unsigned(Millis() - start);
  h->info = a.status ? SG_INFO_CHECK : 0;
  if (a.status == vdrive::kStatusCheck) {
    h->driver_status = kDriverSense;
    if (h->sbp && h->mx_sb_len) {
      size_t n = std::min<size_t>(h->mx_sb_len, a.sense.size());
      std::memcpy(h->sbp, a.sense.data(), n);
      h->sb_len_wr = uint8_t(n);
    }
  }
  return 0;
}

int DriveStatus(int drive) {
  Answer a;
  if (!Simple(drive, {0x00}, a)) return errno = ENODEV, -1;
  if (a.status == 0) return CDS_DISC_OK;
  // Additional sense 3Ah is a missing medium, with qualifier 02h for an open tray, and 04h is a
  // drive that is not ready. Other errors still count as a disc being there.
  if (a.sense[12] == 0x3A) return a.sense[13] == 0x02 ? CDS_TRAY_OPEN : CDS_NO_DISC;
  if (a.sense[12] == 0x04) return CDS_DRIVE_NOT_READY;
  return CDS_DISC_OK;
}

// A command for an ioctl that only succeeds or fails.
int Command(int drive, std::initializer_list<uint8_t> bytes) {
  Answer a;
  if (!Simple(drive, bytes, a)) return errno = ENODEV, -1;
  if (a.status == 0) return 0;
  return errno = (a.sense[2] & 0x0F) == 2 ? ENOMEDIUM : EIO, -1;
}

// CDROMMULTISESSION from the TOC's session information.
int MultiSession(int drive, cdrom_multisession* ms) {
  if (!ms) return errno = EFAULT, -1;
  // READ TOC, format 1, limited to 12 bytes: byte 3 of the answer is the last session's number and
  // bytes 8 to 11 are the start of its first track.
  uint8_t cdb[10] = {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0};
  uint8_t toc[12] = {};
  Answer a;
  if (!Run(drive, cdb, sizeof cdb, vdrive::kDataIn, toc, sizeof toc, a)) return errno = ENODEV, -1;
  // A failed command is answered like a single-session disc: address 0, flag clear and return
  // value 0.
  int32_t lba = a.status == 0 ? int32_t(vdrive::Get32(&toc[8])) : 0;
  ms->xa_flag = a.status == 0 && toc[3] > 1;
  if (ms->addr_format == CDROM_MSF) {
    uint32_t msf = vdrive::LbaToMsf(lba);
    ms->addr.msf = {uint8_t(msf >> 16), uint8_t(msf >> 8), uint8_t(msf)};
  } else {
    ms->addr_format = CDROM_LBA;
    ms->addr.lba = lba;
  }
  return 0;
}

// T decides how many bytes land in the caller's variable, so callers cast to the type the ioctl
// defines. The memcpy also works when arg is not aligned for T.
template <typename T>
int Give(void* arg, T value) {
  if (!arg) return errno = EFAULT, -1;
  std::memcpy(arg, &value, sizeof value);
  return 0;
}

}  // namespace

int DriveOfFd(int fd) {
  if (fd < 0 || fd >= kMaxFds) return -1;
  return gFds[fd].load(std::memory_order_relaxed) - 1;
}

int DriveOfPath(const char* path) {
  if (!path) return -1;
  const Node& n = Configured();
  // Compared as text: a symbolic link or another spelling of the node does not match.
  if (n.drive >= 0 && n.path == path) return n.drive;
  int fd = FdOfPath(path);
  return fd >= 0 ? DriveOfFd(fd) : -1;
}

int OpenDrive(int drive, int flags) {
  int count = vdrive::Runtime::Instance().DriveCount();
  if (count < 0) return errno = EIO, -1;
  if (drive >= count) return errno = ENXIO, -1;
  std::string name = "orvenna-vdrive-" + std::to_string(drive);
  int fd = memfd_create(name.c_str(), (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  // A number beyond the table cannot be marked, so the descriptor would act as a plain memory
  // file.
  if (fd >= kMaxFds) {
    ::close(fd);
    return errno = EMFILE, -1;
  }
  Adopt(fd, drive);
  return fd;
}

void Adopt(int fd, int drive) {
  if (fd >= 0 && fd < kMaxFds) gFds[fd].store(int16_t(drive + 1), std::memory_order_relaxed);
}

// Needed when a descriptor closes, since the kernel reuses its number and a later ordinary file
// would pass for the drive.
void Forget(int fd) {
  if (fd >= 0 && fd < kMaxFds) gFds[fd].store(0, std::memory_order_relaxed);
}

// Major 11 belongs to SCSI CD-ROM devices on Linux. The size stays 0, as stat reports it for block
// devices; DeviceBytes gives the real one.
void FillStat(int drive, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_dev = makedev(0, 5);
  st->st_ino = 0x0D0E0000u + unsigned(drive);
  st->st_mode = S_IFBLK | 0660;
  st->st_nlink = 1;
  st->st_uid = getuid();
  st->st_gid = getgid();
  st->st_rdev = makedev(11, unsigned(drive));
  st->st_blksize = vdrive::kBlock;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  st->st_atim = st->st_mtim = st->st_ctim = now;
}

off_t DeviceBytes(int drive) {
  uint8_t cdb[10] = {0x25};
  uint8_t cap[8] = {};
  Answer a;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Run(drive, cdb, sizeof cdb, vdrive::kDataIn, cap, sizeof cap, a)) return -1;
    if (!(a.status && (a.sense[2] & 0x0F) == 6)) break;
  }
  // A capacity the drive does not report becomes size 0, kept apart from -1 for a drive that is
  // gone. READ CAPACITY returns the last block's address, so an answer of 9 means 10 blocks.
  if (a.status) return 0;
  return (off_t(vdrive::Get32(cap)) + 1) * vdrive::kBlock;
}

ssize_t ReadAt(int drive, void* buf, size_t count, off_t offset) {
  if (offset < 0) return errno = EINVAL, -1;
  off_t size = DeviceBytes(drive);
  if (size < 0) return errno = ENODEV, -1;
  if (offset >= size || count == 0) return 0;
  count = size_t(std::min<off_t>(off_t(count), size - offset));
  constexpr uint32_t kChunk = 32;
  std::vector<uint8_t> bounce(kChunk * vdrive::kBlock);
  auto* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < count) {
    off_t at = offset + off_t(done);
    uint32_t lba = uint32_t(at / vdrive::kBlock), skip = uint32_t(at % vdrive::kBlock);
    // Rounded up to cover both ends: offset 3000 with count 2000 starts in block 1, skips 952
    // bytes and needs 2 blocks.
    uint32_t blocks = uint32_t(
        std::min<size_t>(kChunk, (skip + (count - done) + vdrive::kBlock - 1) / vdrive::kBlock));
    uint8_t cdb[10] = {0x28, 0};
    vdrive::Put32(&cdb[2], lba);
    vdrive::Put16(&cdb[7], blocks);
    Answer a;
    if (!Run(drive, cdb, sizeof cdb, vdrive::kDataIn, bounce.data(), blocks * vdrive::kBlock, a) ||
        a.status != 0) {
      // Bytes already copied are returned as a short read; a lasting error then shows up on the
      // next call.
      if (done) break;
      return errno = EIO, -1;
    }
    size_t n = std::min<size_t>(blocks * vdrive::kBlock - skip, count - done);
    std::memcpy(out + done, bounce.data() + skip, n);
    done += n;
  }
  return ssize_t(done);
}

ssize_t WriteAt(int drive, const void* buf, size_t count, off_t offset) {
  if (offset < 0 || offset % vdrive::kBlock || count % vdrive::kBlock) return errno = EINVAL, -1;
  constexpr uint32_t kChunk = 32;
  const auto* in = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < count) {
    uint32_t lba = uint32_t((offset + off_t(done)) / vdrive::kBlock);
    uint32_t blocks = uint32_t(std::min<size_t>(kChunk, (count - done) / vdrive::kBlock));
    uint8_t cdb[10] = {0x2A, 0};
    vdrive::Put32(&cdb[2], lba);
    vdrive::Put16(&cdb[7], blocks);
    Answer a;
    if (!Run(drive, cdb, sizeof cdb, vdrive::kDataOut, const_cast<uint8_t*>(in + done),
             blocks * vdrive::kBlock, a))
      return errno = ENODEV, -1;
    if (a.status != 0) {
      if (done) break;
      // Sense key 7 is data protect. Additional sense 21h is an address out of range, reported as
      // a full device.
      return errno = (a.sense[2] & 0x0F) == 7 ? EROFS : a.sense[12] == 0x21 ? ENOSPC : EIO, -1;
    }
    done += blocks * vdrive::kBlock;
  }
  return ssize_t(done);
}

int Flush(int drive) {
  return Command(drive, {0x35});
}

int Ioctl(int fd, int drive, unsigned long request, void* arg) {
  switch (request) {
    case SG_IO:
      return SgIo(drive, static_cast<sg_io_hdr_t*>(arg));
    case SG_GET_VERSION_NUM:
      return Give(arg, int(30527));
    case SG_GET_TIMEOUT:
      return 60 * 100;  // the kernel answers in its ticks, as the return value
    case SG_SET_TIMEOUT:
    case SG_SET_RESERVED_SIZE:
    case CDROM_SET_OPTIONS:
    case CDROM_CLEAR_OPTIONS:
    case CDROM_SELECT_SPEED:
    case BLKFLSBUF:
      return 0;
    case SG_GET_RESERVED_SIZE:
      return Give(arg, int(64 * 1024));
    case SG_EMULATED_HOST:
      return Give(arg, int(0));
    case SCSI_IOCTL_GET_IDLUN:
      // Target, LUN, channel and host in one word; host 0 as the only adapter.
      return Give(arg, std::array<int, 2>{drive & 0xFF, 0});
    case SCSI_IOCTL_GET_BUS_NUMBER:
      return Give(arg, int(0));
    case SG_GET_SCSI_ID: {
      struct sg_scsi_id id {};
      id.scsi_id = drive;
      id.scsi_type = 5;
      id.h_cmd_per_lun = 1;
      id.d_queue_depth = 1;
      return Give(arg, id);
    }
    case CDROM_DRIVE_STATUS:
      return DriveStatus(drive);
    case CDROM_DISC_STATUS: {
      int status = DriveStatus(drive);
      // A loaded medium passes for a data disc; an open tray or a drive that is not ready reads as
      // no disc. A failure keeps the errno set by DriveStatus.
      return status == CDS_DISC_OK ? CDS_DATA_1 : status < 0 ? -1 : CDS_NO_DISC;
    }
    case CDROM_MEDIA_CHANGED:
      return 0;
    case CDROM_GET_CAPABILITY:
      return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
             CDC_MEDIA_CHANGED | CDC_DRIVE_STATUS | CDC_GENERIC_PACKET | CDC_CD_R | CDC_CD_RW |
             CDC_DVD | CDC_DVD_R | CDC_DVD_RAM;
    case CDROMEJECT:
      return Command(drive, {0x1B, 0, 0, 0, 0x02});
    case CDROMCLOSETRAY:
      return Command(drive, {0x1B, 0, 0, 0, 0x03});
    case CDROM_LOCKDOOR:
      // The ioctl passes the flag itself in place of a pointer.
      return Command(drive, {0x1E, 0, 0, 0, uint8_t(reinterpret_cast<uintptr_t>(arg) ? 1 : 0)});
    case CDROMMULTISESSION:
      return MultiSession(drive, static_cast<cdrom_multisession*>(arg));
    case BLKSSZGET:
    case BLKBSZGET:
      return Give(arg, int(vdrive::kBlock));
    case BLKROGET:
      return Give(arg, int(0));
    // 128 sectors of 512 bytes make 64 KiB, the same as the reserved size above and as the
    // 32-block chunks of ReadAt and WriteAt.
    case BLKSECTGET:
      return Give(arg, static_cast<unsigned short>(128));
    case BLKGETSIZE64: {
      off_t bytes = DeviceBytes(drive);
      return bytes < 0 ? (errno = ENODEV, -1) : Give(arg, uint64_t(bytes));
    }
    case BLKGETSIZE: {
      off_t bytes = DeviceBytes(drive);
      // Counted in 512-byte units whatever the block size: 20480 bytes give 40.
      return bytes < 0 ? (errno = ENODEV, -1) : Give(arg, static_cast<unsigned long>(bytes / 512));
    }
    default:
      (void)fd;
      return errno = ENOTTY, -1;
  }
}

}  // namespace preload
