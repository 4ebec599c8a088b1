// Sector of every item of laid-out projects, and the header's path tables and
// extents.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "zenloCDBC.h"

namespace {

// Small projects are filled through Add, laid out and turned into an in-memory header by LayOut,
// and then checked both through the burner's fields and through the bytes of that header. Sector
// finds a 2048-byte sector in the stream, and Records decodes a directory extent into Record
// values, with "." and ".." at indexes 0 and 1 and the entries from index 2. Contents and options
// that affect the layout must be set before LayOut, since the checks read what it left behind. The
// last test writes the header to disk as an image and compares the trees that five external
// programs report.
struct Record {
  std::string Identifier;
  uint32_t Extent, Length;
  uint8_t Flags;
  size_t Offset;  // inside the extent
};

// The top byte is cast before the shift because a value of 0x80 or more moved up by 24 would not
// fit a signed int. The bytes 96 00 00 00 give 150.
uint32_t LE32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Used for the M path table, which stores its extents with the most significant byte first; 00 00
// 00 96 gives 150.
uint32_t BE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

class Layout : public ::testing::Test {
 protected:
  // Also called by hand inside loops to empty the project between cases. There a failed ASSERT
  // leaves only this function and the loop goes on, whereas a failure in the framework's own call
  // skips the test body.
  void SetUp() override { ASSERT_TRUE(Burner.ClearProject(65535, 8191)); }

  // Writes a real file of Size bytes into the temporary folder, then adds it by path. Destination
  // is created on demand, so ForceDirectory has to succeed for a folder that already exists, the
  // root included. Entries keep the order of these calls, which the index-based checks rely on.
  void Add(const std::string& Destination, const std::string& Name, size_t Size) {
    ASSERT_TRUE(Burner.ForceDirectory(Destination));
    ASSERT_EQ(Burner.AddFile(Destination, Source.Write(Name, std::string(Size, 'x')), false), 1);
  }

  // The layout comes first because the header records the sector numbers it settles. It may be
  // called again on the same project, as the boot image test does after deleting a file.
  void LayOut() {
    ASSERT_TRUE(Burner.LayoutImage(true, nullptr));
    ASSERT_TRUE(Burner.BuildImageHeader(true, nullptr));
  }

  // There is no bounds check, so n must lie below the header's sector count, for example below 150
  // in a small project. The pointer should not be kept across another LayOut, which may reallocate
  // the stream.
  const uint8_t* Sector(int64_t n) const { return Burner.HeaderStream.data() + n * 2048; }

  // The records of one directory extent as the header holds them.
  std::vector<Record> Records(int64_t FirstSector, int64_t Bytes) const {
    std::vector<Record> out;
    const uint8_t* base = Sector(FirstSector);
    // Bytes is expected to be a whole number of sectors. Byte 0 of a record is its own length, so
    // adding it leads to the next one.
    for (size_t at = 0; at < static_cast<size_t>(Bytes);) {
      const uint8_t* r = base + at;
      if (r[0] == 0) {  // rest of the sector is zero
        // A directory record never crosses a sector boundary, so a zero length means the next one,
        // if any, starts at the following sector: from offset 2004 the scan jumps to 2048.
        at = (at / 2048 + 1) * 2048;
        continue;
      }
      // The identifier is copied as raw bytes, its length at byte 32 and its text from byte 33. A
      // Joliet name therefore comes back with two bytes for each UTF-16 unit.
      out.push_back({std::string(reinterpret_cast<const char*>(r) + 33, r[32]), LE32(r + 2),
                     LE32(r + 10), r[25], at});
      at += r[0];
    }
    return out;
  }

