// Discs on the emulated writer for engine tests: volumes made by xorriso, written or pressed onto
// drive 0 at time scale 0, and a burner that has that drive selected.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "vdrive_control.h"
#include "zenloASPI.h"
#include "zenloCDBC.h"

namespace disc {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs a shell command and returns its standard output; the test fails when it exits non-zero.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return out;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A volume of the files below source, made by xorriso with UTC record dates. extra goes to the
// command line as it is ("-J", "-C 0,20000 -M disc.img", ...).
inline std::string MakeVolume(const std::string& source, const std::string& iso,
                              const std::string& extra) {
  Shell("TZ=UTC xorriso -as mkisofs -quiet " + extra + " -o " + Quote(iso) + " " + Quote(source) +
        " 2>/dev/null");
  return iso;
}

// Path (from "/") to {extent, size} of every file of a volume, as pycdlib reads it.
inline std::map<std::string, std::pair<uint32_t, uint32_t>> FileExtents(const std::string& iso,
                                                                        bool joliet) {
  const std::string tree = joliet ? "joliet_path" : "iso_path";
  const std::string script =
      "import pycdlib,sys\n"
      "iso=pycdlib.PyCdlib(); iso.open(sys.argv[1])\n"
      "for path,dirs,files in iso.walk(" +
      tree +
      "='/'):\n"
      "  for f in files:\n"
      "    p=path.rstrip('/')+'/'+f\n"
      "    r=iso.get_record(" +
      tree +
      "=p)\n"
      "    print(p, r.extent_location(), r.get_data_length(), sep='\\t')\n";
  std::istringstream lines(Shell("/usr/bin/python3 -c " + Quote(script) + " " + Quote(iso)));
  std::map<std::string, std::pair<uint32_t, uint32_t>> out;
  std::string path, extent, size;
  while (std::getline(lines, path, '\t') && std::getline(lines, extent, '\t') &&
         std::getline(lines, size))
    out[path] = {static_cast<uint32_t>(std::stoul(extent)),
                 static_cast<uint32_t>(std::stoul(size))};
  return out;
}

// Replaces the only occurrence of from (same length as to) in the image; fails the test otherwise.
inline void Patch(const std::string& iso, const std::string& from, const std::string& to) {
  std::string bytes = ReadAll(iso);
  const size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(from, at + 1), std::string::npos);
  ASSERT_EQ(from.size(), to.size());
  bytes.replace(at, to.size(), to);
  WriteAll(iso, bytes);
}

inline std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// Offset in the image of the directory record whose identifier is id (raw bytes).
inline size_t RecordOffset(const std::string& iso, const std::string& id) {
  const std::string bytes = ReadAll(iso);
  const std::string key = std::string(1, static_cast<char>(id.size())) + id;
  const size_t at = bytes.find(key);
  EXPECT_NE(at, std::string::npos) << "no record for the identifier";
  return at == std::string::npos ? 0 : at - 32;
}

inline void PutBytes(const std::string& iso, size_t offset, const std::vector<uint8_t>& value) {
  std::string bytes = ReadAll(iso);
  for (size_t i = 0; i < value.size(); ++i) bytes[offset + i] = static_cast<char>(value[i]);
  WriteAll(iso, bytes);
}

// Both-endian 32-bit field.
inline std::vector<uint8_t> Both32(uint32_t v) {
  return {uint8_t(v),       uint8_t(v >> 8),  uint8_t(v >> 16), uint8_t(v >> 24),
          uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),  uint8_t(v)};
}

// Raw MMC commands straight to drive 0.
inline int Execute(std::vector<uint8_t> cdb, int direction, uint8_t* data, uint32_t length) {
  uint8_t sense[32] = {};
  uint32_t moved = 0;
  return vdrive_execute(0, cdb.data(), cdb.size(), direction, data, length, sense, sizeof sense,
                        &moved);
}

// WRITE (10) of a whole image from lba on, 32 sectors at a time, then SYNCHRONIZE CACHE.
inline void WriteImageAt(const std::string& iso, uint32_t lba) {
  std::string bytes = ReadAll(iso);
  bytes.resize((bytes.size() + 2047) / 2048 * 2048);
  const uint32_t sectors = static_cast<uint32_t>(bytes.size() / 2048);
  for (uint32_t done = 0; done < sectors;) {
    const uint32_t n = std::min<uint32_t>(32, sectors - done);
    const uint32_t at = lba + done;
    ASSERT_EQ(Execute({0x2A, 0, uint8_t(at >> 24), uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at),
                       0, 0, uint8_t(n), 0},
                      2, reinterpret_cast<uint8_t*>(bytes.data()) + size_t{done} * 2048, n * 2048),
              0);
    done += n;
  }
  ASSERT_EQ(Execute({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 0), 0);
}

