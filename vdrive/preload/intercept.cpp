// The C library calls a recording tool makes on a device node, taken over for the emulated
// drive's node and its descriptors; every other path and descriptor goes to the C library.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "preload/device.h"

using preload::DriveOfFd;
using preload::DriveOfPath;

namespace {

// Finds the next definition of name in the dynamic linker's search order after this library, so a
// wrapper can call the C library's function. The result is null when neither lookup finds the
// symbol.
template <typename F>
F Next(const char* name) {
  // RTLD_NEXT matters: an ordinary lookup by name could return the wrapper exported here, which
  // would then call itself without end.
  void* f = dlsym(RTLD_NEXT, name);
  // The stat entry points of older programs are only there in their first version.
  if (!f) f = dlvsym(RTLD_NEXT, name, "GLIBC_2.2.5");
  return reinterpret_cast<F>(f);
}

// The next definition of name, looked up once.
#define NEXT(type, name) static const auto next = Next<type>(name)
// Takes the variable's name as an argument so that one function can hold two such pointers; Write
// needs the next lseek beside the next write.
#define NEXT_AS(var, type, name) static const auto var = Next<type>(name)

// Tells whether an open call carries a mode argument. O_TMPFILE includes the O_DIRECTORY bit, so
// the whole mask is compared: a plain bit test would also match an O_DIRECTORY open, which passes
// no mode.
bool WantsMode(int flags) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

// Reads the variadic mode only when the flags say the caller passed one, since fetching an absent
// argument is undefined. The type named in va_arg is int, of the same width as mode_t on Linux;
// without a mode the result is 0.
mode_t ModeArg(int flags, va_list ap) {
  return WantsMode(flags) ? mode_t(va_arg(ap, int)) : 0;
}

// Shared end of the open wrappers. Drive numbers start at 0, so the test is >= 0 and not a truth
// test. The mode plays no part in opening a drive; for other paths it is passed on even when 0, as
// open ignores it unless the flags ask for a new file.
int OpenPath(const char* path, int flags, mode_t mode, int (*next)(const char*, int, ...)) {
  int drive = DriveOfPath(path);
  if (drive >= 0) return preload::OpenDrive(drive, flags);
  return next(path, flags, mode);
}

// Like OpenPath for the calls that take a directory descriptor. Only an absolute path can name the
// drive's node here; a relative one goes on with its dirfd, without being resolved first.
int OpenAt(int dirfd, const char* path, int flags, mode_t mode,
           int (*next)(int, const char*, int, ...)) {
  // The null test comes before path[0] is read, so a null path reaches the next openat and gets
  // its usual error. Leaving dirfd out of the drive branch loses nothing, because openat ignores
  // it for absolute paths.
  int drive = path && path[0] == '/' ? DriveOfPath(path) : -1;
  if (drive >= 0) return preload::OpenDrive(drive, flags);
  return next(dirfd, path, flags, mode);
}

// Has three results: 1 when path is not a drive's node and the caller must go on to the next
// definition, 0 when st was filled, and -1 with errno set. Callers therefore take rc <= 0 as the
// final answer.
int StatPath(const char* path, struct stat* st) {
  int drive = DriveOfPath(path);
  if (drive < 0) return 1;
  if (!st) return errno = EFAULT, -1;
  preload::FillStat(drive, st);
  return 0;
}

// Gives the same three results as StatPath, with the drive found from the descriptor.
int StatFd(int fd, struct stat* st) {
  int drive = DriveOfFd(fd);
  if (drive < 0) return 1;
  if (!st) return errno = EFAULT, -1;
  preload::FillStat(drive, st);
  return 0;
}

// The drive a (dirfd, path, flags) triple of the *at calls names, -1 for others.
int DriveAt(int dirfd, const char* path, int flags) {
  // For an absolute path the *at calls ignore dirfd, so the path alone decides.
  if (path && path[0] == '/') return DriveOfPath(path);
  // An empty path with AT_EMPTY_PATH means dirfd itself, which is how a descriptor is examined
  // through fstatat or statx. Without the flag an empty path is an error, and -1 leaves that to
  // the C library.
  if ((flags & AT_EMPTY_PATH) && path && path[0] == 0) return DriveOfFd(dirfd);
  return -1;
}

// Serves both read and pread on a drive. With move set, the position is the descriptor's own file
// offset and at is ignored; otherwise the position is at and the offset stays where it was.
// Keeping the position in the kernel's offset means that duplicated descriptors share it, as they
// do for ordinary files.
ssize_t ReadFd(int fd, int drive, void* buf, size_t count, off_t at, bool move) {
  NEXT(off_t(*)(int, off_t, int), "lseek");
  off_t pos = move ? next(fd, 0, SEEK_CUR) : at;
  if (pos < 0) return -1;
  ssize_t n = preload::ReadAt(drive, buf, count, pos);
  // Moves on by what was really read: from 2048, a read that yields 4096 bytes leaves the offset
  // at 6144. After an error or an empty read it does not move.
  if (move && n > 0) next(fd, pos + n, SEEK_SET);
  return n;
}

// Lets the kernel's offset do the work for whence values other than SEEK_END. The end has to come
// from the drive's size, since the kernel knows only the file behind the descriptor. With 8192
// bytes on the device, an offset of -2048 from the end becomes SEEK_SET to 6144.
off_t SeekFd(int fd, int drive, off_t offset, int whence) {
  NEXT(off_t(*)(int, off_t, int), "lseek");
  if (whence != SEEK_END) return next(fd, offset, whence);
  off_t size = preload::DeviceBytes(drive);
  if (size < 0) return errno = ENODEV, -1;
  // A target before the first byte is refused with EINVAL, as lseek does; a target of exactly 0 is
  // allowed.
  if (size + offset < 0) return errno = EINVAL, -1;
  return next(fd, size + offset, SEEK_SET);
}

// Records the outcome of a dup-like call, where to is that call's result. A negative result
// changes nothing and is handed back. Otherwise the old entry for to goes first, because dup2 and
// dup3 may have replaced a descriptor that stood for a drive, and then to takes over from's drive,
// if it has one.
int Duplicated(int from, int to) {
  int drive = DriveOfFd(from);
  if (to >= 0) {
    preload::Forget(to);
    if (drive >= 0) preload::Adopt(to, drive);
  }
  return to;
}

// Descriptors a parent left open for this program: the memory files named after a drive.
__attribute__((constructor)) void AdoptInherited() {
  // The kernel keeps descriptors across exec but this library's table starts anew, so the drives
  // are found again from the link targets in /proc/self/fd.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    int fd = std::atoi(e->d_name);
    // Skips the descriptor of the listing itself, and the names "." and "..": atoi turns those
    // into 0, which would otherwise pass for descriptor 0.
    if (fd == dirfd(dir) || e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char link[256] = {};
    std::string path = std::string("/proc/self/fd/") + e->d_name;
    // readlink writes no terminator, so one byte is held back and the zeroed buffer ends the
    // string.
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    int drive = -1;
    // The kernel shows a memory file as its name followed by " (deleted)". sscanf stops after the
    // number, so "/memfd:orvenna-vdrive-2 (deleted)" gives drive 2.
    if (n > 0 && std::sscanf(link, "/memfd:orvenna-vdrive-%d", &drive) == 1 && drive >= 0)
      preload::Adopt(fd, drive);
  }
  closedir(dir);
}

}  // namespace

