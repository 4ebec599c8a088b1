/*
 * Copies recorded sectors from a drive's image to a new file, either the whole disc or everything
 * up to the end of one session. For a later session the volume descriptors are then laid over the
 * first session's, so that the file opens with that session's file system. Block addresses are
 * kept, so references inside the file system still hold.
 */
#include "tool/export.h"

#include <fcntl.h>

#include <cstring>
#include <vector>

#include "core/store.h"
#include "os/unique_fd.h"

namespace vdrive {

namespace {

constexpr uint32_t kChunk = 256;
constexpr uint32_t kMaxDescriptors = 64;  // sectors 16 onward searched for the terminator

// Copies count blocks in chunks of at most kChunk, so memory use stays fixed: 600 blocks go as
// 256, 256 and 88. Stops at the first failed read or write.
bool Copy(int image, int out, uint32_t from, uint32_t count, uint32_t to) {
  std::vector<uint8_t> buf(size_t(kChunk) * kBlock);
  for (uint32_t done = 0; done < count;) {
    uint32_t n = std::min(kChunk, count - done);
    if (!ReadBlocks(image, from + done, n, buf.data()) ||
        !WriteBlocks(out, to + done, n, buf.data()))
      return false;
    done += n;
  }
  return true;
}

}  // namespace

std::string ExportImage(const DriveState& s, int image, const std::string& path, int session) {
  const Disc& d = s.disc;
  if (!d.Present()) return "no medium";
  uint32_t end = d.RecordedEnd(), start = 0;
  if (session != 0) {
    if (!d.Sequential() || session < 1 || session > d.SessionCount())
      return "no session " + std::to_string(session);
    start = d.SessionStart(session);
    end = session <= int(d.leadouts.size()) ? d.leadouts[size_t(session) - 1] : d.RecordedEnd();
    // The empty session after the last closed one has nothing of its own to export.
    if (end <= start) return "no session " + std::to_string(session);
  }
  // Opened only after the session checks, because O_TRUNC would otherwise empty an existing file
  // for a refused export.
  os::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return "cannot create " + path;
  if (!Copy(image, out.Get(), 0, end, 0)) return "cannot write " + path;
  if (session != 0 && start != 0) {
    std::vector<uint8_t> sector(kBlock);
    // Descriptors start 16 sectors into a session. The copy ends at the session's end, at the
    // first sector without the "CD001" mark in bytes 1 to 5, or after the terminator, which is
    // copied too.
    for (uint32_t i = 0; i < kMaxDescriptors && start + 16 + i < end; ++i) {
      if (!ReadBlocks(image, start + 16 + i, 1, sector.data()) ||
          std::memcmp(&sector[1], "CD001", 5) != 0)
        break;
      if (!WriteBlocks(out.Get(), 16 + i, 1, sector.data())) return "cannot write " + path;
      if (sector[0] == 0xFF) break;  // set terminator
    }
  }
  if (::ftruncate(out.Get(), off_t(end) * kBlock) != 0) return "cannot write " + path;
  return {};
}

}  // namespace vdrive
