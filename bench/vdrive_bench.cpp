// Command throughput of the emulated writer at time scale 0: READ (10) of 31 blocks and
// WRITE (10) of 32 blocks, straight through vdrive_execute and through SendASPI32Command
// with an eventfd as the engine sends them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vdrive_control.h"
#include "zenloSRB.h"

// Measures how fast the emulated drives take READ (10) and WRITE (10), once by direct calls and
// once through the ASPI entry point. Each run builds a Folder, which points the emulator at a
// temporary directory and readies both drives, then loops over commands built by Cdb10. The
// Transfer constants pair each opcode with the drive prepared for it, so reads hit the pressed
// disc and writes the formatted one.
extern "C" uint32_t SendASPI32Command(void* srb);

namespace {

constexpr uint32_t kSpan = 32768;  // blocks cycled through: 64 MiB

// A fresh state folder with a pressed disc in drive 0 and a formatted DVD+RW in drive 1.
class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/vdrive-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    vdrive_set_state_dir(dir_.c_str());
    std::string iso = dir_ + "/pressed.iso";
    std::vector<uint8_t> chunk(1 << 20);
    // The i / 2048 term shifts each block by one from the block before it; i * 7 alone repeats
    // every 256 bytes and would make all blocks equal.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i * 7 + i / 2048);
    int fd = ::open(iso.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (uint32_t m = 0; m < kSpan * 2048 / chunk.size(); ++m)
      if (::write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) break;
    ::close(fd);
    vdrive_insert_pressed(0, iso.c_str());
    vdrive_insert_blank(1, "dvd+rw");
    for (int d = 0; d < 2; ++d) {
      vdrive_set_time_scale(d, 0);
      uint8_t tur[6] = {};
      vdrive_execute(d, tur, 6, 0, nullptr, 0, nullptr, 0, nullptr);  // takes the attention
    }
    uint8_t format[6] = {0x04, 0x11, 0, 0, 0, 0};
    // A 4-byte header and one 8-byte descriptor; its first four bytes are the block count, high
    // byte first: 0x00230540 is 2295104, well above kSpan.
    uint8_t list[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0, 0, 0};
    vdrive_execute(1, format, 6, 2, list, sizeof list, nullptr, 0, nullptr);
  }
  ~Folder() {
    vdrive_set_state_dir(nullptr);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::string dir_;
};

// Address and length go in high byte first: lba 0x1234 puts 0x12 in byte 4 and 0x34 in byte 5. The
// caller's buffer needs at least 10 bytes.
void Cdb10(uint8_t* cdb, uint8_t opcode, uint32_t lba, uint16_t count) {
  std::memset(cdb, 0, 10);
  cdb[0] = opcode;
  cdb[2] = uint8_t(lba >> 24);
  cdb[3] = uint8_t(lba >> 16);
  cdb[4] = uint8_t(lba >> 8);
  cdb[5] = uint8_t(lba);
  cdb[7] = uint8_t(count >> 8);
  cdb[8] = uint8_t(count);
}

struct Transfer {
  int drive;
  uint8_t opcode;
  uint16_t blocks;
  // 1 moves data from the drive into the buffer, 2 from the buffer to the drive; Aspi turns it
  // into the matching SRB flag.
  int direction;
};
constexpr Transfer kRead{0, 0x28, 31, 1};
constexpr Transfer kWrite{1, 0x2A, 32, 2};

void Direct(benchmark::State& state, Transfer t) {
  Folder folder;
  std::vector<uint8_t> buf(size_t(t.blocks) * 2048, 0x5A);
  uint8_t cdb[10], sense[18];
  uint32_t lba = 0;
  for (auto _ : state) {
    Cdb10(cdb, t.opcode, lba, t.blocks);
    uint32_t moved = 0;
    if (vdrive_execute(t.drive, cdb, 10, t.direction, buf.data(), uint32_t(buf.size()), sense,
                       sizeof sense, &moved) != 0) {
      state.SkipWithError("command failed");
      break;
    }
    // The modulus keeps lba + blocks within kSpan. With 31 blocks it is 32737, so 32736 is
    // followed by 30; with 32 blocks it is 32736, and 32704 is followed by 0.
    lba = (lba + t.blocks) % (kSpan - t.blocks);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

void Aspi(benchmark::State& state, Transfer t) {
  Folder folder;
  std::vector<uint8_t> buf(size_t(t.blocks) * 2048, 0x5A);
  int event = eventfd(0, EFD_CLOEXEC);
  uint32_t lba = 0;
  for (auto _ : state) {
    SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_Target = uint8_t(t.drive);
    srb.SRB_Flags = uint8_t((t.direction == 1 ? SRB_DIR_IN : SRB_DIR_OUT) | SRB_EVENT_NOTIFY);
    srb.SRB_BufLen = uint32_t(buf.size());
    srb.SRB_BufPointer = buf.data();
    srb.SRB_SenseLen = SENSE_LEN;
    srb.SRB_CDBLen = 10;
    srb.SRB_PostProc = event;
    Cdb10(srb.CDBByte, t.opcode, lba, t.blocks);
    SendASPI32Command(&srb);
    uint64_t signalled = 0;
    // The read blocks until the event is signalled and resets its counter to zero, so the next
    // pass waits for its own command. SRB_Status is looked at only after that.
    if (::read(event, &signalled, sizeof signalled) != sizeof signalled ||
        srb.SRB_Status != SS_COMP) {
      state.SkipWithError("command failed");
      break;
    }
    lba = (lba + t.blocks) % (kSpan - t.blocks);
  }
  ::close(event);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

BENCHMARK_CAPTURE(Direct, read10_31, kRead);
BENCHMARK_CAPTURE(Direct, write10_32, kWrite);
BENCHMARK_CAPTURE(Aspi, read10_31, kRead);
BENCHMARK_CAPTURE(Aspi, write10_32, kWrite);

}  // namespace
