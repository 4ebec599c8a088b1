// orvenna-vdrive's commands, run as their own processes on a test state folder.
#include <fstream>
#include <iterator>

#include "vdrive_fixture.h"

namespace vdtest {
namespace {

// Lets each test act on the same two drives from two sides: Tool runs the command line program in
// its own process, while Burn and the fixture's commands go through the library in this one. The
// state folder in dir_ is what they share, so a change made on one side has to show on the other.
class ToolTest : public VdriveTest {
 protected:
  // A file that can't be opened gives an empty vector, not an error.
  std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Writes a file's blocks at lba in the engine's 27-block steps.
  void Burn(int drive, const std::string& path, uint32_t lba) {
    std::vector<uint8_t> data = ReadFile(path);
    // Pads with zeros to whole blocks: 2049 bytes become 4096, and an empty file stays empty and
    // writes nothing.
    data.resize((data.size() + 2047) / 2048 * 2048, 0);
    uint32_t blocks = uint32_t(data.size() / 2048);
    for (uint32_t done = 0; done < blocks; done += 27) {
      // The last step takes what is left: 60 blocks go out as 27, 27 and 6.
      uint32_t n = std::min(27u, blocks - done), at = lba + done;
      std::vector<uint8_t> part(data.begin() + done * 2048, data.begin() + (done + n) * 2048);
      // A failed ASSERT returns from Burn only; the calling test carries on, already marked as
      // failed.
      ASSERT_TRUE(Out(drive,
                      {0x2A, 0, uint8_t(at >> 24), uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at),
                       0, 0, uint8_t(n), 0},
                      part)
                      .Good());
    }
  }
};

TEST_F(ToolTest, ListInsertEjectShow) {
  EXPECT_EQ(Tool("list").output, "0: cd-rw (blank)\n1: dvd+rw (unformatted)\n");
  struct Row {
    std::string args;
    int exit;
    std::string listed;
  } rows[] = {
      {"insert 0 dvd-r", 0, "0: dvd-r (blank)\n1: dvd+rw (unformatted)\n"},
      {"insert 1 dvd-ram", 0, "0: dvd-r (blank)\n1: dvd-ram (random access)\n"},
      {"insert 0 floppy", 1, "0: dvd-r (blank)\n1: dvd-ram (random access)\n"},
      {"insert 7 cd-r", 1, "0: dvd-r (blank)\n1: dvd-ram (random access)\n"},
      {"eject 1", 0, "0: dvd-r (blank)\n1: no medium\n"},
      {"insert 1 --pressed " + dir_ + "/none.iso", 1, "0: dvd-r (blank)\n1: no medium\n"},
      {"timescale 0 -1", 1, "0: dvd-r (blank)\n1: no medium\n"},
      {"frobnicate", 1, "0: dvd-r (blank)\n1: no medium\n"},
      {"quirk 0 buffer-full sometimes", 1, "0: dvd-r (blank)\n1: no medium\n"},
  };
  // The rows build on each other, so their order matters. The listing is checked after refused
  // commands too, which must leave both drives as the row before left them.
  for (const Row& r : rows) {
    EXPECT_EQ(Tool(r.args).exit, r.exit) << r.args;
    EXPECT_EQ(Tool("list").output, r.listed) << r.args;
  }
  ASSERT_EQ(Tool("timescale 0 0.5").exit, 0);
  std::string shown = Tool("show 0").output;
  // SetUp set the scale to 0 through the library, so 0.5 can only come from the tool's own
  // process.
  EXPECT_NE(shown.find("time scale: 0.5\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("buffer full: stall\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("next writable address: 0\n"), std::string::npos) << shown;
}

TEST_F(ToolTest, FaultsReachTheLibrary) {
  ASSERT_EQ(Tool("fault 0 busy 1").exit, 0);
  // A count of 1 spoils a single command: the first answers BUSY (8), the next is good.
  EXPECT_EQ(Tur(0).status, 8);
  EXPECT_TRUE(Tur(0).Good());
  ASSERT_EQ(Tool("fault 0 open-tray").exit, 0);
  EXPECT_EQ(Tur(0).Code(), Sk(2, 0x3A, 2));
  ASSERT_EQ(Tool("fault 0 not-ready 30").exit, 0);
  ASSERT_EQ(Tool("fault 0 medium-error 5").exit, 0);
  ASSERT_EQ(Tool("fault 0 clear").exit, 0);
  Insert(0, "cd-r");
  Tur(0);  // the medium change
  // The fault waits for the second command with opcode 0x00, TEST UNIT READY, so the first Tur
  // below passes and the second gets BUSY.
  ASSERT_EQ(Tool("fault 0 busy 1 --at 0x00:2").exit, 0);
  // Asked before the first Tur, as the state must read 1 while the fault is still waiting.
  EXPECT_EQ(vdrive_fault_state(0), 1);
  EXPECT_TRUE(Tur(0).Good());
  EXPECT_EQ(Tur(0).status, 8);
  ASSERT_EQ(Tool("fault 0 hold --at 0x2a:1").exit, 0);
  ASSERT_EQ(Tool("fault 0 release").exit, 0);
  ASSERT_EQ(Tool("fault 0 clear").exit, 0);
  EXPECT_EQ(vdrive_fault_state(0), 0);
  EXPECT_EQ(Tool("fault 0 busy many").exit, 1);
  EXPECT_EQ(Tool("fault 0 melt").exit, 1);
  // Each of these has a part missing, a value out of range or an --at that its fault doesn't take.
  for (const char* bad : {"fault 0 hold", "fault 0 open-tray --at 0x2a", "fault 0 busy 1 --at x:1",
                          "fault 0 clear --at 0x2a:1", "fault 0 medium-error 5 --at 0x2a:1",
                          "fault 0 open-tray --at 0x2a:0", "fault 0 max-transfer",
                          "fault 0 max-transfer 65535", "fault 0 max-transfer 65536 --at 0x28:1"})
    EXPECT_EQ(Tool(bad).exit, 1) << bad;
}

TEST_F(ToolTest, ExportWholeDiscAndEachSession) {
  // Two ISO sessions made by genisoimage, burned TAO with the real multisession gap.
  std::string d1 = dir_ + "/d1", d2 = dir_ + "/d2";
  ASSERT_EQ(Shell("mkdir -p " + d1 + " " + d2 + " && echo one > " + d1 + "/a.txt && echo two > " +
                  d2 + "/b.txt"),
            0);
  ASSERT_EQ(Shell("genisoimage -quiet -R -o " + dir_ + "/s1.iso " + d1), 0);
  Insert(0, "cd-r");
  // Track at once with multi-session 3, which lets a further session follow; the second burn
  // depends on it.
  ASSERT_TRUE(WriteParams(0, 1, 3).Good());
  Burn(0, dir_ + "/s1.iso", 0);
  ASSERT_TRUE(Close(0, 2).Good());
  // Track 0xFF asks for the track still to be written, here the first one of the next session.
  uint32_t next = Nwa(TrackInfo(0, 0xFF));
  uint32_t s1Blocks = uint32_t(ReadFile(dir_ + "/s1.iso").size() / 2048);
  ASSERT_EQ(next, s1Blocks + 11400);
  // The -C pair gives the start of the last session and of the new one, and -M merges the old
  // directory. The second image therefore lists a.txt too, with its data still at the address in
  // session 1.
  ASSERT_EQ(Shell("genisoimage -quiet -R -C 0," + std::to_string(next) + " -M " + dir_ +
                  "/s1.iso -o " + dir_ + "/s2.iso " + d2),
            0);
  Burn(0, dir_ + "/s2.iso", next);
  ASSERT_TRUE(Close(0, 2).Good());

  ASSERT_EQ(Tool("export 0 " + dir_ + "/all.img").exit, 0);
  ASSERT_EQ(Tool("export 0 " + dir_ + "/one.img --session 1").exit, 0);
  ASSERT_EQ(Tool("export 0 " + dir_ + "/two.img --session 2").exit, 0);
  std::vector<uint8_t> all = ReadFile(dir_ + "/all.img"), s1 = ReadFile(dir_ + "/s1.iso");
  // std::equal reads s1.size() bytes from all, so a shorter export has to stop the test here.
  ASSERT_GE(all.size(), s1.size());
  EXPECT_TRUE(std::equal(s1.begin(), s1.end(), all.begin()));
  EXPECT_EQ(ReadFile(dir_ + "/one.img"), s1);

  // Shell returns only an exit status, so the listing goes through a file, overwritten on each
  // call. The -R option gives the Rock Ridge names, as a.txt.
  auto files = [&](const std::string& img) {
    std::string out = dir_ + "/files.txt";
    Shell("isoinfo -R -f -i " + img + " > " + out);
    auto bytes = ReadFile(out);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(files(dir_ + "/one.img"), "/a.txt\n");
  // isoinfo gets no session offset, so the export of session 2 must read as an image of its own
  // and still reach the file burned in session 1.
  std::string both = files(dir_ + "/two.img");
  EXPECT_NE(both.find("/a.txt"), std::string::npos) << both;
  EXPECT_NE(both.find("/b.txt"), std::string::npos) << both;
  // The pipe's status is grep's, and -x wants the whole line to be "one": this checks a.txt's
  // data, not just its directory entry.
  EXPECT_EQ(Shell("isoinfo -R -i " + dir_ + "/two.img -x /a.txt | grep -qx one"), 0);
  // Session 3 is the empty one a further recording would open; 4 does not exist.
  std::string shown = Tool("show 0").output;
  EXPECT_NE(shown.find("session 2: complete"), std::string::npos) << shown;
  EXPECT_NE(shown.find("session 3: empty\n"), std::string::npos) << shown;
  for (const char* session : {"3", "4"}) {
    std::string img = dir_ + "/x" + session + ".img";
    EXPECT_EQ(Tool("export 0 " + img + " --session " + session).exit, 1) << session;
    EXPECT_FALSE(std::ifstream(img).good()) << session;
  }
}

}  // namespace
}  // namespace vdtest