  TZenloCDBurner Burner;
  // Keeps its files when SetUp clears the project, so a second case writes the same source names
  // again.
  TempDir Source;
};

TEST_F(Layout, OneSmallFileWithAndWithoutJoliet) {
  struct Case {
    bool joliet;
    int32_t terminator, isoL, isoM, jolietL, jolietM, isoDir, jolietDir;
  };
  // With Joliet a second volume descriptor takes sector 17, which pushes the terminator to 18, and
  // two more path tables push the ISO directory to 23. Without it the terminator is at 17, the
  // directory at 20, and the Joliet locations must read 0.
  for (Case c : {Case{true, 18, 19, 20, 21, 22, 23, 24}, Case{false, 17, 18, 19, 20, 0, 20, 0}}) {
    // Without this the second case would find one.txt from the first one still in the project.
    SetUp();
    Add("\\", "one.txt", 1);
    Burner.JolietFileSystem = c.joliet;
    Burner.WritePostGap = true;
    LayOut();
    EXPECT_EQ(Burner.IsoPathTableL, c.isoL);
    EXPECT_EQ(Burner.IsoPathTableM, c.isoM);
    EXPECT_EQ(Burner.JolietPathTableL, c.jolietL);
    EXPECT_EQ(Burner.JolietPathTableM, c.jolietM);
    // The root is the sole directory: 8 fixed bytes, a one-byte identifier and one byte of
    // padding.
    EXPECT_EQ(Burner.IsoPathTableBytes, 10);
    EXPECT_EQ(Burner.IsoDirArea, c.isoDir);
    EXPECT_EQ(Burner.JolietDirArea, c.jolietDir);
    // The padding fills the gap between the last directory sector and sector 150. With Joliet the
    // directories occupy 23 and 24, which leaves 150 - 23 - 2 = 125 sectors.
    EXPECT_EQ(Burner.LeadPadding, 150 - c.isoDir - (c.joliet ? 2 : 1));
    EXPECT_EQ(Burner.FirstFileLocation, 150);
    EXPECT_EQ(Burner.FileSectors, 1);
    EXPECT_EQ(Burner.VolumeSize, 151);
    EXPECT_EQ(Burner.ImageSize, 151);
    EXPECT_EQ(Burner.GetImageSize(), 300);
    // Changed without another LayOut, so GetImageSize has to look at the flag when it is called.
    Burner.WritePostGap = false;
    EXPECT_EQ(Burner.GetImageSize(), 151);

    // The stream ends where the file data begins; descriptors at 16, 17 and the
    // terminator.
    ASSERT_EQ(Burner.HeaderStream.size(), 150u * 2048);
    EXPECT_EQ(Sector(16)[0], 1);
    EXPECT_EQ(Sector(c.terminator)[0], 0xFF);
    if (c.joliet) {
      EXPECT_EQ(Sector(17)[0], 2);
    }
    EXPECT_EQ(Burner.DescriptorCopyLength, (c.terminator + 1) * 2048);
    // This index is one past the counted bytes, so the copy's buffer must extend beyond
    // DescriptorCopyLength.
    EXPECT_EQ(Burner.DescriptorCopy[Burner.DescriptorCopyLength], 0xFF);
    EXPECT_EQ(Burner.DescriptorCopy[16 * 2048], 1);

    const auto iso = Records(c.isoDir, 2048);
    ASSERT_EQ(iso.size(), 3u);
    EXPECT_EQ(iso[2].Identifier, "ONE.TXT;1");
    EXPECT_EQ(iso[2].Extent, 150u);
    EXPECT_EQ(iso[2].Length, 1u);
    EXPECT_EQ(iso[0].Extent, static_cast<uint32_t>(c.isoDir));
    EXPECT_EQ(iso[1].Extent,
              static_cast<uint32_t>(c.isoDir));  // the root's parent is itself
  }
}

TEST_F(Layout, FloppyBootImageFollowsTheDirectories) {
  Add("\\", "one.txt", 1);
  Burner.BootImageFile = Source.Write("boot/floppy.img", std::string(1474560, '\xF6'));
  Burner.BootImageEnabled = true;
  LayOut();
  EXPECT_TRUE(Burner.BootImageEnabled);
  // The boot record sits between the primary and the Joliet descriptor, so everything from Joliet
  // on is one sector later than in a project without a boot image.
  EXPECT_EQ(Sector(17)[0], 0);  // boot record
  EXPECT_EQ(Sector(18)[0], 2);  // Joliet
  EXPECT_EQ(Sector(19)[0], 0xFF);
  EXPECT_EQ(Burner.IsoPathTableL, 20);
  EXPECT_EQ(Burner.IsoDirArea, 24);
  EXPECT_EQ(Burner.JolietDirArea, 25);
  EXPECT_EQ(Burner.BootCatalogLocation, 26);
  EXPECT_EQ(Burner.BootImageLocation, 27);
  // 1474560 / 2048 = 720 sectors, so files start at 27 + 720 = 747. That is already past sector
  // 150, which is why the padding comes out negative and must not move the files.
  EXPECT_EQ(Burner.BootImageSectors, 720);
  EXPECT_LT(Burner.LeadPadding, 0);
  EXPECT_EQ(Burner.FirstFileLocation, 747);
  EXPECT_EQ(Burner.VolumeSize, 748);
  // Header: everything up to the catalog; the boot image itself comes from its
  // file.
  ASSERT_EQ(Burner.HeaderStream.size(), 27u * 2048);
  // The boot record holds the catalog's sector at byte 71. In the catalog the validation entry
  // fills the first 32 bytes, so the default entry has its media type at 33 and the image's sector
  // at 40.
  EXPECT_EQ(LE32(Sector(17) + 71), 26u);
  EXPECT_EQ(Sector(26)[33], 2);  // 1.44 MB floppy
  EXPECT_EQ(LE32(Sector(26) + 40), 27u);
  EXPECT_EQ(Records(24, 2048)[2].Extent, 747u);

  // A boot image file that has gone is left out without a message.
  std::filesystem::remove(Burner.BootImageFile);
  LayOut();
  // The layout itself clears the flag. With the boot record gone, the directory moves back from
  // sector 24 to 23.
  EXPECT_FALSE(Burner.BootImageEnabled);
  EXPECT_EQ(Burner.IsoDirArea, 23);
}

TEST_F(Layout, FilesFollowEachOtherInWholeSectors) {
  Add("\\", "empty.dat", 0);
  Add("\\", "full.dat", 2048);
  Add("\\", "over.dat", 2049);
  Add("\\", "tiny.dat", 1);
  LayOut();
  struct Want {
    const char* id;
    uint32_t extent, length;
  };
  const auto iso = Records(Burner.IsoDirArea, 2048);
  ASSERT_EQ(iso.size(), 6u);
  // An empty file takes no sector and its extent is 0. The 2048-byte file fills sector 150
  // exactly, the 2049-byte one needs 151 and 152, and the last one lands on 153, which makes 4
  // file sectors.
  for (size_t i = 0; const Want w : {Want{"EMPTY.DAT;1", 0, 0}, Want{"FULL.DAT;1", 150, 2048},
                                     Want{"OVER.DAT;1", 151, 2049}, Want{"TINY.DAT;1", 153, 1}}) {
    EXPECT_EQ(iso[2 + i].Identifier, w.id);
    EXPECT_EQ(iso[2 + i].Extent, w.extent) << w.id;
    EXPECT_EQ(iso[2 + i].Length, w.length) << w.id;
    ++i;
  }
  EXPECT_EQ(Burner.FileSectors, 4);
  EXPECT_EQ(Burner.VolumeSize, 154);
  // The Joliet tree points at the same data.
  const auto joliet = Records(Burner.JolietDirArea, 2048);
  ASSERT_EQ(joliet.size(), 6u);
  EXPECT_EQ(joliet[4].Extent, 151u);
  EXPECT_EQ(joliet[4].Length, 2049u);
}

// 24 records of 48 bytes and 18 of 46 fill the 1980 bytes after "." and "..".
TEST_F(Layout, DirectoryFillingASectorExactly) {
  struct Case {
    int longNames, shortNames;
    int64_t bytes;
  };
  // A long name has 14 characters with ";1", so 33 + 14 is padded to 48; a short one has 13 and
  // needs 46. Swapping one short name for a long one makes the total 2050 bytes, so the last
  // record no longer fits at offset 2004 and opens a second sector.
  for (Case c : {Case{24, 18, 2048}, Case{25, 17, 4096}}) {
    SetUp();
    Burner.JolietFileSystem = false;
    // Shared by both loops so that no two names are alike, while the large bases keep the digit
    // count, and so the record size, constant.
    int n = 0;
    for (int i = 0; i < c.longNames; ++i)
      Add("\\", "L" + std::to_string(1000000 + n++) + ".TXT", 0);
    for (int i = 0; i < c.shortNames; ++i)
      Add("\\", "S" + std::to_string(100000 + n++) + ".TXT", 0);
    LayOut();
    EXPECT_EQ(Burner.RootDirectory->IsoSize, c.bytes);
    EXPECT_EQ(Burner.IsoDirBytes, c.bytes);
    const auto records = Records(Burner.IsoDirArea, c.bytes);
    ASSERT_EQ(records.size(), static_cast<size_t>(2 + c.longNames + c.shortNames));
    EXPECT_EQ(records.back().Offset, c.bytes == 2048 ? 2048u - 46 : 2048u);
  }
}

TEST_F(Layout, NestedDirectoriesInPathTablesAndRecords) {
  Add("\\disk\\music\\rock", "song.mp3", 3000);
  ASSERT_TRUE(Burner.ForceDirectory("\\Blue"));
  Add("\\Blue", "sky.txt", 5);
  Burner.JolietFileSystem = false;
  LayOut();
  // Directories: root, DISK, MUSIC, ROCK, BLUE; path-table order root, BLUE,
  // DISK, MUSIC, ROCK.
  ASSERT_EQ(Burner.IsoPathTableBytes, 10 + 12 + 12 + 14 + 12);
  const uint8_t* l = Sector(Burner.IsoPathTableL);
  const uint8_t* m = Sector(Burner.IsoPathTableM);
  struct Want {
    std::string id;
    uint32_t extent;
    uint16_t parent;
  };
  const int32_t area = Burner.IsoDirArea;
  size_t at = 0;
  // The extent is relative to the directory area, where directories lie in the order root, DISK,
  // MUSIC, ROCK, BLUE. The parent is a one-based position in the path table itself: MUSIC names 3
  // because DISK is the third entry, and the root names itself.
  for (const Want& w : {Want{std::string(1, '\0'), 0, 1}, Want{"BLUE", 4, 1}, Want{"DISK", 1, 1},
                        Want{"MUSIC", 2, 3}, Want{"ROCK", 3, 4}}) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(l) + at + 8, l[at]), w.id);
    EXPECT_EQ(LE32(l + at + 2), area + w.extent) << w.id;
    EXPECT_EQ(BE32(m + at + 2), area + w.extent) << w.id;
    EXPECT_EQ(l[at + 6] | l[at + 7] << 8, w.parent) << w.id;
    EXPECT_EQ(m[at + 6] << 8 | m[at + 7], w.parent) << w.id;
    // An identifier of odd length is followed by a padding byte: MUSIC advances by 8 + 5 + 1 = 14.
    // The same offset serves both tables, as they differ only in byte order.
    at += 8 + l[at] + l[at] % 2;
  }
  EXPECT_EQ(l[at], 0);  // zero fill to the sector's end

  const auto music = Records(area + 2, 2048);
  ASSERT_EQ(music.size(), 3u);
  EXPECT_EQ(music[0].Extent, static_cast<uint32_t>(area + 2));
  EXPECT_EQ(music[1].Extent, static_cast<uint32_t>(area + 1));  // ".." is DISK
  EXPECT_EQ(music[2].Identifier, "ROCK");
  EXPECT_EQ(music[2].Extent, static_cast<uint32_t>(area + 3));
  EXPECT_EQ(music[2].Length, 2048u);
  EXPECT_EQ(music[2].Flags, 0x02);
  // Files in creation order: song first.
  EXPECT_EQ(Records(area + 3, 2048)[2].Extent, 150u);
  // song.mp3 has 3000 bytes and takes sectors 150 and 151, so sky.txt begins at 152.
  EXPECT_EQ(Records(area + 4, 2048)[2].Extent, 152u);
}