// Exported under the C library's names; the C++ names keep clear of its declarations.
#define EXPORT(name) __asm__(#name) __attribute__((visibility("default"), used))

extern "C" {

// GCC accepts an asm label on a declaration but not on a definition, so each wrapper is declared
// with its exported name first and defined after.
int Open(const char* path, int flags, ...) EXPORT(open);
int Open(const char* path, int flags, ...) {
  NEXT(int (*)(const char*, int, ...), "open");
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenPath(path, flags, mode, next);
}

// Differs from Open only in where other paths go: on to open64, so the caller keeps that
// function's large-file behaviour.
int Open64(const char* path, int flags, ...) EXPORT(open64);
int Open64(const char* path, int flags, ...) {
  NEXT(int (*)(const char*, int, ...), "open64");
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenPath(path, flags, mode, next);
}

// The checked form that glibc's fortified headers call for a two-argument open. It carries no
// mode, so 0 is passed, and other paths go to the plain open.
int Open2(const char* path, int flags) EXPORT(__open_2);
int Open2(const char* path, int flags) {
  NEXT(int (*)(const char*, int, ...), "open");
  return OpenPath(path, flags, 0, next);
}

int Open64_2(const char* path, int flags) EXPORT(__open64_2);
int Open64_2(const char* path, int flags) {
  NEXT(int (*)(const char*, int, ...), "open64");
  return OpenPath(path, flags, 0, next);
}

// Fetches the mode by the same rule as Open, then leaves the choice between drive and C library to
// OpenAt.
int OpenAtShim(int dirfd, const char* path, int flags, ...) EXPORT(openat);
int OpenAtShim(int dirfd, const char* path, int flags, ...) {
  NEXT(int (*)(int, const char*, int, ...), "openat");
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(dirfd, path, flags, mode, next);
}

int OpenAt64Shim(int dirfd, const char* path, int flags, ...) EXPORT(openat64);
int OpenAt64Shim(int dirfd, const char* path, int flags, ...) {
  NEXT(int (*)(int, const char*, int, ...), "openat64");
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(dirfd, path, flags, mode, next);
}

// The fortified two-argument form of openat, not the openat2 system call; as in Open2 there is no
// mode to read.
int OpenAt2(int dirfd, const char* path, int flags) EXPORT(__openat_2);
int OpenAt2(int dirfd, const char* path, int flags) {
  NEXT(int (*)(int, const char*, int, ...), "openat");
  return OpenAt(dirfd, path, flags, 0, next);
}

int OpenAt64_2(int dirfd, const char* path, int flags) EXPORT(__openat64_2);
int OpenAt64_2(int dirfd, const char* path, int flags) {
  NEXT(int (*)(int, const char*, int, ...), "openat64");
  return OpenAt(dirfd, path, flags, 0, next);
}

// Forgets the descriptor before closing it. Once closed, the number can be given to an open in
// another thread, and forgetting it afterwards could drop that new entry.
int Close(int fd) EXPORT(close);
int Close(int fd) {
  NEXT(int (*)(int), "close");
  preload::Forget(fd);
  return next(fd);
}

int Dup(int fd) EXPORT(dup);
int Dup(int fd) {
  NEXT(int (*)(int), "dup");
  return Duplicated(fd, next(fd));
}

// dup2 onto the same number changes nothing and returns it, so the entry is left alone. Any other
// result goes through Duplicated, which ignores a failure.
int Dup2(int fd, int to) EXPORT(dup2);
int Dup2(int fd, int to) {
  NEXT(int (*)(int, int), "dup2");
  int rc = next(fd, to);
  return rc == fd ? rc : Duplicated(fd, rc);
}

// Needs no case for equal numbers: dup3 fails with EINVAL for them, and Duplicated records nothing
// for a negative result.
int Dup3(int fd, int to, int flags) EXPORT(dup3);
int Dup3(int fd, int to, int flags) {
  NEXT(int (*)(int, int, int), "dup3");
  return Duplicated(fd, next(fd, to, flags));
}

// The third argument may be an int, a pointer or absent depending on cmd, so it is fetched as a
// pointer-wide value and handed on unread. Only the two F_DUPFD commands create a descriptor, and
// their result is its number, so only they touch the table.
int Fcntl(int fd, int cmd, ...) EXPORT(fcntl);
int Fcntl(int fd, int cmd, ...) {
  NEXT(int (*)(int, int, ...), "fcntl");
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  int rc = next(fd, cmd, arg);
  if (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) return Duplicated(fd, rc);
  return rc;
}

int Fcntl64(int fd, int cmd, ...) EXPORT(fcntl64);
int Fcntl64(int fd, int cmd, ...) {
  NEXT(int (*)(int, int, ...), "fcntl64");
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  int rc = next(fd, cmd, arg);
  if (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) return Duplicated(fd, rc);
  return rc;
}

// The drive's answer comes from preload::Ioctl, and the request never reaches the kernel's
// handling of the descriptor from here. The argument is passed as a pointer in both branches,
// whatever the request uses it for.
int IoctlShim(int fd, unsigned long request, ...) EXPORT(ioctl);
int IoctlShim(int fd, unsigned long request, ...) {
  NEXT(int (*)(int, unsigned long, ...), "ioctl");
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  int drive = DriveOfFd(fd);
  if (drive < 0) return next(fd, request, arg);
  return preload::Ioctl(fd, drive, request, arg);
}

// The 0 passed as the position is not used, because move is true and ReadFd takes the descriptor's
// offset instead.
ssize_t Read(int fd, void* buf, size_t count) EXPORT(read);
ssize_t Read(int fd, void* buf, size_t count) {
  NEXT(ssize_t(*)(int, void*, size_t), "read");
  int drive = DriveOfFd(fd);
  return drive < 0 ? next(fd, buf, count) : ReadFd(fd, drive, buf, count, 0, true);
}

ssize_t Pread(int fd, void* buf, size_t count, off_t at) EXPORT(pread);
ssize_t Pread(int fd, void* buf, size_t count, off_t at) {
  NEXT(ssize_t(*)(int, void*, size_t, off_t), "pread");
  int drive = DriveOfFd(fd);
  return drive < 0 ? next(fd, buf, count, at) : ReadFd(fd, drive, buf, count, at, false);
}

// Declared with off_t like Pread, which relies on off_t being 64 bits wide, the width callers of
// the 64-bit name use.
ssize_t Pread64(int fd, void* buf, size_t count, off_t at) EXPORT(pread64);
ssize_t Pread64(int fd, void* buf, size_t count, off_t at) {
  NEXT(ssize_t(*)(int, void*, size_t, off_t), "pread64");
  int drive = DriveOfFd(fd);
  return drive < 0 ? next(fd, buf, count, at) : ReadFd(fd, drive, buf, count, at, false);
}

ssize_t Write(int fd, const void* buf, size_t count) EXPORT(write);
ssize_t Write(int fd, const void* buf, size_t count) {
  NEXT(ssize_t(*)(int, const void*, size_t), "write");
  NEXT_AS(seek, off_t(*)(int, off_t, int), "lseek");
  int drive = DriveOfFd(fd);
  if (drive < 0) return next(fd, buf, count);
  // WriteAt needs an explicit position, so the offset is read first and moved afterwards by the
  // count really written; a short write leaves it just behind the last byte taken.
  off_t pos = seek(fd, 0, SEEK_CUR);
  if (pos < 0) return -1;
  ssize_t n = preload::WriteAt(drive, buf, count, pos);
  if (n > 0) seek(fd, pos + n, SEEK_SET);
  return n;
}

// Here sym serves twice, as the exported symbol and as the name looked up for the fallback, so the
// two cannot drift apart. The descriptor's offset is not touched, as pwrite requires.
#define PWRITE(cname, sym)                                                                 \
  ssize_t cname(int fd, const void* buf, size_t count, off_t at) EXPORT(sym);              \
  ssize_t cname(int fd, const void* buf, size_t count, off_t at) {                         \
    NEXT(ssize_t (*)(int, const void*, size_t, off_t), #sym);                              \
    int drive = DriveOfFd(fd);                                                             \
    return drive < 0 ? next(fd, buf, count, at) : preload::WriteAt(drive, buf, count, at); \
  }
PWRITE(Pwrite, pwrite)
PWRITE(Pwrite64, pwrite64)

#define FSYNC(cname, sym)                                \
  int cname(int fd) EXPORT(sym);                         \
  int cname(int fd) {                                    \
    NEXT(int (*)(int), #sym);                            \
    int drive = DriveOfFd(fd);                           \
    return drive < 0 ? next(fd) : preload::Flush(drive); \
  }
FSYNC(Fsync, fsync)
FSYNC(Fdatasync, fdatasync)

off_t Lseek(int fd, off_t offset, int whence) EXPORT(lseek);
off_t Lseek(int fd, off_t offset, int whence) {
  NEXT(off_t(*)(int, off_t, int), "lseek");
  int drive = DriveOfFd(fd);
  return drive < 0 ? next(fd, offset, whence) : SeekFd(fd, drive, offset, whence);
}

// Both seek wrappers reach SeekFd for a drive, so they move the same offset that Read and Write
// use.
off_t Lseek64(int fd, off_t offset, int whence) EXPORT(lseek64);
off_t Lseek64(int fd, off_t offset, int whence) {
  NEXT(off_t(*)(int, off_t, int), "lseek64");
  int drive = DriveOfFd(fd);
  return drive < 0 ? next(fd, offset, whence) : SeekFd(fd, drive, offset, whence);
}

#define STAT_PATH(cname, sym)                               \
  int cname(const char* path, struct stat* st) EXPORT(sym); \
  int cname(const char* path, struct stat* st) {            \
    NEXT(int (*)(const char*, struct stat*), #sym);         \
    int rc = StatPath(path, st);                            \
    return rc <= 0 ? rc : next(path, st);                   \
  }
// The lstat forms share StatPath with the stat forms, so the node gets the same answer from both.
STAT_PATH(Stat, stat)
STAT_PATH(Stat64, stat64)
STAT_PATH(Lstat, lstat)
STAT_PATH(Lstat64, lstat64)

#define STAT_FD(cname, sym)                       \
  int cname(int fd, struct stat* st) EXPORT(sym); \
  int cname(int fd, struct stat* st) {            \
    NEXT(int (*)(int, struct stat*), #sym);       \
    int rc = StatFd(fd, st);                      \
    return rc <= 0 ? rc : next(fd, st);           \
  }
STAT_FD(Fstat, fstat)
STAT_FD(Fstat64, fstat64)

#define STAT_AT(cname, sym)                                                       \
  int cname(int dirfd, const char* path, struct stat* st, int flags) EXPORT(sym); \
  int cname(int dirfd, const char* path, struct stat* st, int flags) {            \
    NEXT(int (*)(int, const char*, struct stat*, int), #sym);                     \
    int drive = DriveAt(dirfd, path, flags);                                      \
    if (drive < 0) return next(dirfd, path, st, flags);                           \
    if (!st) return errno = EFAULT, -1;                                           \
    preload::FillStat(drive, st);                                                 \
    return 0;                                                                     \
  }
STAT_AT(Fstatat, fstatat)
STAT_AT(Fstatat64, fstatat64)

// The versioned entry points of programs built against older C libraries.
#define XSTAT_PATH(cname, sym)                                       \
  int cname(int ver, const char* path, struct stat* st) EXPORT(sym); \
  int cname(int ver, const char* path, struct stat* st) {            \
    NEXT(int (*)(int, const char*, struct stat*), #sym);             \
    int rc = StatPath(path, st);                                     \
    return rc <= 0 ? rc : next(ver, path, st);                       \
  }
XSTAT_PATH(Xstat, __xstat)
XSTAT_PATH(Xstat64, __xstat64)
XSTAT_PATH(Lxstat, __lxstat)
XSTAT_PATH(Lxstat64, __lxstat64)

#define XSTAT_FD(cname, sym)                               \
  int cname(int ver, int fd, struct stat* st) EXPORT(sym); \
  int cname(int ver, int fd, struct stat* st) {            \
    NEXT(int (*)(int, int, struct stat*), #sym);           \
    int rc = StatFd(fd, st);                               \
    return rc <= 0 ? rc : next(ver, fd, st);               \
  }
XSTAT_FD(Fxstat, __fxstat)
XSTAT_FD(Fxstat64, __fxstat64)

int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* sx) EXPORT(statx);
// Builds its answer from the struct stat that FillStat provides, so statx and stat agree about the
// node.
int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* sx) {
  NEXT(int (*)(int, const char*, int, unsigned, struct statx*), "statx");
  int drive = DriveAt(dirfd, path, flags);
  if (drive < 0) return next(dirfd, path, flags, mask, sx);
  if (!sx) return errno = EFAULT, -1;
  struct stat st;
  preload::FillStat(drive, &st);
  // Fields not assigned below, such as the size and block count, read as 0.
  std::memset(sx, 0, sizeof *sx);
  // The same set of fields is reported whatever mask asked for; statx lets the result differ from
  // the request, and callers are to check stx_mask.
  sx->stx_mask = STATX_BASIC_STATS;
  sx->stx_blksize = uint32_t(st.st_blksize);
  sx->stx_nlink = uint32_t(st.st_nlink);
  sx->stx_uid = st.st_uid;
  sx->stx_gid = st.st_gid;
  sx->stx_mode = uint16_t(st.st_mode);
  sx->stx_ino = st.st_ino;
  sx->stx_rdev_major = major(st.st_rdev);
  sx->stx_rdev_minor = minor(st.st_rdev);
  sx->stx_dev_major = major(st.st_dev);
  sx->stx_dev_minor = minor(st.st_dev);
  // One time, the modification time, serves for all three stamps.
  sx->stx_atime = sx->stx_mtime =
      sx->stx_ctime = {st.st_mtim.tv_sec, uint32_t(st.st_mtim.tv_nsec), 0};
  return 0;
}

// Grants any mode on the node, write included, without asking the C library, which may find no
// file at that path.
int Access(const char* path, int mode) EXPORT(access);
int Access(const char* path, int mode) {
  NEXT(int (*)(const char*, int), "access");
  return DriveOfPath(path) >= 0 ? 0 : next(path, mode);
}

// Passes 0 to DriveAt and not flags, so an empty path is never matched to dirfd here; that case
// goes to the C library with its flags intact.
int FaccessAt(int dirfd, const char* path, int mode, int flags) EXPORT(faccessat);
int FaccessAt(int dirfd, const char* path, int mode, int flags) {
  NEXT(int (*)(int, const char*, int, int), "faccessat");
  return DriveAt(dirfd, path, 0) >= 0 ? 0 : next(dirfd, path, mode, flags);
}

// fopen opens inside the C library, past open; a stream over the drive's descriptor instead.
#define FOPEN(cname, sym)                                                                  \
  FILE* cname(const char* path, const char* mode) EXPORT(sym);                             \
  FILE* cname(const char* path, const char* mode) {                                        \
    NEXT(FILE* (*)(const char*, const char*), #sym);                                       \
    int drive = DriveOfPath(path);                                                         \
    if (drive < 0) return next(path, mode);                                                \
    if (mode && (mode[0] != 'r' || std::strchr(mode, '+'))) return errno = EROFS, nullptr; \
    int fd = preload::OpenDrive(drive, O_RDONLY);                                          \
    if (fd < 0) return nullptr;                                                            \
    FILE* f = fdopen(fd, "r");                                                             \
    if (!f) Close(fd);                                                                     \
    return f;                                                                              \
  }
// For the node, "r" and "rb" give a stream, while "w", "a" and "r+" fail with EROFS. If fdopen
// fails, the descriptor is closed through Close, which also removes its table entry.
FOPEN(Fopen, fopen)
FOPEN(Fopen64, fopen64)

char* Realpath(const char* path, char* resolved) EXPORT(realpath);
// The node counts as its own real path, with no links followed. With a null resolved the result is
// allocated and the caller frees it; otherwise the buffer must hold PATH_MAX bytes, as realpath
// demands.
char* Realpath(const char* path, char* resolved) {
  NEXT(char* (*)(const char*, char*), "realpath");
  if (DriveOfPath(path) < 0) return next(path, resolved);
  if (!resolved) return strdup(path);
  std::snprintf(resolved, PATH_MAX, "%s", path);
  return resolved;
}

}  // extern "C"
