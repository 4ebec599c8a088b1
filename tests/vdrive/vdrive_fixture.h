// Sends CDBs to the emulated drives in a fresh state folder and decodes the answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "vdrive_control.h"

namespace vdtest {

// key/ASC/ASCQ of fixed-format sense as 0xKKAAQQ.
inline uint32_t SenseCode(const std::vector<uint8_t>& s) {
  return uint32_t(s.at(2) & 0x0F) << 16 | uint32_t(s.at(12)) << 8 | s.at(13);
}

// INFORMATION of fixed-format sense (the LBA when VALID is set).
inline uint32_t SenseInfo(const std::vector<uint8_t>& s) {
  return uint32_t(s.at(3)) << 24 | uint32_t(s.at(4)) << 16 | uint32_t(s.at(5)) << 8 | s.at(6);
}

struct Answer {
  int status = -1;
  std::vector<uint8_t> data;
  std::vector<uint8_t> sense;

  bool Good() const { return status == 0; }
  // key/ASC/ASCQ as 0xKKAAQQ, 0 when the command succeeded.
  uint32_t Code() const { return Good() ? 0 : SenseCode(sense); }
  uint32_t U32(size_t at) const;
  uint32_t U16(size_t at) const;
};

std::vector<uint8_t> Blocks(uint32_t count, uint8_t seed);

class VdriveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Answer Cmd(int drive, std::vector<uint8_t> cdb, uint32_t allocLen = 0);
  Answer Out(int drive, std::vector<uint8_t> cdb, const std::vector<uint8_t>& data);

  // Loads a blank medium and takes the unit attention that follows.
  void Insert(int drive, const char* kind);
  Answer Write(int drive, uint32_t lba, uint32_t count, uint8_t seed = 1);
  Answer Read(int drive, uint32_t lba, uint32_t count);
  Answer DiscInfo(int drive) { return Cmd(drive, {0x51, 0, 0, 0, 0, 0, 0, 0, 0x38, 0}, 0x38); }
  Answer TrackInfo(int drive, uint32_t track);
  Answer Close(int drive, int function, uint16_t track = 0, bool immed = false);
  // Page 05h: write type, multi-session field, test write.
  Answer WriteParams(int drive, uint8_t writeType, uint8_t multiSession, bool test = false);
  Answer Tur(int drive) { return Cmd(drive, {0x00, 0, 0, 0, 0, 0}); }
  Answer RequestSense(int drive) { return Cmd(drive, {0x03, 0, 0, 0, 18, 0}, 18); }

  struct ToolRun {
    int exit = -1;
    std::string output;  // stdout and stderr
  };
  // Runs orvenna-vdrive on this test's state folder in its own process.
  ToolRun Tool(const std::string& args);
  // Runs body in a forked child process (another program on the drives); its exit status, 0
  // when body returned true.
  int InChild(const std::function<bool()>& body);
  // Runs a shell command; its exit status.
  int Shell(const std::string& command);

  std::string dir_;
};

uint32_t Nwa(const Answer& trackInfo);
// MODE SELECT (10) parameter list holding page 05h: write type, multi-session field, test write.
std::vector<uint8_t> WriteParamsList(uint8_t writeType, uint8_t multiSession, bool test = false);
constexpr uint32_t Sk(uint8_t key, uint8_t asc, uint8_t ascq) {
  return uint32_t(key) << 16 | uint32_t(asc) << 8 | ascq;
}

}  // namespace vdtest