TEST_F(Layout, PathTableOfExactlyTwoSectorsIsNotPadded) {
  // 10 + 251 records of 16 bytes + 7 of 10 bytes = 4096.
  for (int i = 0; i < 251; ++i) Add("\\D" + std::to_string(1000000 + i), "f.txt", 0);
  for (char c = 'a'; c < 'a' + 7; ++c) Add(std::string("\\") + c, "f.txt", 0);
  Burner.JolietFileSystem = false;
  LayOut();
  EXPECT_EQ(Burner.IsoPathTableBytes, 4096);
  // A rounding that added a sector to an exact multiple of 2048 would give a distance of 3 here.
  EXPECT_EQ(Burner.IsoPathTableM, Burner.IsoPathTableL + 2);
  EXPECT_EQ(Burner.IsoDirArea, Burner.IsoPathTableM + 2);
}

TEST_F(Layout, HiddenEntriesAndClashingNames) {
  Add("\\", ".hidden", 1);
  ASSERT_TRUE(Burner.ForceDirectory("\\Projects 2024 alpha"));
  ASSERT_TRUE(Burner.ForceDirectory("\\Projects 2024 beta"));
  Add("\\Projects 2024 alpha", "a.txt", 0);
  Add("\\Projects 2024 beta", "b.txt", 0);
  // Two long names from different source folders get the same 8.3 name there.
  for (const char* folder : {"one", "two"}) {
    const std::string path =
        Source.Write(std::string(folder) + "/Some Long Name " + folder + ".txt", "");
    ASSERT_EQ(Burner.AddFile("\\", path, false), 1);
  }
  ListingRecord hidden;
  hidden.Name = ".config";
  // 0x10 marks a directory and 0x02 a hidden entry in Windows file attributes.
  hidden.Attr = 0x12;
  ASSERT_TRUE(Burner.AddDirectoryEntry(Burner.RootDirectory, hidden));
  LayOut();
  const auto iso = Records(Burner.IsoDirArea, 2048);
  ASSERT_EQ(iso.size(), 8u);
  // In a record's flags bit 0 means hidden and bit 1 directory. The file gets 1 from its leading
  // dot alone, while .config, added as a hidden directory, gets 3.
  EXPECT_EQ(iso[2].Flags, 0x01);
  EXPECT_EQ(iso[7].Flags, 0x03);
  // The first folder keeps the shortened name; the second would be identical, so its last two
  // characters give way to "~1".
  EXPECT_EQ(iso[3].Identifier, "PROJECTS_2024");
  EXPECT_EQ(iso[4].Identifier, "PROJECTS_20~1");
  EXPECT_EQ(iso[5].Identifier, "SOMELO~1.TXT;1");
  EXPECT_EQ(iso[6].Identifier, "SOMELO~2.TXT;1");
  EXPECT_EQ(Burner.FindDirectory("\\Projects 2024 beta")->IsoName, "PROJECTS_20~1");
  // The Joliet tree keeps the names as they were.
  const auto joliet = Records(Burner.JolietDirArea, 2048);
  // 24 characters with the version suffix, stored as 48 bytes.
  EXPECT_EQ(joliet[6].Identifier.size(), 2 * std::string("Some Long Name two.txt;1").size());
}

