#include <cmath>

#include "os/datetime.h"
#include "temp_dir.h"
#include "tree_fixture.h"
#include "zenloISOLib.h"

using Lines = std::vector<std::pair<std::string, uint8_t>>;

TEST_F(TreeTest, ClearProjectLeavesTheRootAlone) {
  Burner.ForceDirectory("\\a\\b");
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, File("x.txt"), "/x.txt", 0));
  EXPECT_TRUE(Burner.ClearProject(10, 5));
  EXPECT_EQ(Burner.DirectoryCount(), 1);
  EXPECT_EQ(Burner.FileCount(), 0);
  const TDEntry* root = Burner.RootDirectory;
  EXPECT_EQ(root->Path, "\\");
  EXPECT_EQ(root->IsoName, "CD_ROOT");
  EXPECT_EQ(root->JolietName, "CD Root Directory");
  EXPECT_EQ(root->Parent, root);
  EXPECT_EQ(root->FirstChild, nullptr);
  EXPECT_EQ(Burner.IsoOrder, std::vector<TDEntry*>{Burner.RootDirectory});
  EXPECT_EQ(Burner.FindDirectory("\\A"), nullptr);
  EXPECT_EQ(Burner.FindEntry(root, "x.txt"), nullptr);
}

// Tables too small for the root still hold it; what does not fit is refused.
TEST_F(TreeTest, TablesTooSmallForTheRootStillHoldIt) {
  TempDir dir;
  const std::string file = dir.Write("f.txt", "x");
  struct Case {
    int32_t files, directories;
    TRefusalReason folderRefusal;
    bool fileAdded;
  };
  const Case cases[] = {
      {10, 0, TRefusalReason::DirectoryTableFull, true},
      {10, -5, TRefusalReason::DirectoryTableFull, true},
      {-3, 10, TRefusalReason::FileTableFull, false},
      {INT32_MIN, INT32_MIN, TRefusalReason::DirectoryTableFull, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.files) + "/" + std::to_string(c.directories);
    Burner.ClearProject(c.files, c.directories);
    ASSERT_NE(Burner.RootDirectory, nullptr) << what;
    EXPECT_EQ(Burner.FindDirectory("\\"), Burner.RootDirectory) << what;
    EXPECT_EQ(Burner.ForceDirectory("\\a\\b"), nullptr) << what;
    EXPECT_EQ(Burner.AddFile("\\", file, false), 1) << what;
    EXPECT_TRUE(Burner.RemoveEmptyDirectories()) << what;
    EXPECT_EQ(Burner.DirectoryCount(), 1) << what;
    EXPECT_EQ(Burner.FileCount(), c.fileAdded ? 1 : 0) << what;
    std::vector<TRefusalReason> reasons;
    for (const TRefusal& r : Burner.Refusals) reasons.push_back(r.Reason);
    std::vector<TRefusalReason> expected{c.folderRefusal};
    if (!c.fileAdded) expected.push_back(TRefusalReason::FileTableFull);
    EXPECT_EQ(reasons, expected) << what;
  }
}

// Every directory's Path is what DirectoryPathOf builds from its parent chain.
TEST_F(TreeTest, DirectoryPathOfMatchesEveryPath) {
  ASSERT_NE(Burner.ForceDirectory("\\disk\\Music\\rock"), nullptr);
  ASSERT_NE(Burner.ForceDirectory("\\My Documents\\Мой диск"), nullptr);
  ASSERT_NE(Burner.AddDirectory(Burner.FindDirectory("\\disk"), "\\new\\", 0x10), nullptr);
  // Renaming a folder's entry leaves its directory's name and Path alone.
  ASSERT_TRUE(Burner.RenameFile("\\disk", "Music", "Songs", ""));
  ASSERT_NE(Burner.ForceDirectory("\\disk\\music\\jazz"), nullptr);
  EXPECT_EQ(TZenloCDBurner::DirectoryPathOf(Burner.RootDirectory), "\\");
  EXPECT_EQ(TZenloCDBurner::DirectoryPathOf(nullptr), "\\");
  std::vector<std::string> paths;
  for (const auto& d : Burner.Directories) {
    EXPECT_EQ(TZenloCDBurner::DirectoryPathOf(d.get()), d->Path);
    paths.push_back(d->Path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"\\", "\\DISK", "\\DISK\\MUSIC", "\\DISK\\MUSIC\\ROCK",
                                             "\\MY DOCUMENTS", "\\MY DOCUMENTS\\Мой диск",
                                             "\\DISK\\NEW", "\\DISK\\MUSIC\\JAZZ"}));
}

