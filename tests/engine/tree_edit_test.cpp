#include "tree_fixture.h"

TEST_F(TreeTest, RenameFileShortNameFollowsUpTo13Characters) {
  struct Case {
    const char* what;
    std::string newLong, newShort;
    bool result;
    std::string longName, shortName;
  };
  const Case cases[] = {
      {"13 characters", "thirteen.char", "thirteen.char", true, "thirteen.char", "THIRTEEN.CHAR"},
      {"14 characters keep the short name", "fourteen.chars", "fourteen.chars", false,
       "fourteen.chars", "OLD.TXT"},
      {"empty short name takes the long one", "new.txt", "", true, "new.txt", "NEW.TXT"},
      {"cyrillic counts characters", "Песня.mp3", "Песня.mp3", true, "Песня.mp3", "Песня.MP3"},
  };
  for (const Case& c : cases) {
    Burner.ClearProject(10, 10);
    TDEntry* dir = Burner.ForceDirectory("\\Music");
    ASSERT_TRUE(Burner.AddFileEntry(dir, File("old.txt"), "/old.txt", 0));
    EXPECT_EQ(Burner.RenameFile("\\music", "OLD.TXT", c.newLong, c.newShort), c.result) << c.what;
    const TFEntry* e = dir->FirstChild;
    EXPECT_EQ(e->LongName, c.longName) << c.what;
    EXPECT_EQ(e->ShortName, c.shortName) << c.what;
    EXPECT_EQ(Burner.FindEntry(dir, c.longName), e) << c.what;
    EXPECT_EQ(Burner.FindEntry(dir, "old.txt"), nullptr) << c.what;
  }
  EXPECT_FALSE(Burner.RenameFile("\\nowhere", "old.txt", "x", "x"));
  EXPECT_FALSE(Burner.RenameFile("\\music", "missing", "x", "x"));
}

TEST_F(TreeTest, RenameThatWouldOverflowTheRecordChangesNothing) {
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, File("a.txt"), "/a.txt", 0));
  const std::string tooLong = std::string(105, 'n') + ".txt";  // 109 + ";1"
  EXPECT_FALSE(Burner.RenameFile("\\", "a.txt", tooLong, "N.TXT"));
  EXPECT_EQ(Burner.Files[0]->LongName, "a.txt");
  EXPECT_EQ(Burner.Files[0]->ShortName, "A.TXT");
  ASSERT_EQ(Debug.size(), 1u);
  EXPECT_EQ(Debug[0].second, 3);
  ASSERT_EQ(Burner.Refusals.size(), 1u);
  EXPECT_EQ(Burner.Refusals[0].Reason, TRefusalReason::NameTooLong);
}

TEST_F(TreeTest, RenamingAFolderEntryLeavesTheDirectory) {
  TDEntry* dir = Burner.ForceDirectory("\\Music");
  EXPECT_TRUE(Burner.RenameFile("\\", "music", "Songs", ""));
  EXPECT_EQ(dir->JolietName, "Music");
  EXPECT_EQ(dir->IsoName, "MUSIC");
  EXPECT_EQ(dir->Path, "\\MUSIC");
  EXPECT_EQ(Burner.FindDirectory("\\music"), dir);
  EXPECT_EQ(Burner.FindEntry(Burner.RootDirectory, "songs")->Directory, dir);
  // Its removal still finds its entry by the link, not by the old name.
  EXPECT_TRUE(Burner.RemoveEmptyDirectories());
  EXPECT_EQ(Burner.DirectoryCount(), 1);
  EXPECT_EQ(Burner.FileCount(), 0);
  EXPECT_EQ(Burner.RootDirectory->FirstChild, nullptr);
}

