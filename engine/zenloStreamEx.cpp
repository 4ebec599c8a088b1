/*
 * Carries the stream operations out with Linux descriptor calls. The size query rests on the
 * virtual Seek alone, so a descendant gets it by supplying Seek. Opening and resizing throw with
 * errno, while a failed read or write answers 0, which for a read looks like the end of the file.
 */
#include "zenloStreamEx.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

int64_t TStreamEx::GetSize() {
  const int64_t position = Seek(0, 1);
  const int64_t size = Seek(0, 2);
  Seek(position, 0);
  return size;
}

void THandleStreamEx::SetSize(int64_t NewSize) {
  Seek(NewSize, 0);
  if (::ftruncate(FHandle, NewSize) != 0)
    throw std::system_error(errno, std::generic_category(), "set end of file");
}

int32_t THandleStreamEx::Read(void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  ssize_t n;
  // A call interrupted before it moved a byte is repeated. A short count is returned as it is, so
  // a caller needing all bytes must loop.
  do n = ::read(FHandle, Buffer, static_cast<size_t>(Count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t THandleStreamEx::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  ssize_t n;
  do n = ::write(FHandle, Buffer, static_cast<size_t>(Count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t THandleStreamEx::Seek(int64_t Offset, uint16_t Origin) {
  return ::lseek(FHandle, Offset, Origin);
}

namespace {

int OpenFlags(uint16_t Mode) {
  // Tested first, since FFFFh would fail the mask check below. Mode 42h passes it and gives
  // O_RDWR.
  if (Mode == TFileStreamEx::fmCreate) return O_RDWR | O_CREAT | O_TRUNC;
  const uint16_t sharing = Mode & 0xF0;
  if ((Mode & ~0xF3) != 0 || (Mode & 3) == 3 || sharing > 0x40) return -1;
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return kAccess[Mode & 3];
}

int32_t OpenHandle(const std::string& FileName, uint16_t Mode) {
  const int flags = OpenFlags(Mode);
  if (flags < 0) throw std::system_error(EINVAL, std::generic_category(), FileName);
  int fd;
  do fd = ::open(FileName.c_str(), flags | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), FileName);
  return fd;
}

}  // namespace

TFileStreamEx::TFileStreamEx(const std::string& FileName, uint16_t Mode)
    : THandleStreamEx(OpenHandle(FileName, Mode)) {}

// Not retried on EINTR: Linux has released the descriptor by then, and it may be reused.
bool TFileStreamEx::Close() {
  if (FHandle < 0) return false;
  const int result = ::close(FHandle);
  // Makes the destructor's Close do nothing after an explicit one.
  FHandle = -1;
  return result == 0;
}

TFileStreamEx::~TFileStreamEx() {
  Close();
}
