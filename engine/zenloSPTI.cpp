#include "zenloSPTI.h"

#include <fcntl.h>
#include <scsi/sg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/completion_event.h"
#include "os/passthrough_syscalls.h"
#include "zenloSRB.h"

namespace zenloSPTI {
namespace {

constexpr int kTableSize = 27;   // letters A to Z and one spare
constexpr int kFirstLetter = 2;  // drives start at "C"
constexpr unsigned kTimeoutMs = 120000;
constexpr size_t kInquiryCached = 40;
constexpr size_t kInquiryAnswered = 36;
constexpr char kManagerId[] = "ORVENNA SG LAYER";
static_assert(sizeof kManagerId == 17);

// Host adapter statuses a failed transport is reported with.
constexpr uint8_t kHaCommandTimeout = 0x09;
constexpr uint8_t kHaBusReset = 0x0E;
constexpr uint8_t kHaParityError = 0x0F;
constexpr uint8_t kHaSelectionTimeout = 0x11;

// The kernel's host and driver bytes of an SG_IO answer (not in the user-space headers).
constexpr uint16_t kDidNoConnect = 0x01;
constexpr uint16_t kDidTimeOut = 0x03;
constexpr uint16_t kDidBadTarget = 0x04;
constexpr uint16_t kDidParity = 0x06;
constexpr uint16_t kDidReset = 0x08;
constexpr uint16_t kDriverTimeout = 0x06;

struct DriveEntry {
  uint8_t HaId = 0;
  uint8_t Target = 0;
  uint8_t Lun = 0;
  bool Present = false;
  int Fd = -1;
  int ClaimFd = -1;  // the exclusive handle while this program has reserved the drive
  std::array<uint8_t, kInquiryCached> Inquiry{};
};

// One drive found in sysfs; Host is the kernel host number, absent when the address is unknown.
struct FoundDrive {
  std::string Name;
  std::optional<int> Host;
  uint8_t Target = 0;
  uint8_t Lun = 0;
};

class Layer {
 public:
  // The real system calls are made before the layer so that they outlive it: its destructor
  // closes the handles still open at program end.
  Layer() : system_(os::SystemPassThroughSysCalls()) {}
  ~Layer() { Done(); }

  int Init();
  void Done();
  uint32_t SupportInfo();
  uint32_t Send(void* srb);
  char Letter(uint8_t ha, uint8_t target, uint8_t lun);
  std::string Node(uint8_t ha, uint8_t target, uint8_t lun);
  std::vector<std::string> Refused();
  void SetCalls(os::PassThroughSysCalls* calls);

  std::atomic<bool> CloseAfter{true};

 private:
  os::PassThroughSysCalls& Sys() { return calls_ ? *calls_ : system_; }
  int OpenDrive(const std::string& name);
  void CloseDrive(DriveEntry& e);
  void Reservation(DriveEntry& e, SRB_ExecSCSICmd& srb);
  bool PassThrough(int fd, SRB_ExecSCSICmd& srb);
  std::vector<FoundDrive> FindDrives();
  DriveEntry* Find(uint8_t ha, uint8_t target, uint8_t lun);
  void HAInquiry(SRB_HAInquiry& srb);
  void Execute(SRB_ExecSCSICmd& srb);