// Standard output of a command, and whether it exited with status 0.
std::pair<std::string, bool> RunCommand(const std::string& Command) {
  std::string out;
  FILE* pipe = ::popen((Command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return {out, false};
  char buffer[4096];
  // Output is read to its end before pclose, so the command cannot block on a full pipe. If the
  // program is not installed, the shell's nonzero status makes the result false.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return {out, ::pclose(pipe) == 0};
}

// The first group of every line that matches Pattern, without a version suffix.
std::set<std::string> Matches(const std::string& Text, const std::string& Pattern) {
  std::set<std::string> out;
  std::istringstream lines(Text);
  // regex_match must cover the whole line, so other output of a tool is dropped, and the set makes
  // its listing order irrelevant.
  const std::regex re(Pattern), version(";1$");
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, m, re)) out.insert(std::regex_replace(m[1].str(), version, ""));
  return out;
}

// isoinfo shows a character outside its 8-bit set as "_".
std::set<std::string> Narrowed(const std::set<std::string>& Paths) {
  std::set<std::string> out;
  for (const std::string& p : Paths) {
    std::string narrow;
    // Works on UTF-8 bytes: a lead byte yields one "_" and continuation bytes yield nothing, so
    // "файл.txt" becomes "____.txt".
    for (unsigned char c : p)
      if (c < 0x80)
        narrow += static_cast<char>(c);
      else if (c >= 0xC0)
        narrow += '_';
    out.insert(narrow);
  }
  return out;
}

