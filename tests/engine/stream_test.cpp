/*
 * Exercises the file streams on real files in a temporary directory: 64-bit sizes and seeks, open
 * modes, failures and handle ownership. Opening or resizing reports failure by throwing
 * std::system_error, whereas Read and Write return 0, Seek returns -1 and Close returns false. A
 * file stream owns its descriptor until Close or destruction, which the tests confirm by asking
 * the system about the number with fcntl.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "temp_dir.h"
#include "zenloStreamEx.h"

namespace {

// Widened before the shift, because 5 << 30 does not fit in a 32-bit int.
constexpr int64_t k5GiB = int64_t{5} << 30;

TEST(FileStream, SizesAndSeeksBeyond4GiB) {
  TempDir dir;
  TFileStreamEx s(dir / "big", TFileStreamEx::fmCreate);
  s.SetSize(k5GiB);  // sparse, costs no disk space
  EXPECT_EQ(s.GetSize(), k5GiB);
  // The second argument is the origin: 0 start, 1 current position, 2 end. Writing three bytes
  // from k5GiB - 3 ends exactly at the old size, and two back from there reads "yz".
  EXPECT_EQ(s.Seek(k5GiB - 3, 0), k5GiB - 3);
  EXPECT_EQ(s.Write("xyz", 3), 3);
  EXPECT_EQ(s.Seek(-2, 1), k5GiB - 2);
  char got[2] = {};
  EXPECT_EQ(s.Read(got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "yz");
  EXPECT_EQ(s.Seek(-(int64_t{1} << 32), 2), k5GiB - (int64_t{1} << 32));
  EXPECT_EQ(std::filesystem::file_size(dir / "big"), static_cast<uintmax_t>(k5GiB));
}

TEST(FileStream, GetSizeKeepsPosition) {
  TempDir dir;
  TFileStreamEx s(dir.Write("f", "0123456789"), TFileStreamEx::fmShareDenyNone);
  s.Seek(4, 0);
  EXPECT_EQ(s.GetSize(), 10);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, '4');
}

TEST(FileStream, CreateEmptiesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.Write("f", "old contents");
  TFileStreamEx s(path, TFileStreamEx::fmCreate);
  EXPECT_EQ(s.GetSize(), 0);
}

// A writer that already has the file open must not keep the stream from reading it.
TEST(FileStream, OpensAFileHeldOpenForWritingByAnother) {
  TempDir dir;
  const std::string path = dir.Write("f", "abc");
  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  {
    TFileStreamEx s(path, TFileStreamEx::fmShareDenyNone);
    EXPECT_EQ(s.GetSize(), 3);
  }
  ::close(writer);
}

TEST(FileStream, FailedOpenThrows) {
  TempDir dir;
  const std::string existing = dir.Write("f", "abc");
  struct Case {
    std::string path;
    uint16_t mode;
  };
  for (const Case& c :
       {Case{dir / "missing", 0x40}, Case{dir / "no/such/dir/out.iso", 0xFFFF},
        Case{existing, 0x03}, Case{existing, 0x50}, Case{existing, 0x44}, Case{existing, 0x140}}) {
    EXPECT_THROW(TFileStreamEx(c.path, c.mode), std::system_error) << c.path << " " << c.mode;
  }
  // A failed create must not leave missing parent directories behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(FileStream, FailedTransfersReturnZeroAndFailedSetSizeThrows) {
  TempDir dir;
  const std::string path = dir.Write("f", "abc");
  char buf[4];
  TFileStreamEx readOnly(path, TFileStreamEx::fmShareDenyNone);
  EXPECT_EQ(readOnly.Write("x", 1), 0);
  EXPECT_THROW(readOnly.SetSize(1), std::system_error);
  TFileStreamEx writeOnly(path, TFileStreamEx::fmOpenWrite | TFileStreamEx::fmShareDenyNone);
  EXPECT_EQ(writeOnly.Read(buf, 4), 0);
  THandleStreamEx closed(-1);
  EXPECT_EQ(closed.Read(buf, 4), 0);
  EXPECT_EQ(closed.Seek(0, 0), -1);
}

TEST(FileStream, DestructionClosesTheHandle) {
  TempDir dir;
  // Declared outside the block so the number can be checked after the stream is gone.
  int handle;
  {
    TFileStreamEx s(dir.Write("f", "abc"), TFileStreamEx::fmShareDenyNone);
    handle = s.Handle();
    EXPECT_GE(::fcntl(handle, F_GETFD), 0);
  }
  EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
}

TEST(FileStream, CloseReportsFailureAndLeavesNothingForTheDestructor) {
  TempDir dir;
  int reused;
  {
    TFileStreamEx s(dir / "f", TFileStreamEx::fmCreate);
    EXPECT_EQ(s.Write("abc", 3), 3);
    const int handle = s.Handle();
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
    EXPECT_FALSE(s.Close());  // nothing left to close
    // The number is handed out again at once: the destructor must leave it alone.
    reused = ::open((dir / "f").c_str(), O_RDONLY);
    // POSIX hands out the lowest free descriptor, so the number just closed comes back. Without
    // this match the check after the block would prove nothing.
    ASSERT_EQ(reused, handle);
  }
  // Still open, so the destructor did not close a number that now belongs to someone else.
  EXPECT_GE(::fcntl(reused, F_GETFD), 0);
  ::close(reused);
  EXPECT_EQ(std::filesystem::file_size(dir / "f"), 3u);

  TFileStreamEx gone(dir / "f", TFileStreamEx::fmShareDenyNone);
  ::close(gone.Handle());  // the system then refuses to close it
  EXPECT_FALSE(gone.Close());
}

}  // namespace