TEST_F(TreeTest, RemoveEmptyDirectoriesKeepsFoldersWithFilesBelow) {
  Burner.ForceDirectory("\\DISK\\MUSIC");
  Burner.ForceDirectory("\\keep\\empty\\deeper");
  TDEntry* full = Burner.ForceDirectory("\\keep\\full\\inner");
  ASSERT_TRUE(Burner.AddFileEntry(full, File("song.mp3"), "/song.mp3", 0));
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, File("top.txt"), "/top.txt", 0));
  Burner.ForceDirectory("\\only\\empty");
  EXPECT_TRUE(Burner.RemoveEmptyDirectories());

  std::vector<std::string> paths, iso, joliet, files;
  for (const auto& d : Burner.Directories) paths.push_back(d->Path);
  for (const TDEntry* d : Burner.IsoOrder) iso.push_back(d->Path);
  for (const TDEntry* d : Burner.JolietOrder) joliet.push_back(d->Path);
  for (const auto& f : Burner.Files) files.push_back(f->LongName);
  const std::vector<std::string> expected{"\\", "\\KEEP", "\\KEEP\\FULL", "\\KEEP\\FULL\\INNER"};
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(iso, expected);
  EXPECT_EQ(joliet, expected);
  EXPECT_EQ(files, (std::vector<std::string>{"keep", "full", "inner", "song.mp3", "top.txt"}));
  EXPECT_EQ(ChildNames(Burner.RootDirectory), (std::vector<std::string>{"keep", "top.txt"}));
  EXPECT_EQ(ChildNames(Burner.FindDirectory("\\keep")), std::vector<std::string>{"full"});
  EXPECT_EQ(Burner.FindDirectory("\\DISK"), nullptr);
  EXPECT_EQ(Burner.FindDirectory("\\keep\\empty"), nullptr);
  // The lists and indexes stay usable: appends go to the right place.
  ASSERT_TRUE(Burner.AddFileEntry(Burner.RootDirectory, File("last.txt"), "/last.txt", 0));
  EXPECT_EQ(ChildNames(Burner.RootDirectory),
            (std::vector<std::string>{"keep", "top.txt", "last.txt"}));
  EXPECT_NE(Burner.ForceDirectory("\\DISK"), nullptr);
}

TEST_F(TreeTest, RemoveEntryAndRemoveDirectory) {
  TDEntry* root = Burner.RootDirectory;
  ASSERT_TRUE(Burner.AddFileEntry(root, File("a.b"), "/a.b", 0));
  TDEntry* dir = Burner.ForceDirectory("\\a.b\\sub");
  ASSERT_TRUE(Burner.AddFileEntry(dir, File("in.txt"), "/in.txt", 0));
  ASSERT_TRUE(Burner.AddFileEntry(root, File("z.txt"), "/z.txt", 0));

  EXPECT_FALSE(Burner.RemoveDirectory(root));
  EXPECT_FALSE(Burner.RemoveEntry("\\none", "z.txt"));
  EXPECT_FALSE(Burner.RemoveEntry("\\", "none"));
  // The folder "a.b" goes, not the file of the same name before it.
  EXPECT_TRUE(Burner.RemoveDirectory(Burner.FindDirectory("\\a.b")));
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a.b", "z.txt"}));
  EXPECT_EQ(Burner.FindEntry(root, "a.b")->Directory, nullptr);
  EXPECT_EQ(Burner.DirectoryCount(), 1);
  EXPECT_EQ(Burner.FileCount(), 2);

  EXPECT_TRUE(Burner.RemoveEntry("\\", "z.txt"));
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{"a.b"});
  ASSERT_TRUE(Burner.AddFileEntry(root, File("z.txt"), "/z.txt", 0));
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a.b", "z.txt"}));
}

TEST_F(TreeTest, FindEntryFallsToTheNextEqualNameAfterRemoval) {
  TDEntry* root = Burner.RootDirectory;
  ASSERT_TRUE(Burner.AddFileEntry(root, File("x.y"), "/x.y", 0));
  TDEntry* dir = Burner.ForceDirectory("\\x.y");
  EXPECT_TRUE(Burner.RemoveEntry("\\", "X.Y"));
  ASSERT_NE(Burner.FindEntry(root, "x.y"), nullptr);
  EXPECT_EQ(Burner.FindEntry(root, "x.y")->Directory, dir);
  // A rename onto an existing name keeps the first one in list order.
  ASSERT_TRUE(Burner.AddFileEntry(root, File("w.v"), "/w.v", 0));
  EXPECT_TRUE(Burner.RenameFile("\\", "w.v", "X.Y", ""));
  EXPECT_EQ(Burner.FindEntry(root, "x.y")->Directory, dir);
}
