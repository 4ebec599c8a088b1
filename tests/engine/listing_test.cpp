/*
 * Checks how files on disk turn into listing records, and how single files enter the burner's
 * project. The AlternateNames tests work on plain name lists alone; the Listing tests build a real
 * tree in a temporary folder, read it back through List, Find and Walk, and expect the same short
 * names in the records. The AddFile tests pass a path on to Burner.AddFile and compare its result
 * code, the refusal it records and the entry it stores.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "os/datetime.h"
#include "os/listing.h"
#include "temp_dir.h"
#include "tree_fixture.h"

namespace fs = std::filesystem;

namespace {

// Sets access and modification time alike, to a whole second. AT_SYMLINK_NOFOLLOW makes a link
// change its own times, not those of its target. A failing ASSERT_EQ leaves only this helper: the
// calling test is marked as failed but runs on.
void SetModified(const std::string& path, const TDateTimeFields& local) {
  const timespec times[2] = {{DateTimeToTime(EncodeDateTime(local)), 0},
                             {DateTimeToTime(EncodeDateTime(local)), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

TEST(AlternateNames, SynthesisedLikeAWindowsFileSystem) {
  struct Case {
    const char* what;
    std::vector<std::string> names, alternate;
  };
  // An empty alternate means the name is already valid 8.3. Otherwise the base is cut to six
  // characters to leave room for ~1, and the extension to three: "photo.jpeg" gives PHOTO~1.JPE.
  // Numbers count per base and extension together, so "Some Longer.doc" starts again at ~1 beside
  // two .TXT names, and a number that a real file already holds is passed over.
  const Case cases[] = {
      {"valid 8.3 names get none", {"README", "readme.txt", "A-B_C$.{}!"}, {"", "", ""}},
      {"spaces dropped", {"Some Long Name"}, {"SOMELO~1"}},
      {"numbered within the folder",
       {"Some Long Name.txt", "Some Long Names.txt", "Some Longer.doc"},
       {"SOMELO~1.TXT", "SOMELO~2.TXT", "SOMELO~1.DOC"}},
      {"real 8.3 names are skipped", {"SOMELO~1.TXT", "Some Long Name.txt"}, {"", "SOMELO~2.TXT"}},
      {"last dot starts the extension",
       {"archive.tar.gz", "photo.jpeg"},
       {"ARCHIV~1.GZ", "PHOTO~1.JPE"}},
      {"leading dot is not an extension", {".bashrc"}, {"BASHRC~1"}},
      {"other characters become _",
       {"a+b.txt", "Мой диск.txt", "\xFF\xFE.txt"},
       {"A_B~1.TXT", "______~1.TXT", "__~1.TXT"}},
      {"only dots", {"..."}, {"_~1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeAlternateNames(c.names), c.alternate) << c.what;
}

TEST(AlternateNames, TenAndMoreShortenTheBase) {
  std::vector<std::string> names;
  // Base, tilde and digits share eight characters, so ~9 leaves six letters, ~10 five and ~100
  // four. Index i gets number i + 1, and 120 names cross both steps.
  for (int i = 0; i < 120; ++i) names.push_back("Holiday picture " + std::to_string(i) + ".jpg");
  const std::vector<std::string> alternate = MakeAlternateNames(names);
  EXPECT_EQ(alternate[0], "HOLIDA~1.JPG");
  EXPECT_EQ(alternate[8], "HOLIDA~9.JPG");
  EXPECT_EQ(alternate[9], "HOLID~10.JPG");
  EXPECT_EQ(alternate[98], "HOLID~99.JPG");
  EXPECT_EQ(alternate[99], "HOLI~100.JPG");
  // A set drops duplicates, so equal sizes prove that shortening the base never made two names
  // collide.
  EXPECT_EQ(std::set<std::string>(alternate.begin(), alternate.end()).size(), names.size());
}

TEST(Listing, ReportsKindsAttributesDatesAndSizes) {
  TempDir dir;
  dir.Write("Some Long Name", "12345");
  dir.Write(".hidden", "");
  fs::create_directory(dir / "Sub Folder");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("Some Long Name", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  SetModified(dir / "Some Long Name", {2007, 6, 15, 13, 45, 30, 0});

  TListing listing;
  std::map<std::string, TListingEntry> byName;
  // Keyed by name so that the checks below don't depend on the order List returns.
  for (TListingEntry& e : listing.List(dir.path().string())) byName[e.Record.Name] = e;
  // All six entries count, the pipe and the dangling link included; "." and ".." are not reported.
  ASSERT_EQ(byName.size(), 6u);
  struct Case {
    std::string name;
    TListingKind kind;
    int32_t attr;
    int64_t size;
    std::string alternate;
  };
  // A link is described by its target, hence kind File and size 5 for "link", while one without a
  // target is Unreadable. The leading dot of ".hidden" adds 0x02 to the 0x20 of a plain file. The
  // last three names are valid 8.3 and so have no alternate.
  for (const Case& c : {Case{"Some Long Name", TListingKind::File, 0x20, 5, "SOMELO~1"},
                        Case{".hidden", TListingKind::File, 0x22, 0, "HIDDEN~1"},
                        Case{"Sub Folder", TListingKind::Folder, 0x10, 0, "SUBFOL~1"},
                        Case{"pipe", TListingKind::Special, 0, 0, ""},
                        Case{"link", TListingKind::File, 0x20, 5, ""},
                        Case{"dangling", TListingKind::Unreadable, 0, 0, ""}}) {
    // For a name the listing lacks, operator[] makes a blank entry, and at least the FullPath
    // check then fails.
    const TListingEntry& e = byName[c.name];
    EXPECT_EQ(e.Kind, c.kind) << c.name;
    EXPECT_EQ(e.Record.Attr, c.attr) << c.name;
    EXPECT_EQ(e.Record.Size, c.size) << c.name;
    EXPECT_EQ(e.Record.AlternateName, c.alternate) << c.name;
    EXPECT_EQ(e.FullPath, dir / c.name) << c.name;
  }
  EXPECT_EQ(byName["Some Long Name"].Record.DosTime,
            DateTimeToDosTime(EncodeDateTime({2007, 6, 15, 13, 45, 30, 0})));

  // Find must give a single path the same alternate name as the listing of its whole folder.
  const std::optional<TListingEntry> one = listing.Find(dir / "Some Long Name");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Record.AlternateName, "SOMELO~1");
  EXPECT_EQ(one->Record.Size, 5);
  // List reports the dangling link as Unreadable, but Find returns nothing for it, just as for a
  // missing path.
  EXPECT_FALSE(listing.Find(dir / "dangling"));
  EXPECT_FALSE(listing.Find(dir / "missing"));
  EXPECT_TRUE(listing.List(dir / "missing").empty());
}

TEST(Listing, FindSeesNewFilesOfAListedFolder) {
  TempDir dir;
  dir.Write("Long name one.txt", "");
  TListing listing;
  EXPECT_EQ(listing.Find(dir / "Long name one.txt")->Record.AlternateName, "LONGNA~1.TXT");
  // Created after the first Find has looked at the folder. Both names shorten to LONGNA with
  // extension TXT, so the new file must be noticed and numbered ~2 next to the first.
  dir.Write("Long name zzz.txt", "");
  EXPECT_EQ(listing.Find(dir / "Long name zzz.txt")->Record.AlternateName, "LONGNA~2.TXT");
}

TEST(Listing, WalkFollowsFolderLinksAndStopsAtCycles) {
  TempDir dir;
  fs::create_directories(dir / "a/b");
  fs::create_directory(dir / "other");
  dir.Write("a/b/f.txt", "x");
  dir.Write("other/o.txt", "y");
  // Seen from a/b this leads back to the temporary folder itself, which is being walked, so it is
  // reported as a cycle and not entered.
  ASSERT_EQ(symlink("../..", (dir / "a/b/up").c_str()), 0);
  // Leads to a folder that is not an ancestor, so it is entered, and o.txt shows up twice: under
  // a/side and under other. Only folders on the current path make a cycle, not those merely seen
  // elsewhere.
  ASSERT_EQ(symlink("../other", (dir / "a/side").c_str()), 0);

  std::vector<std::string> seen;
  // The relative argument is the path of the containing folder, empty at the top, where no slash
  // may be added.
  TListing().Walk(dir.path().string(), [&](const TListingEntry& e, const std::string& relative) {
    const char* kind = e.Kind == TListingKind::Cycle ? " cycle" : "";
    seen.push_back((relative.empty() ? "" : relative + "/") + e.Record.Name + kind);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a/b", "a/b/f.txt", "a/b/up cycle", "a/side",
                                            "a/side/o.txt", "other", "other/o.txt"}));
}

// GoogleTest makes a new fixture for each test, so each starts with its own source folder.
class AddFileTest : public TreeTest {
 protected:
  TempDir Dir;
};

TEST_F(AddFileTest, ResultsAndRefusals) {
  Dir.Write("Some Long Name", "abc");
  ASSERT_EQ(mkfifo((Dir / "pipe").c_str(), 0600), 0);
  fs::create_directory(Dir / "folder");
  Burner.ForceDirectory("\\Dest");
  struct Case {
    std::string destination, source;
    int32_t result;
    std::optional<TRefusalReason> reason;
  };
  // The rows share one project and run in order: the second is refused only because the first has
  // added the file. A result of 1 doesn't mean that something was added, as the pipe and the
  // folder give it too; the refusal tells the difference.
  const Case cases[] = {
      {"\\Dest", Dir / "Some Long Name", 1, std::nullopt},
      {"\\Dest", Dir / "Some Long Name", 1, TRefusalReason::AlreadyPresent},
      {"\\None", Dir / "Some Long Name", 0, TRefusalReason::InvalidDestination},
      {"\\Dest", Dir / "missing", -1, TRefusalReason::SourceMissing},
      {"\\Dest", Dir / "pipe", 1, TRefusalReason::NotRegularFile},
      {"\\Dest", Dir / "folder", 1, TRefusalReason::NotRegularFile},
  };
  for (const Case& c : cases) {
    Burner.Refusals.clear();
    EXPECT_EQ(Burner.AddFile(c.destination, c.source, false), c.result) << c.source;
    if (c.reason) {
      ASSERT_EQ(Burner.Refusals.size(), 1u) << c.source;
      EXPECT_EQ(Burner.Refusals[0].Reason, *c.reason) << c.source;
      EXPECT_EQ(Burner.Refusals[0].Source, c.source);
    } else {
      EXPECT_TRUE(Burner.Refusals.empty()) << c.source;
    }
  }
  // The folder is found in spite of its different case. A name without an extension is stored with
  // a closing dot, in the long and the short form alike.
  const TFEntry* e = Burner.FindEntry(Burner.FindDirectory("\\dest"), "Some Long Name.");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ShortName, "SOMELO~1.");
  EXPECT_EQ(e->Size, 3);
  EXPECT_EQ(e->SourcePath, Dir / "Some Long Name");
  EXPECT_EQ(Burner.FileCount(), 2);
  // The repeated file and the missing source record a refusal but write no debug line.
  EXPECT_EQ(Debug, (std::vector<std::pair<std::string, uint8_t>>{
                       {"INVALID DESTINATION PATH", 4},
                       {"NOT A REGULAR FILE \"" + (Dir / "pipe") + "\"", 3},
                       {"NOT A REGULAR FILE \"" + (Dir / "folder") + "\"", 3}}));
}

TEST_F(AddFileTest, UseSourcePathBuildsTheFolders) {
  fs::create_directory(Dir / "music");
  Dir.Write("music/song.mp3", "");
  ASSERT_EQ(Burner.AddFile("\\ignored", Dir / "music/song.mp3", true), 1);
  // With the last argument true the project folders follow the full source path, slashes turned
  // into backslashes, and not the destination given.
  std::string projectPath = Dir / "music";
  std::replace(projectPath.begin(), projectPath.end(), '/', '\\');
  const TDEntry* folder = Burner.FindDirectory(projectPath);
  ASSERT_NE(folder, nullptr);
  EXPECT_NE(Burner.FindEntry(folder, "song.mp3"), nullptr);
}

// Sparse files on both sides of 4 GiB keep their exact 64-bit sizes.
TEST_F(AddFileTest, FourGiBBoundary) {
  for (auto [name, size] :
       {std::pair{"max.bin", (1ll << 32) - 1}, std::pair{"big.bin", (1ll << 32) + 1}}) {
    Dir.Write(name, "");
    ASSERT_EQ(truncate((Dir / name).c_str(), size), 0);
    EXPECT_EQ(Burner.AddFile("\\", Dir / name, false), 1);
  }
  ASSERT_EQ(Burner.FileCount(), 2);
  // Cut to 32 bits, the second size would come out as 1.
  EXPECT_EQ(Burner.Files[0]->Size, (1ll << 32) - 1);
  EXPECT_EQ(Burner.Files[1]->Size, (1ll << 32) + 1);
  EXPECT_TRUE(Burner.Refusals.empty());
}
