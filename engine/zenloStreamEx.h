// 64-bit file streams: the engine's own small stream family over POSIX descriptors.
#pragma once

#include <cstdint>
#include <string>

#include "zenloTypes.h"

class TStreamEx : public TObject {
 public:
  virtual void SetSize(int64_t NewSize) {}
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Origin: 0 from the beginning, 1 from the current position, 2 from the end.
  virtual int64_t Seek(int64_t Offset, uint16_t Origin) = 0;

  // Size of the stream; the position is left where it was.
  int64_t GetSize();
};

class THandleStreamEx : public TStreamEx {
 public:
  explicit THandleStreamEx(int32_t AHandle) : FHandle(AHandle) {}

  int32_t Handle() const { return FHandle; }

  // Seeks to NewSize and cuts or extends the file there; throws std::system_error on failure.
  void SetSize(int64_t NewSize) override;
  // One system read or write; 0 when it fails.
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, uint16_t Origin) override;

 protected:
  int32_t FHandle;
};

class TFileStreamEx : public THandleStreamEx {
 public:
  static constexpr uint16_t fmCreate = 0xFFFF;
  static constexpr uint16_t fmOpenRead = 0x00;
  static constexpr uint16_t fmOpenWrite = 0x01;
  static constexpr uint16_t fmOpenReadWrite = 0x02;
  static constexpr uint16_t fmShareDenyNone = 0x40;

  // fmCreate creates or empties the file for reading and writing; any other Mode opens an
  // existing file (low two bits: access; bits 4-7: sharing, accepted and not enforced).
  // Throws std::system_error when the file cannot be opened or the mode is invalid.
  TFileStreamEx(const std::string& FileName, uint16_t Mode);
  // Closes the file now, either way; false when the system reports a failure, which for a
  // written file can be the first sign of a write that never reached the disk.
  bool Close();
  // Closes the file unless Close did, ignoring any failure (error paths).
  ~TFileStreamEx() override;
  TFileStreamEx(const TFileStreamEx&) = delete;
  TFileStreamEx& operator=(const TFileStreamEx&) = delete;
};
