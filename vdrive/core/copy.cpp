/*
 * Copies a file while leaving its holes unallocated. A clone that shares blocks is tried first;
 * failing that, each data range of the source is copied in the kernel, or through a buffer from
 * the point where the kernel declines. Reads and writes carry explicit offsets, so the position
 * that lseek moves does not matter.
 */
#include "core/copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vdrive {

namespace {

bool CopyByHand(int from, int to, off_t at, off_t end) {
  std::vector<char> buf(1 << 20);
  while (at < end) {
    ssize_t n = ::pread(from, buf.data(), size_t(std::min<off_t>(end - at, off_t(buf.size()))), at);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the source ended before the range did; without this the loop would never finish.
    if (n <= 0) return false;
    // pwrite may take fewer bytes than offered, so the rest is offered again.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::pwrite(to, buf.data() + done, size_t(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
  return true;
}

bool CopyRange(int from, int to, off_t at, off_t end) {
  while (at < end) {
    loff_t in = at, out = at;
    ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(end - at), 0);
    if (n < 0 && errno == EINTR) continue;
    // Older kernels and some file systems cannot copy in the kernel between these files.
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
      return CopyByHand(from, to, at, end);
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

}  // namespace

bool CopySparse(int from, int to, off_t size) {
  if (::ioctl(to, FICLONE, from) == 0) return true;
  for (off_t at = 0; at < size;) {
    off_t data = ::lseek(from, at, SEEK_DATA), hole = size;
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) {
      data = at;  // no hole information: copy the rest
    } else {
      hole = ::lseek(from, data, SEEK_HOLE);
      if (hole < 0 || hole > size) hole = size;
    }
    if (!CopyRange(from, to, data, hole)) return false;
    at = hole;
  }
  // Holes are never written, so a trailing one gets its length only here.
  return ::ftruncate(to, size) == 0;
}

}  // namespace vdrive