TEST_F(TreeTest, FindDirectoryPaths) {
  TDEntry* music = Burner.ForceDirectory("\\Music");
  ASSERT_NE(music, nullptr);
  struct Case {
    const char* path;
    const TDEntry* expected;
  };
  for (Case c : {Case{"", Burner.RootDirectory}, Case{"\\", Burner.RootDirectory},
                 Case{"\\x", nullptr}, Case{"\\music\\", music}, Case{"\\MUSIC", music},
                 Case{"music", nullptr}, Case{"\\music\\\\", nullptr}, Case{"\\\\", nullptr}})
    EXPECT_EQ(Burner.FindDirectory(c.path), c.expected) << c.path;
}

TEST_F(TreeTest, ForceDirectoryCreatesEveryLevelWithShortNames) {
  TDEntry* rock = Burner.ForceDirectory("\\disk\\music\\rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(Burner.DirectoryCount(), 4);
  EXPECT_EQ(Burner.FileCount(), 3);
  const char* paths[] = {"\\DISK", "\\DISK\\MUSIC", "\\DISK\\MUSIC\\ROCK"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Burner.Directories[i + 1]->Path, paths[i]);
  EXPECT_EQ(Burner.ForceDirectory("\\DISK\\Music\\"), rock->Parent);
  EXPECT_EQ(Burner.ForceDirectory("disk"), rock->Parent->Parent);
  const TDEntry* fresh = Burner.ForceDirectory("\\disk\\new\\");  // a trailing "\" names it too
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Path, "\\DISK\\NEW");

  TDEntry* mine = Burner.ForceDirectory("\\My Documents\\Мой диск");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->IsoName, "________");
  EXPECT_EQ(mine->JolietName, "Мой диск");
  EXPECT_EQ(mine->Path, "\\MY DOCUMENTS\\Мой диск");
  const TFEntry* entry = Burner.FindEntry(mine->Parent, "мой диск");
  EXPECT_EQ(entry, nullptr);  // upper case maps a to z only
  entry = Burner.FindEntry(mine->Parent, "Мой диск");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Directory, mine);
  EXPECT_EQ(entry->ShortName, "________");
  EXPECT_EQ(entry->Attr, 0x10);
  EXPECT_EQ(mine->Parent->IsoName, "MY_DOCUMENTS");
  EXPECT_EQ(Burner.ForceDirectory("\\"), Burner.RootDirectory);
}

TEST_F(TreeTest, DirectoryTableFull) {
  ASSERT_NE(Burner.ForceDirectory("\\d"), nullptr);
  for (int i = 2; i < 8191; ++i)
    ASSERT_NE(Burner.AddDirectory(Burner.FindDirectory("\\d"), std::to_string(i), 0x10), nullptr);
  EXPECT_EQ(Burner.DirectoryCount(), 8191);
  EXPECT_EQ(Burner.ForceDirectory("\\extra"), nullptr);
  EXPECT_EQ(Debug, (Lines{{">>> MAXIMUM DIRECTORIES CAN BE 8191", 3}}));
  EXPECT_EQ(Burner.DirectoryCount(), 8191);
  EXPECT_EQ(Burner.FileCount(), 8190);
  ASSERT_EQ(Burner.Refusals.size(), 1u);
  EXPECT_EQ(Burner.Refusals[0].Reason, TRefusalReason::DirectoryTableFull);
  EXPECT_EQ(Burner.Refusals[0].Source, "\\extra");
}

