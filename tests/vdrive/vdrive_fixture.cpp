/*
 * Gives each test a new state folder with two drives and the means to act on them. SCSI commands
 * run in this process through Cmd, which takes data in or none, and Out, which sends data; the
 * named commands only build a CDB for one of these. Tool, InChild and Shell start other processes
 * and hand back an exit status. SetUp must have pointed the library at dir_ before a helper is
 * used.
 */
#include "vdrive_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace vdtest {

// Big-endian; at() throws when the answer is too short to hold the field.
uint32_t Answer::U32(size_t at) const {
  return uint32_t(data.at(at)) << 24 | data.at(at + 1) << 16 | data.at(at + 2) << 8 |
         data.at(at + 3);
}
uint32_t Answer::U16(size_t at) const {
  return uint32_t(data.at(at)) << 8 | data.at(at + 1);
}

std::vector<uint8_t> Blocks(uint32_t count, uint8_t seed) {
  std::vector<uint8_t> v(size_t(count) * 2048);
  // 7 * 2048 is a multiple of 256, so i * 7 alone would repeat in each block. Adding i / 2048 sets
  // neighbours apart: with seed 1, block 0 begins with 1 and block 1 with 2.
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(seed + i * 7 + i / 2048);
  return v;
}

uint32_t Nwa(const Answer& t) {
  return t.U32(12);
}

void VdriveTest::SetUp() {
  // mkdtemp writes the name over the Xs, so this must be a writable array.
  char tmpl[] = "/tmp/vdrive-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(vdrive_set_state_dir(dir_.c_str()), 0);
  ASSERT_EQ(vdrive_drive_count(), 2);
  for (int d = 0; d < 2; ++d) {
    ASSERT_EQ(vdrive_set_time_scale(d, 0), 0);
    ASSERT_TRUE(Tur(d).Good());  // this process has now seen the media
  }
}

void VdriveTest::TearDown() {
  vdrive_set_state_dir(nullptr);
  std::filesystem::remove_all(dir_);
}

Answer VdriveTest::Cmd(int drive, std::vector<uint8_t> cdb, uint32_t allocLen) {
  Answer a;
  // The filler makes bytes that the drive counts as moved but never wrote stand out from zeros.
  a.data.assign(allocLen, 0xEE);
  a.sense.assign(18, 0);
  uint32_t moved = 0;
  a.status =
      vdrive_execute(drive, cdb.data(), cdb.size(), allocLen ? 1 : 0,
                     allocLen ? a.data.data() : nullptr, allocLen, a.sense.data(), 18, &moved);
  // Cut to what was moved, so a test can't read filler past the answer's end.
  a.data.resize(moved);
  return a;
}

Answer VdriveTest::Out(int drive, std::vector<uint8_t> cdb, const std::vector<uint8_t>& data) {
  Answer a;
  a.sense.assign(18, 0);
  std::vector<uint8_t> copy = data;
  uint32_t moved = 0;
  a.status = vdrive_execute(drive, cdb.data(), cdb.size(), 2, copy.data(), uint32_t(copy.size()),
                            a.sense.data(), 18, &moved);
  return a;
}

VdriveTest::ToolRun VdriveTest::Tool(const std::string& args) {
  ToolRun r;
  // The shell splits args at spaces, so one string can carry several arguments.
  std::string command = std::string(VDRIVE_TOOL) + " --state " + dir_ + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  // -1 stands for a tool that ended by a signal, which no exit code can equal.
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

int VdriveTest::InChild(const std::function<bool()>& body) {
  pid_t pid = fork();
  // _exit keeps the child from running the parent's exit handlers; only body's result gets back,
  // not failures recorded in the child.
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int VdriveTest::Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void VdriveTest::Insert(int drive, const char* kind) {
  ASSERT_EQ(vdrive_insert_blank(drive, kind), 0);
  ASSERT_EQ(Tur(drive).Code(), Sk(6, 0x28, 0));
}

Answer VdriveTest::Write(int drive, uint32_t lba, uint32_t count, uint8_t seed) {
  return Out(drive,
             {0x2A, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
              uint8_t(count >> 8), uint8_t(count), 0},
             Blocks(count, seed));
}

Answer VdriveTest::Read(int drive, uint32_t lba, uint32_t count) {
  return Cmd(drive,
             {0x28, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
              uint8_t(count >> 8), uint8_t(count), 0},
             count * 2048);
}

Answer VdriveTest::TrackInfo(int drive, uint32_t track) {
  // Address type 1 means the number is a track, not an LBA.
  return Cmd(drive, {0x52, 1, 0, 0, uint8_t(track >> 8), uint8_t(track), 0, 0, 0x24, 0}, 0x24);
}

Answer VdriveTest::Close(int drive, int function, uint16_t track, bool immed) {
  return Cmd(drive, {0x5B, uint8_t(immed ? 1 : 0), uint8_t(function), 0, uint8_t(track >> 8),
                     uint8_t(track), 0, 0, 0, 0});
}

std::vector<uint8_t> WriteParamsList(uint8_t writeType, uint8_t multiSession, bool test) {
  std::vector<uint8_t> p(60, 0);
  // The page follows an 8-byte header left at zero: 8 + 2 + 0x32 makes the 60 bytes.
  p[8] = 0x05;
  p[9] = 0x32;
  p[10] = uint8_t((test ? 0x10 : 0) | writeType);
  // Write type 1 with multi-session 3 gives 0x01 here and 0xC4 in the next byte; type 0 needs
  // track mode 5 to be accepted on CD.
  p[11] = uint8_t(multiSession << 6 | (writeType == 0 ? 5 : 4));
  p[12] = 8;
  p[13] = writeType == 0 ? 16 : 0;
  p[23] = 150;
  return p;
}

Answer VdriveTest::WriteParams(int drive, uint8_t writeType, uint8_t multiSession, bool test) {
  // 0x10 is the page format bit, without which MODE SELECT is refused; 60 must match the list's
  // size.
  return Out(drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0},
             WriteParamsList(writeType, multiSession, test));
}

}  // namespace vdtest