  std::recursive_mutex mutex_;
  os::PassThroughSysCalls& system_;
  os::PassThroughSysCalls* calls_ = nullptr;
  std::array<DriveEntry, kTableSize> table_{};
  std::array<std::string, kTableSize> names_{};
  std::vector<std::string> refused_;  // nodes this user may not open, from the last Init
  uint8_t adapterCount_ = 0;
  bool enumerated_ = false;
};

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

// "srN" names in the order of N.
std::vector<std::string> DriveNames(std::vector<std::string> names) {
  std::vector<std::pair<unsigned long, std::string>> numbered;
  for (const std::string& n : names) {
    if (n.size() < 3 || n.compare(0, 2, "sr") != 0) continue;
    if (!std::all_of(n.begin() + 2, n.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    numbered.emplace_back(std::stoul(n.substr(2)), n);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> out;
  for (auto& [num, n] : numbered) out.push_back(std::move(n));
  return out;
}

// The H:C:T:L address at the end of the sysfs device link.
std::optional<std::array<unsigned, 4>> ParseAddress(const std::string& link) {
  const std::string last = link.substr(link.rfind('/') + 1);
  std::array<unsigned, 4> hctl{};
  char tail = 0;
  if (std::sscanf(last.c_str(), "%u:%u:%u:%u%c", &hctl[0], &hctl[1], &hctl[2], &hctl[3], &tail) !=
      4)
    return std::nullopt;
  if (hctl[2] > 0xFF || hctl[3] > 0xFF) return std::nullopt;
  return hctl;
}

// The host adapter status for a request the kernel carried; 0 when no status fits.
uint8_t HostAdapterStatus(const sg_io_hdr_t& io) {
  switch (io.host_status) {
    case kDidNoConnect:
    case kDidBadTarget:
      return kHaSelectionTimeout;
    case kDidTimeOut:
      return kHaCommandTimeout;
    case kDidParity:
      return kHaParityError;
    case kDidReset:
      return kHaBusReset;
  }
  // Older kernels report their own time-out in the driver byte; its high bits are hints.
  return (io.driver_status & 0x0F) == kDriverTimeout ? kHaCommandTimeout : 0;
}

// The host adapter status for a drive that could not be opened or asked at all.
uint8_t HostAdapterStatus(int error) {
  return error == ENXIO || error == ENODEV || error == ENOENT ? kHaSelectionTimeout : 0;
}

int Layer::OpenDrive(const std::string& name) {
  const std::string path = "/dev/" + name;
  const int fd = Sys().Open(path, O_RDWR | O_NONBLOCK);
  return fd >= 0 ? fd : Sys().Open(path, O_RDONLY | O_NONBLOCK);
}

void Layer::CloseDrive(DriveEntry& e) {
  if (e.Fd >= 0 && e.Fd != e.ClaimFd) Sys().Close(e.Fd);
  e.Fd = -1;
}

// RESERVE (6) and RELEASE (6) stay here: every program on the machine is one initiator to the
// drive. A reservation is the exclusive open that Linux recording tools use (O_EXCL, which the
// kernel refuses while another program holds one or the disc is mounted) together with the
// write lock that libburn's programs take with fcntl(F_SETLK); either refusal is answered as
// RESERVATION CONFLICT. The handle then serves every command until RELEASE.
void Layer::Reservation(DriveEntry& e, SRB_ExecSCSICmd& srb) {
  constexpr uint8_t kReservationConflict = 0x18;
  srb.SRB_HaStat = 0;
  srb.SRB_TargStat = 0;
  srb.SRB_Status = SS_COMP;
  const bool release = srb.CDBByte[0] == 0x17;
  if (release || e.ClaimFd >= 0) {
    if (release && e.ClaimFd >= 0) {
      CloseDrive(e);
      Sys().Close(e.ClaimFd);
      e.ClaimFd = -1;
    }
    return;
  }
  CloseDrive(e);  // this program's own plain handle is no other program's claim
  const std::string path = "/dev/" + names_[&e - table_.data()];
  const int fd = Sys().Open(path, O_RDWR | O_NONBLOCK | O_EXCL);
  // Held elsewhere: the exclusive open refused as busy, or the lock refused. A drive this user
  // may not open for writing is no one's claim: the command fails plainly.
  bool conflict = fd < 0 && errno == EBUSY;
  int error = errno;
  if (fd >= 0 && Sys().LockForWriting(fd) != 0) {
    error = errno;
    conflict = error == EAGAIN || error == EACCES;
    Sys().Close(fd);
  } else if (fd >= 0) {
    e.ClaimFd = e.Fd = fd;
    return;
  }
  srb.SRB_Status = SS_ERR;
  if (conflict)
    srb.SRB_TargStat = kReservationConflict;
  else
    srb.SRB_HaStat = HostAdapterStatus(error);
}

bool Layer::PassThrough(int fd, SRB_ExecSCSICmd& srb) {
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = srb.SRB_CDBLen;
  io.cmdp = srb.CDBByte;
  io.mx_sb_len = std::min<uint8_t>(srb.SRB_SenseLen, SENSE_LEN);
  io.sbp = srb.SenseArea;
  io.timeout = kTimeoutMs;
  if (srb.SRB_Flags & SRB_DIR_IN) {
    io.dxfer_direction = SG_DXFER_FROM_DEV;
  } else if (srb.SRB_Flags & SRB_DIR_OUT) {
    io.dxfer_direction = SG_DXFER_TO_DEV;
  } else {
    io.dxfer_direction = SG_DXFER_NONE;
  }
  if (io.dxfer_direction != SG_DXFER_NONE) {
    io.dxfer_len = srb.SRB_BufLen;
    io.dxferp = srb.SRB_BufPointer;
  }
  const bool called = fd >= 0 && Sys().Ioctl(fd, SG_IO, &io) == 0;
  srb.SRB_HaStat = called ? HostAdapterStatus(io) : HostAdapterStatus(errno);
  srb.SRB_TargStat = called ? io.status : 0;
  // A transport or driver error with a good SCSI status is still a failure.
  return called && (io.info & SG_INFO_OK_MASK) == SG_INFO_OK;
}

std::vector<FoundDrive> Layer::FindDrives() {
  std::vector<FoundDrive> found;
  for (const std::string& name : DriveNames(Sys().ListFolder("/sys/class/block"))) {
    FoundDrive d{name, std::nullopt, 0, 0};
    if (auto hctl = ParseAddress(Sys().ReadLink("/sys/class/block/" + name + "/device"))) {
      d.Host = static_cast<int>((*hctl)[0]);
      d.Target = static_cast<uint8_t>((*hctl)[2]);
      d.Lun = static_cast<uint8_t>((*hctl)[3]);
    }
    found.push_back(std::move(d));
  }
  return found;
}

int Layer::Init() {
  std::lock_guard lock(mutex_);
  if (enumerated_) return 0;
  Done();
  std::vector<FoundDrive> present;
  refused_.clear();
  for (FoundDrive& d : FindDrives()) {
    if (kFirstLetter + present.size() >= static_cast<size_t>(kTableSize)) break;
    const int fd = OpenDrive(d.Name);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) refused_.push_back("/dev/" + d.Name);
      continue;
    }
    SRB_ExecSCSICmd srb{};
    std::array<uint8_t, 96> answer{};
    srb.SRB_Flags = SRB_DIR_IN;
    srb.SRB_BufLen = answer.size();
    srb.SRB_BufPointer = answer.data();
    srb.SRB_SenseLen = 24;
    srb.SRB_CDBLen = 6;
    srb.CDBByte[0] = 0x12;
    srb.CDBByte[4] = answer.size();
    const bool ok = PassThrough(fd, srb);
    Sys().Close(fd);
    if (!ok) continue;
    DriveEntry& e = table_[kFirstLetter + present.size()];
    std::copy_n(answer.begin(), kInquiryCached, e.Inquiry.begin());
    e.Present = true;
    present.push_back(std::move(d));
  }
  // Kernel host numbers become adapters 0, 1, ... in their order, so one digit names them.
  std::map<int, uint8_t> adapters;
  for (const FoundDrive& d : present)
    if (d.Host) adapters.emplace(*d.Host, 0);
  uint8_t next = 0;
  for (auto& [host, adapter] : adapters) adapter = next++;
  adapterCount_ = std::max<uint8_t>(next, 1);
  uint8_t virtualTarget = 0;
  for (size_t i = 0; i < present.size(); ++i) {
    const FoundDrive& d = present[i];
    DriveEntry& e = table_[kFirstLetter + i];
    names_[kFirstLetter + i] = d.Name;
    if (d.Host) {
      e.HaId = adapters[*d.Host];
      e.Target = d.Target;
      e.Lun = d.Lun;
    } else {
      // Drives without a readable address share one adapter after the real ones.
      e.HaId = adapterCount_;
      e.Target = virtualTarget++;
      e.Lun = 0;
    }
  }
  if (virtualTarget > 0) ++adapterCount_;
  enumerated_ = true;
  return static_cast<int>(present.size());
}

void Layer::Done() {
  std::lock_guard lock(mutex_);
  for (DriveEntry& e : table_) {
    CloseDrive(e);
    if (e.ClaimFd >= 0) Sys().Close(e.ClaimFd);
  }
  table_ = {};
  names_ = {};
  adapterCount_ = 0;
  enumerated_ = false;
}

std::vector<std::string> Layer::Refused() {
  std::lock_guard lock(mutex_);
  return refused_;
}

uint32_t Layer::SupportInfo() {
  std::lock_guard lock(mutex_);
  return adapterCount_ == 0 ? 0xE800u : 0x0100u | adapterCount_;
}

DriveEntry* Layer::Find(uint8_t ha, uint8_t target, uint8_t lun) {
  for (int i = kFirstLetter; i < kTableSize; ++i) {
    DriveEntry& e = table_[i];
    if (e.Present && e.HaId == ha && e.Target == target && e.Lun == lun) return &e;
  }
  return nullptr;
}

void Layer::HAInquiry(SRB_HAInquiry& srb) {
  srb.HA_Count = adapterCount_;
  if (srb.SRB_HaId >= adapterCount_) {
    srb.SRB_Status = SS_INVALID_HA;
    return;
  }
  srb.HA_SCSI_ID = 7;
  std::memcpy(srb.HA_ManagerId, kManagerId, 16);
  std::memset(srb.HA_Identifier, 0, 16);
  std::memcpy(srb.HA_Identifier, "SPTI ", 5);
  srb.HA_Identifier[5] = static_cast<uint8_t>('0' + srb.SRB_HaId % 10);
  std::memset(srb.HA_Unique, 0, 16);
  srb.HA_Unique[0] = 0x07;  // alignment mask 0007h
  srb.HA_Unique[3] = 8;     // targets
  srb.HA_Unique[6] = 0xFF;  // maximum transfer 00FF0000h
  srb.SRB_Status = SS_COMP;
}

void Layer::Execute(SRB_ExecSCSICmd& srb) {
  DriveEntry* e = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
  if (!e) {
    srb.SRB_Status = SS_NO_DEVICE;
    return;
  }
  if (srb.CDBByte[0] == 0x12) {
    if (srb.SRB_HaId >= adapterCount_) {
      srb.SRB_Status = SS_INVALID_HA;
      return;
    }
    if (srb.SRB_BufPointer)
      std::memcpy(srb.SRB_BufPointer, e->Inquiry.data(),
                  std::min<size_t>(kInquiryAnswered, srb.SRB_BufLen));
    srb.SRB_Status = SS_COMP;
    return;
  }
  // The kernel takes the CDB length as given and would read past the block.
  if (srb.SRB_CDBLen == 0 || srb.SRB_CDBLen > sizeof srb.CDBByte) {
    srb.SRB_Status = SS_INVALID_SRB;
    return;
  }
  if (srb.CDBByte[0] == 0x16 || srb.CDBByte[0] == 0x17) return Reservation(*e, srb);
  if (e->ClaimFd >= 0) e->Fd = e->ClaimFd;
  if (e->Fd < 0) e->Fd = OpenDrive(names_[e - table_.data()]);
  srb.SRB_Status = PassThrough(e->Fd, srb) ? SS_COMP : SS_ERR;
  if (CloseAfter) CloseDrive(*e);
}

uint32_t Layer::Send(void* p) {
  if (!p) return SS_ERR;
  std::lock_guard lock(mutex_);
  uint8_t& status = static_cast<uint8_t*>(p)[1];
  switch (static_cast<uint8_t*>(p)[0]) {
    case SC_HA_INQUIRY:
      HAInquiry(*static_cast<SRB_HAInquiry*>(p));
      break;
    case SC_GET_DEV_TYPE: {
      auto& srb = *static_cast<SRB_GDEVBlock*>(p);
      const bool found = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun) != nullptr;
      srb.SRB_Status = found ? SS_COMP : SS_NO_DEVICE;
      srb.SRB_DeviceType = found ? 5 : 0x1F;
      break;
    }
    case SC_EXEC_SCSI_CMD: {
      auto& srb = *static_cast<SRB_ExecSCSICmd*>(p);
      Execute(srb);
      if (srb.SRB_Flags & SRB_EVENT_NOTIFY) os::CompletionEvent::Signal(srb.SRB_PostProc);
      break;
    }
    case SC_GET_DISK_INFO:
      status = SS_PENDING;
      return SS_ERR;
    default:
      status = SS_ERR;
  }
  return status;
}

char Layer::Letter(uint8_t ha, uint8_t target, uint8_t lun) {
  std::lock_guard lock(mutex_);
  const DriveEntry* e = Find(ha, target, lun);
  return e ? static_cast<char>('A' + (e - table_.data())) : '\x7F';
}

std::string Layer::Node(uint8_t ha, uint8_t target, uint8_t lun) {
  std::lock_guard lock(mutex_);
  const DriveEntry* e = Find(ha, target, lun);
  return e ? "/dev/" + names_[e - table_.data()] : std::string();
}

void Layer::SetCalls(os::PassThroughSysCalls* calls) {
  std::lock_guard lock(mutex_);
  Done();
  calls_ = calls;
}

}  // namespace

int SPTIInit() {
  return TheLayer().Init();
}
std::vector<std::string> RefusedNodes() {
  return TheLayer().Refused();
}
void SPTIDone() {
  TheLayer().Done();
}
uint32_t GetASPI32SupportInfo() {
  return TheLayer().SupportInfo();
}
uint32_t SendASPI32Command(void* Srb) {
  return TheLayer().Send(Srb);
}
char DriveLetter(uint8_t HaId, uint8_t Target, uint8_t Lun) {
  return TheLayer().Letter(HaId, Target, Lun);
}
std::string DeviceNode(uint8_t HaId, uint8_t Target, uint8_t Lun) {
  return TheLayer().Node(HaId, Target, Lun);
}
void SetCloseAfterCommand(bool Value) {
  TheLayer().CloseAfter = Value;
}
bool CloseAfterCommand() {
  return TheLayer().CloseAfter;
}
void SetSysCalls(os::PassThroughSysCalls* Calls) {
  TheLayer().SetCalls(Calls);
}

}  // namespace zenloSPTI