// A full file table leaves no directory behind without its entry.
TEST_F(TreeTest, FileTableFullAddsNoHalfDirectory) {
  Burner.ClearProject(2, 10);
  ASSERT_NE(Burner.ForceDirectory("\\a"), nullptr);
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, File("f.txt"), "/f.txt", 0));
  EXPECT_EQ(Burner.ForceDirectory("\\b"), nullptr);
  EXPECT_FALSE(Burner.AddFileEntry(Burner.RootDirectory, File("g.txt"), "/g.txt", 0));
  EXPECT_EQ(Debug, (Lines{{"MAXIMUM FILES CAN BE 2", 3}, {"MAXIMUM FILES CAN BE 2", 3}}));
  EXPECT_EQ(Burner.DirectoryCount(), 2);
  EXPECT_EQ(Burner.FileCount(), 2);
  EXPECT_EQ(ChildNames(Burner.RootDirectory), (std::vector<std::string>{"a", "f.txt"}));
  ASSERT_EQ(Burner.Refusals.size(), 2u);
  EXPECT_EQ(Burner.Refusals[0].Reason, TRefusalReason::FileTableFull);
  EXPECT_EQ(Burner.Refusals[1].Source, "/g.txt");
}

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST_F(TreeTest, AddFileEntryNamesAndLimits) {
  const std::string c104 = Repeat("c", 104);
  const std::string cyr104 = Repeat("я", 104);
  const std::string c103 = Repeat("c", 99) + ".txt";
  struct Case {
    const char* what;
    ListingRecord listing;
    std::string longName, shortName;
  };
  // Longer than 103 UTF-16 units: shortened to 103, the extension kept, never refused.
  const Case cases[] = {
      {"no dot", File("README"), "README.", "README."},
      {"8.3 name without dot", File("Some Long Name", "SOMELO~1"), "Some Long Name.", "SOMELO~1."},
      {"lower case 8.3", File("read.me"), "read.me", "READ.ME"},
      {"folder listing keeps its name", Folder("Folder"), "Folder", "FOLDER"},
      {"103 characters stay", File(c103), c103, UpperCase(c103)},
      {"108 characters are shortened", File(c104 + ".txt"), c103, UpperCase(c103)},
      {"108 cyrillic are shortened", File(cyr104 + ".txt", "______~1.TXT"),
       Repeat("я", 99) + ".txt", "______~1.TXT"},
      {"109 with a dot", File(c104 + "c.txt"), c103, UpperCase(c103)},
      {"109 without a dot become 110, then 103", File(c104 + "ccccc"), Repeat("c", 102) + ".",
       UpperCase(Repeat("c", 102) + ".")},
      {"emoji count two units", File(Repeat("\xF0\x9F\x8E\xB5", 54) + ".mp", "______~1.MP"),
       Repeat("\xF0\x9F\x8E\xB5", 50) + ".mp", "______~1.MP"},
  };
  for (const Case& c : cases) {
    Burner.ClearProject(100, 10);
    Debug.clear();
    EXPECT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, c.listing, "/src", 0)) << c.what;
    const TFEntry* e = Burner.RootDirectory->FirstChild;
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_EQ(e->LongName, c.longName) << c.what;
    EXPECT_EQ(e->ShortName, c.shortName) << c.what;
    EXPECT_TRUE(IdentifierFitsRecord(JolietIdentifier(*e).size())) << c.what;
    EXPECT_TRUE(Burner.Refusals.empty()) << c.what;
    const std::string given =
        c.listing.Name.find('.') == std::string::npos && !(c.listing.Attr & 0x10)
            ? c.listing.Name + "."
            : c.listing.Name;
    if (c.longName == given) {
      EXPECT_EQ(Debug, Lines{}) << c.what;
      EXPECT_TRUE(Burner.Renamings.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(Burner.Renamings.size(), 1u) << c.what;
    EXPECT_EQ(Burner.Renamings[0].Source, "/src");
    EXPECT_EQ(Burner.Renamings[0].OldName, given);
    EXPECT_EQ(Burner.Renamings[0].NewName, c.longName);
    EXPECT_EQ(
        Debug,
        (Lines{
            {"NAME SHORTENED TO 103 CHARACTERS \"" + given + "\" -> \"" + c.longName + "\"", 3}}))
        << c.what;
  }
}

