// Files and folders this process may not read. Root reads everything, so these run as an
// ordinary user (the test script runs them so) and are skipped as root.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "os/dispatcher.h"
#include "os/listing.h"
#include "temp_dir.h"
#include "tree_fixture.h"
#include "zenloConst.h"

namespace fs = std::filesystem;

namespace {

// Takes permissions away for the test and gives them back, so that the folder can be removed.
class Locked {
 public:
  Locked(const std::string& path, mode_t mode) : path_(path) {
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path);
  }
  ~Locked() { ::chmod(path_.c_str(), 0700); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  std::string path_;
};

class UnreadableSource : public TreeTest {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) GTEST_SKIP() << "root may read everything";
  }
  TempDir Dir;
};

TEST_F(UnreadableSource, IsLeftOutWhenAddedWithItsPath) {
  struct Case {
    const char* name;
    bool folder;
    mode_t mode;
    TListingKind kind;
    const char* text;  // the refusal's format; nullptr: the file is added
  };
  const Case cases[] = {
      {"none.txt", false, 0000, TListingKind::Denied, zenloConst::kCantReadFile},
      {"write-only.txt", false, 0200, TListingKind::Denied, zenloConst::kCantReadFile},
      {"others-only.txt", false, 0044, TListingKind::Denied, zenloConst::kCantReadFile},
      {"owner-only.txt", false, 0400, TListingKind::File, nullptr},
      {"none", true, 0000, TListingKind::Denied, zenloConst::kCantReadFolder},
      {"not-listable", true, 0300, TListingKind::Denied, zenloConst::kCantReadFolder},
      {"not-searchable", true, 0600, TListingKind::Denied, zenloConst::kCantReadFolder},
      {"owner-only", true, 0700, TListingKind::Folder, zenloConst::kNotRegularFile},
  };
  TListing listing;
  for (const Case& c : cases) {
    const std::string path = Dir / c.name;
    if (c.folder)
      fs::create_directory(path);
    else
      Dir.Write(c.name, "data");
    Locked locked(path, c.mode);
    Burner.Refusals.clear();
    Debug.clear();
    const std::optional<TListingEntry> found = listing.Find(path);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->Kind, c.kind) << c.name;
    EXPECT_EQ(Burner.AddFile("\\", path, false), 1) << c.name;
    const TFEntry* added = Burner.FindEntry(Burner.RootDirectory, c.name);
    if (!c.text) {
      EXPECT_NE(added, nullptr) << c.name;
      EXPECT_TRUE(Burner.Refusals.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(added, nullptr) << c.name;
    const std::string text = FormatMessage(c.text, path.c_str());
    ASSERT_EQ(Burner.Refusals.size(), 1u) << c.name;
    EXPECT_EQ(Burner.Refusals[0].Source, path);
    EXPECT_EQ(Burner.Refusals[0].Text, text);
    EXPECT_EQ(Debug, (std::vector<std::pair<std::string, uint8_t>>{{text, 3}}));
  }
  EXPECT_EQ(Burner.FileCount(), 1);
}

TEST_F(UnreadableSource, WalkVisitsAFolderItMayNotListWithoutEnteringIt) {
  Dir.Write("ok.txt", "ok");
  Dir.Write("locked/inside.txt", "hidden from us");
  Dir.Write("noread.txt", "no");
  Locked folder(Dir / "locked", 0000);
  Locked file(Dir / "noread.txt", 0000);
  std::vector<std::string> seen;
  TListing().Walk(Dir.path().string(), [&](const TListingEntry& e, const std::string& relative) {
    const char* kind = e.Kind == TListingKind::Denied ? " denied" : "";
    seen.push_back((relative.empty() ? "" : relative + "/") + e.Record.Name + kind);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"locked denied", "noread.txt denied", "ok.txt"}));
}

// A boot image that exists but may not be read fails the layout with the engine's message, and
// an image file's start through its event; nothing throws.
TEST_F(UnreadableSource, BootImageIsReportedNotThrown) {
  const std::string boot = Dir.Write("boot.img", std::string(2048, 'b'));
  Locked locked(boot, 0000);
  Dir.Write("src/a.txt", "a");
  ASSERT_EQ(Burner.AddFile("\\", Dir / "src/a.txt", false), 1);
  Burner.BootImageEnabled = true;
  Burner.BootImageFile = boot;
  const std::string text = FormatMessage(zenloConst::kCantOpenFile, boot.c_str());
  EXPECT_FALSE(Burner.LayoutImage(true, nullptr));
  EXPECT_EQ(Burner.LayoutError, text);

  os::TMainThreadQueue queue;
  queue.Install();
  std::vector<std::string> done;
  Burner.OnWriteDone = [&](TObject*, const std::string& error) { done.push_back(error); };
  ASSERT_TRUE(Burner.CreateImageFile(Dir / "out.iso"));
  EXPECT_TRUE(queue.RunUntil([&] { return !done.empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(done, std::vector<std::string>{text});
  EXPECT_FALSE(fs::exists(Dir / "out.iso"));
  while (Burner.ThreadsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Burner.OnWriteDone = nullptr;
}

}  // namespace