// A project of folders and empty files is its header alone: outside readers
// must all see it.
TEST_F(Layout, OutsideReadersListTheSameTree) {
  const std::vector<std::string> files = {"Documents/Sub Folder With A Long Name/deep.txt",
                                          "Documents/Some Long Name one.txt",
                                          "Documents/Some Long Name two.txt",
                                          "Документы/файл.txt",
                                          "Projects 2024 alpha/a.txt",
                                          "Projects 2024 beta/b.txt",
                                          "readme.txt",
                                          "A very long file name with spaces.txt",
                                          ".hidden"};
  std::set<std::string> expect = {"Documents", "Documents/Sub Folder With A Long Name", "Документы",
                                  "Projects 2024 alpha", "Projects 2024 beta"};
  for (const std::string& f : files) {
    expect.insert(f);
    const size_t slash = f.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : f.substr(0, slash);
    Add("\\" + std::regex_replace(folder, std::regex("/"), "\\"), f.substr(slash + 1), 0);
  }
  Burner.IdVolume = "Readers";
  LayOut();
  // Empty files add no data sectors, so the header must be as long as the volume; otherwise the
  // file written below would be a truncated image.
  ASSERT_EQ(Burner.HeaderStream.size(), static_cast<size_t>(Burner.VolumeSize) * 2048);
  const std::string iso = Source / "image.iso";
  // The unnamed stream is closed at the end of this statement, so the image is complete on disk
  // before the first reader opens it.
  std::ofstream(iso, std::ios::binary)
      .write(reinterpret_cast<const char*>(Burner.HeaderStream.data()),
             static_cast<std::streamsize>(Burner.HeaderStream.size()));

  const auto [isoinfo, isoinfoOk] = RunCommand("isoinfo -l -J -i " + iso);
  EXPECT_TRUE(isoinfoOk);
  std::set<std::string> listed;
  std::istringstream lines(isoinfo);
  std::smatch m;
  std::string folder;
  // isoinfo prints a heading per directory and then its entries. The heading's path keeps its
  // trailing slash, so it can be put straight before a name, and it is empty for the root.
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, std::regex("Directory listing of /(.*)")))
      folder = m[1].str();
    else if (std::regex_match(line, m, std::regex(".*\\] +(.*?)(;1)? ")) && m[1] != "." &&
             m[1] != "..")
      listed.insert(folder + m[1].str());
  }
  EXPECT_EQ(listed, Narrowed(expect)) << isoinfo;

  const auto [xorriso, xorrisoOk] =
      RunCommand("xorriso -abort_on FAILURE -indev " + iso + " -find /");
  EXPECT_TRUE(xorrisoOk);
  EXPECT_EQ(Matches(xorriso, "'/(.+)'"), expect) << xorriso;

  const auto [sevenZip, sevenZipOk] = RunCommand("7z l -slt " + iso);
  EXPECT_TRUE(sevenZipOk);
  auto sevenZipPaths = Matches(sevenZip, "Path = (.+)");
  // 7z also prints a Path line for the archive itself.
  sevenZipPaths.erase(iso);
  EXPECT_EQ(sevenZipPaths, expect) << sevenZip;

  const auto [bsdtar, bsdtarOk] = RunCommand("bsdtar -tf " + iso);
  EXPECT_TRUE(bsdtarOk);
  auto bsdtarPaths = Matches(bsdtar, "(.+)");
  // bsdtar lists the root directory as ".".
  bsdtarPaths.erase(".");
  EXPECT_EQ(bsdtarPaths, expect) << bsdtar;

  const auto [pycdlib, pycdlibOk] = RunCommand(
      "/usr/bin/python3 -c \"import pycdlib,sys\n"
      "i=pycdlib.PyCdlib(); i.open(sys.argv[1])\n"
      "for p,d,f in i.walk(joliet_path='/'):\n"
      "  for x in d+f: print((p.rstrip('/')+'/'+x)[1:])\" " +
      iso);
  EXPECT_TRUE(pycdlibOk);
  // The script joins folder and name and cuts the leading slash, so "/" and "readme.txt" print as
  // "readme.txt"; Matches then removes a version suffix.
  EXPECT_EQ(Matches(pycdlib, "(.+)"), expect) << pycdlib;
}

}  // namespace