// Writes an image as one track at lba on the sequential medium of drive 0 and closes the
// session, leaving the disc appendable or closing it.
inline void WriteSession(const std::string& iso, uint32_t lba, bool appendable = true) {
  // Write parameters page: track at once, multi-session 11b or 00b, track mode 4, mode 1 blocks.
  std::vector<uint8_t> page(8 + 52, 0);
  uint8_t* p = page.data() + 8;
  p[0] = 0x05, p[1] = 0x32, p[2] = 0x01, p[3] = appendable ? 0xC4 : 0x04, p[4] = 0x08;
  p[15] = 150;
  ASSERT_EQ(Execute({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(page.size()), 0}, 2, page.data(),
                    static_cast<uint32_t>(page.size())),
            0);
  WriteImageAt(iso, lba);
  ASSERT_EQ(Execute({0x5B, 0, 0x01, 0, 0, 0xFF, 0, 0, 0, 0}, 0, nullptr, 0), 0);
  ASSERT_EQ(Execute({0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 0), 0);
}

// Writes an image at sector 0 of the overwritable medium of drive 0 (formatted first).
inline void WriteInPlace(const std::string& iso) {
  // Full format: 2,295,104 blocks of format type 26h.
  uint8_t list[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
  ASSERT_EQ(Execute({0x04, 0x11, 0, 0, 0, 0}, 2, list, sizeof list), 0);
  WriteImageAt(iso, 0);
}

// The drive answers at once at time scale 0, so the readiness waits need not sleep either.
class InstantBurner : public TZenloCDBurner {
 protected:
  void Sleep(uint32_t) override {}
};

// Points the emulated writer at Folder: the library the engine loads reads the variable, this
// process's own copy of the drive is told directly; both share the folder. A fixture holds it
// between its scratch folder and its burner, whose constructor already scans for drives, and
// at its end unloads the library: a burner made later with the last test's folder still named
// would make that folder again once it is gone.
struct TEmulatedState {
  explicit TEmulatedState(const std::string& Folder) {
    EXPECT_EQ(::setenv("ORVENNA_VDRIVE_STATE", Folder.c_str(), 1), 0);
    EXPECT_EQ(vdrive_set_state_dir(Folder.c_str()), 0);
  }
  ~TEmulatedState() { zenloASPI::CloseASPILayer(); }
  TEmulatedState(const TEmulatedState&) = delete;
  TEmulatedState& operator=(const TEmulatedState&) = delete;
};

// A burner with emulated drive 0 selected, its state in a scratch folder, every command
// instant. Debug messages are collected in Messages.
class EmulatedDiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vdrive_set_time_scale(0, 0), 0);
    burner.OnDebugMessage = [this](TObject*, const std::string& text, uint8_t type) {
      Messages.push_back({text, type});
    };
    ASSERT_TRUE(burner.InitASPI(true, ""));
    ASSERT_FALSE(burner.Devices.empty());
    burner.SetDeviceID(burner.Devices[0]);
  }

  // Puts an image into drive 0 as a pressed disc and starts a fresh project.
  void Press(const std::string& iso) {
    ASSERT_EQ(vdrive_insert_pressed(0, iso.c_str()), 0);
    Settle();
    burner.ClearProject(65535, 8191);
  }

  void Insert(const char* kind) {
    ASSERT_EQ(vdrive_insert_blank(0, kind), 0);
    Settle();
  }

  // Takes the unit attention of a medium change, as a page does with its first TEST UNIT READY.
  void Settle() {
    burner.TestUnitReady(5000);
    Execute({0x00, 0, 0, 0, 0, 0}, 0, nullptr, 0);
  }

  // The debug messages so far, one a line, for failure output.
  std::string Log() const {
    std::string out;
    for (const auto& [text, type] : Messages) out += std::to_string(type) + " " + text + "\n";
    return out;
  }

  bool Logged(const std::string& text, uint8_t type) const {
    for (const auto& [t, k] : Messages)
      if (t == text && k == type) return true;
    return false;
  }

  // A file with the given bytes below the source folder, its time 2021-03-04 05:06:08 UTC.
  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = scratch.Write("src/" + name, bytes);
    Shell("touch -d '2021-03-04 05:06:08 UTC' " + Quote(path));
    return path;
  }

  TempDir scratch;
  TEmulatedState state{scratch / "vdrive"};
  InstantBurner burner;
  std::vector<std::pair<std::string, uint8_t>> Messages;
};

// The date Source gives its files, as the entries carry it.
inline TDateTime SourceDate() {
  return 44259.0 + (5 * 3600 + 6 * 60 + 8) / 86400.0;
}

// The entry of that long name in a directory's child list.
inline const TFEntry* Child(const TDEntry* dir, const std::string& name) {
  for (const TFEntry* e = dir ? dir->FirstChild : nullptr; e; e = e->Next)
    if (e->LongName == name) return e;
  return nullptr;
}

inline std::vector<std::string> ChildNames(const TDEntry* dir) {
  std::vector<std::string> names;
  for (const TFEntry* e = dir->FirstChild; e; e = e->Next) names.push_back(e->LongName);
  return names;
}

}  // namespace disc
