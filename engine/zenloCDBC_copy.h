// Image files: the stream of the read-ahead cache, and between its bytes the large files that
// go from their sources to the image file without it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zenloCDBC.h"

// The large files of the laid-out project that an image file's cache leaves out, in stream
// order; StreamBytes gets the bytes the stream still has.
std::vector<TDirectCopy> ImageDirectCopies(const TZenloCDBurner& Burner, int64_t& StreamBytes);

// Writes the image file open as Out (created empty): the stream in order, each large file
// where the layout put it. The kernel copies their data where it can (copy_file_range, which
// shares blocks on file systems that can); elsewhere reads and writes do. In a regular file,
// holes of a source and the gaps between files are left as holes.
class TImageFileOut {
 public:
  // Progress sees the bytes of each write and copied chunk; false stops the image there.
  TImageFileOut(int Out, std::string ImageName, const std::vector<TDirectCopy>& Copies,
                std::function<bool(int64_t)> Progress);
  // Count bytes of the stream, with the large files due before and among them; "" or the
  // failure's message.
  std::string Write(const uint8_t* Data, int64_t Count);
  // After the stream's last byte: the large files after it, and the file's full size.
  std::string Finish();

 private:
  std::string CopyDue();
  std::string Copy(const TDirectCopy& File);
  // Source bytes [From, To) to the image at Base + From.
  std::string CopyRange(int Source, int64_t From, int64_t To, int64_t Base, const char* Path);
  // Zeros up to the image byte At (a hole in a regular file).
  std::string FillTo(int64_t At);
  std::string WriteAt(const uint8_t* Data, int64_t Count, int64_t At);
  // Allocates the image's space for Count bytes at At before they are written, where that
  // spares the file system its block-by-block work.
  void Reserve(int64_t At, int64_t Count);

  const int Out;
  const std::string ImageName;
  const std::vector<TDirectCopy>& Copies;
  const std::function<bool(int64_t)> Progress;
  bool Regular = false;
  bool Preallocate = false;
  int64_t ReservedTo = 0;  // the image's space allocated ahead, up to here
  bool KernelCopy = true;  // until the kernel refuses once
  size_t Next = 0;         // the next of Copies
  int64_t StreamAt = 0, ImageAt = 0;
  std::vector<uint8_t> Buffer;  // the copy by hand, once needed
};
