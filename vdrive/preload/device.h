// One emulated drive as a block device node: which descriptors stand for it, and the
// requests and ioctls a recording tool sends to such a node.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace preload {

// Environment the exec command sets: the node's path and the drive behind it ("N:PATH").
inline constexpr const char* kDeviceVariable = "ORVENNA_VDRIVE_DEVICE";

// The drive a path names (the node, or /dev/fd/K and /proc/self/fd/K of an emulated
// descriptor); -1 for any other path.
int DriveOfPath(const char* path);
// The drive a descriptor stands for, -1 when it is an ordinary one.
int DriveOfFd(int fd);

// A new descriptor for drive; -1 with errno on failure. It is a memory file named after the
// drive, so that a child inherits it and finds the drive again after exec.
int OpenDrive(int drive, int flags);
void Forget(int fd);
void Adopt(int fd, int drive);  // a duplicate of an emulated descriptor

// What stat reports for the node.
void FillStat(int drive, struct stat* st);

// The ioctl of an emulated descriptor; -1 with errno like the kernel.
int Ioctl(int fd, int drive, unsigned long request, void* arg);

// Block-device reads and seeks through READ (10) and READ CAPACITY.
ssize_t ReadAt(int drive, void* buf, size_t count, off_t offset);
off_t DeviceBytes(int drive);
// Block-device writes through WRITE (10), in whole blocks at block offsets (EINVAL otherwise).
ssize_t WriteAt(int drive, const void* buf, size_t count, off_t offset);
// fsync: SYNCHRONIZE CACHE.
int Flush(int drive);

}  // namespace preload