TEST_F(TreeTest, AddFileEntryFillsTheRecord) {
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, File("a.txt", "", 1234), "/src/a.txt", 0));
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, File("b.txt"), "", 777));
  const TFEntry& a = *Burner.Files[0];
  EXPECT_EQ(a.SourcePath, "/src/a.txt");
  EXPECT_EQ(a.Size, 1234);
  EXPECT_EQ(a.JolietSize, 1234);
  EXPECT_EQ(a.Attr, 0x20);
  EXPECT_FALSE(a.Imported);
  EXPECT_EQ(a.Directory, nullptr);
  EXPECT_NEAR(a.DateTime, EncodeDateTime({2007, 6, 15, 0, 0, 0, 0}), 1e-9);
  const TFEntry& b = *Burner.Files[1];
  EXPECT_TRUE(b.Imported);
  EXPECT_EQ(b.Location, 777);
  EXPECT_EQ(b.JolietLocation, 777);
  EXPECT_EQ(a.Next, &b);

  ListingRecord badTime = File("c.txt");
  badTime.DosTime = 0;
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, badTime, "/c.txt", 0));
  EXPECT_NEAR(Burner.Files[2]->DateTime, NowDateTime(), 5.0 / 86400);
}

// Files of 4 GiB and more take several directory records; only what no volume's 31-bit file
// sectors can address is refused.
TEST_F(TreeTest, FilesUpTo4TiBAreTaken) {
  for (const int64_t size : {0xFFFFFFFFll, 1ll << 32, (1ll << 42) - 1})
    ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory,
                                    File("f" + std::to_string(size), "", size), "/f", 0));
  EXPECT_FALSE(
      Burner.AddFileEntry(Burner.RootDirectory, File("huge.bin", "", 1ll << 42), "/huge", 0));
  EXPECT_EQ(Debug, (Lines{{"FILE TOO LARGE FOR A VOLUME \"/huge\"", 3}}));
  ASSERT_EQ(Burner.Refusals.size(), 1u);
  EXPECT_EQ(Burner.Refusals[0].Reason, TRefusalReason::FileTooLarge);
  EXPECT_EQ(Burner.FileCount(), 3);
}

TEST_F(TreeTest, SameFileTwiceAndReplaceFile) {
  TDEntry* root = Burner.RootDirectory;
  ASSERT_TRUE(Burner.AddFileEntry(root, File("a.txt", "", 1), "/one/a.txt", 0));
  ASSERT_TRUE(Burner.AddFileEntry(root, File("b.txt", "", 2), "/one/b.txt", 0));
  EXPECT_FALSE(Burner.AddFileEntry(root, File("A.TXT", "", 3), "/two/A.TXT", 0));
  EXPECT_EQ(Burner.FileCount(), 2);
  ASSERT_EQ(Burner.Refusals.size(), 1u);
  EXPECT_EQ(Burner.Refusals[0].Reason, TRefusalReason::AlreadyPresent);

  Burner.ReplaceFile = true;
  const TFEntry* first = Burner.Files[0].get();
  ASSERT_TRUE(Burner.AddFileEntry(root, File("A.TXT", "", 3), "/two/A.TXT", 0));
  EXPECT_EQ(Burner.FileCount(), 2);
  EXPECT_EQ(Burner.Files[0].get(), first);
  EXPECT_EQ(first->SourcePath, "/two/A.TXT");
  EXPECT_EQ(first->Size, 3);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"A.TXT", "b.txt"}));
  EXPECT_EQ(Burner.FindEntry(root, "a.txt"), first);

  // A folder's entry is never turned into a file.
  Burner.ForceDirectory("\\c.d");
  EXPECT_FALSE(Burner.AddFileEntry(root, File("c.d"), "/c.d", 0));
  EXPECT_NE(Burner.FindEntry(root, "c.d")->Directory, nullptr);
}

TEST_F(TreeTest, AddFileEventCanRenameAndSkip) {
  std::vector<std::string> seen;
  Burner.OnAddFile = [&](TObject* sender, const std::string& path, std::string& longName,
                         std::string& shortName, TDateTime& dateTime, int32_t attr, int64_t size,
                         bool& skip) {
    EXPECT_EQ(sender, &Burner);
    seen.push_back(path + "|" + longName + "|" + shortName + "|" + std::to_string(attr) + "|" +
                   std::to_string(size) + "|" + (skip ? "skip" : "keep"));
    if (path == "/skip") skip = true;
    if (path == "/long") longName = std::string(106, 'x') + ".txt";  // past the record
    if (path == "/rename") longName = "renamed.txt", shortName = "ren.txt", dateTime = 2;
  };
  const std::string name110 = std::string(106, 'x') + ".txt";
  TDEntry* root = Burner.RootDirectory;
  EXPECT_FALSE(Burner.AddFileEntry(root, File("s.txt", "", 5), "/skip", 0));
  EXPECT_TRUE(Burner.AddFileEntry(root, File("r"), "/rename", 0));
  EXPECT_FALSE(Burner.AddFileEntry(root, File("l.txt"), "/long", 0));
  EXPECT_TRUE(Burner.AddFileEntry(root, File(name110), "/too-long", 0));  // shortened first
  EXPECT_FALSE(Burner.AddFileEntry(root, File("x"), "/rename", 0));  // renamed onto a duplicate
  EXPECT_EQ(seen[0], "/skip|s.txt|S.TXT|32|5|keep");
  EXPECT_EQ(seen[1], "/rename|r.|R.|32|1|keep");
  EXPECT_EQ(seen[2], "/long|l.txt|L.TXT|32|1|keep");
  const std::string name103 = std::string(99, 'x') + ".txt";
  EXPECT_EQ(seen[3], "/too-long|" + name103 + "|" + UpperCase(name103) + "|32|1|keep");
  ASSERT_NE(Burner.FindEntry(root, "renamed.txt"), nullptr);
  EXPECT_EQ(Burner.FindEntry(root, "renamed.txt")->ShortName, "REN.TXT");
  EXPECT_EQ(Burner.FindEntry(root, "renamed.txt")->DateTime, 2);
  std::vector<TRefusalReason> reasons;
  for (const TRefusal& r : Burner.Refusals) reasons.push_back(r.Reason);
  EXPECT_EQ(reasons, (std::vector<TRefusalReason>{TRefusalReason::SkippedByHandler,
                                                  TRefusalReason::NameTooLong,
                                                  TRefusalReason::AlreadyPresent}));
  EXPECT_EQ(Burner.FileCount(), 2);
}

// Folder names longer than 103 units are shortened and made unique; what is added below the
// full name lands in the folder it became.
TEST_F(TreeTest, LongFolderNamesAreShortenedAndFoundUnderTheirFullName) {
  const std::string d110(110, 'd'), d111(111, 'd');
  TDEntry* first = Burner.ForceDirectory("\\" + d110);
  TDEntry* second = Burner.ForceDirectory("\\" + d111);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->JolietName, std::string(103, 'd'));
  EXPECT_EQ(second->JolietName, std::string(101, 'd') + "~2");
  EXPECT_EQ(Burner.DirectoryCount(), 3);
  EXPECT_TRUE(Burner.Refusals.empty());
  ASSERT_EQ(Burner.Renamings.size(), 2u);
  EXPECT_EQ(Burner.Renamings[1].OldName, d111);
  EXPECT_EQ(Burner.FindDirectory("\\" + d110), first);
  TDEntry* sub = Burner.ForceDirectory("\\" + d111 + "\\sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Parent, second);
  EXPECT_EQ(Burner.DirectoryCount(), 4);
}

// Child lists keep insertion order; lookups find the first match even for many siblings.
TEST_F(TreeTest, ChildOrderAndFirstMatch) {
  TDEntry* root = Burner.RootDirectory;
  ASSERT_TRUE(Burner.AddFileEntry(root, File("b.txt"), "/b", 0));
  ASSERT_TRUE(Burner.AddFileEntry(root, File("a.txt"), "/a", 0));
  ASSERT_TRUE(Burner.AddFileEntry(root, File("x.y"), "/x", 0));
  TDEntry* folder = Burner.ForceDirectory("\\x.y");  // a folder may share a file's name
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b.txt", "a.txt", "x.y", "x.y"}));
  EXPECT_EQ(Burner.FindEntry(root, "X.Y")->Directory, nullptr);
  EXPECT_EQ(Burner.FindEntry(folder, "b.txt"), nullptr);
}
