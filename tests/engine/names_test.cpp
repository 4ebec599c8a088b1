/*
 * Checks how names become identifiers on the disc and how directories are ordered and numbered for
 * the path tables. The Names tests call pure text functions: UTF-8 to UTF-16, short names, the
 * record limit and the identifier of each kind of entry. The PathTables tests first build folders
 * in a burner, then call OrderPathTables, and only after that look at IsoOrder, JolietOrder and
 * each directory's Number, which that call settles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zenloCDBC.h"
#include "zenloISOLib.h"

namespace {

// Writes each unit high byte first, the order Joliet identifiers are compared in here. A character
// beyond the BMP passes as its two surrogate units.
std::string Be16(const std::u16string& units) {
  std::string out;
  for (char16_t u : units) out += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  return out;
}

// Returns the JolietName of each directory, not its ISO name, so that folders whose ISO names are
// equal can still be told apart.
std::vector<std::string> IsoNames(const std::vector<TDEntry*>& order) {
  std::vector<std::string> names;
  for (const TDEntry* d : order) names.push_back(d->JolietName);
  return names;
}

}  // namespace

TEST(Names, Utf8ToUtf16ReplacesEachInvalidByte) {
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
    size_t characters;
  };
  // Every rejected byte gives its own "_": the cut-off E2 82 before "z" becomes two, not one for
  // the whole sequence. The overlong C0 AF must not decode to a slash. Utf8Length counts
  // characters, so U+1F3B5 is 1 although it takes two UTF-16 units.
  const Case cases[] = {
      {"ascii", "a.txt", u"a.txt", 5},
      {"cyrillic", "Мой диск", u"Мой диск", 8},
      {"beyond the BMP", "\xF0\x9F\x8E\xB5", u"\U0001F3B5", 1},
      {"stray continuation", "a\x80z", u"a_z", 3},
      {"bad lead byte", "\xFF\xFE", u"__", 2},
      {"truncated sequence", "\xD0", u"_", 1},
      {"truncated inside", "\xE2\x82z", u"__z", 3},
      {"overlong slash", "\xC0\xAF", u"__", 2},
      {"surrogate", "\xED\xA0\x80", u"___", 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"____", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.what;
    EXPECT_EQ(Utf8Length(c.in), c.characters) << c.what;
  }
}

TEST(Names, MakeShortNameKeepsThirteenCharactersInRange) {
  struct Case {
    std::string in, out;
  };
  // The limit counts characters, not bytes: "Мой диск" has 15 bytes but gives eight underscores.
  // The "bad" literal is split because the hex escape would otherwise take the "b" of "byte" as
  // another digit.
  const Case cases[] = {
      {"My Documents", "MY_DOCUMENTS"},
      {"Мой диск", "________"},
      {"a very long folder name", "A_VERY_LONG_F"},
      {"{braces}~|", "_BRACES___"},
      {"!z", "!Z"},
      {"bad\xFF"
       "byte",
       "BAD_BYTE"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeShortName(c.in), c.out) << c.in;
}

TEST(Names, UpperCaseTouchesOnlyAsciiLetters) {
  // The bytes of é and the Cyrillic letters lie above 127 and must come through unchanged.
  EXPECT_EQ(UpperCase("abz{é}Мой"), "ABZ{é}Мой");
}

TEST(Names, DirectoryRecordLimitCountsThePadByte) {
  struct Case {
    size_t bytes;
    bool fits;
  };
  // A record holds 33 bytes, the identifier and a pad byte if the sum is odd, and its length must
  // fit in one byte. 33 + 221 = 254 fits; 33 + 222 = 255 needs the pad and reaches 256.
  for (Case c :
       {Case{1, true}, Case{220, true}, Case{221, true}, Case{222, false}, Case{223, false}})
    EXPECT_EQ(IdentifierFitsRecord(c.bytes), c.fits) << c.bytes;
}

TEST(Names, IdentifiersOfEveryRecordKind) {
  TDEntry root, sub;
  // The root is its own parent, which sets it apart from other directories: its path identifier is
  // a single zero byte instead of a name.
  root.Parent = &root;
  sub.Parent = &root;
  sub.IsoName = "________";
  sub.JolietName = "Мой диск";
  TFEntry file, folder, dot, dotdot, broken;
  // An entry with Directory set is a folder and gets no ";1". The dot entries carry a Directory
  // too but are told apart by their names.
  file.ShortName = "READ.ME";
  file.LongName = "Read me please.txt";
  folder.ShortName = "________";
  folder.LongName = "Мой диск";
  folder.Directory = &sub;
  dot.ShortName = dot.LongName = ".";
  dot.Directory = &sub;
  dotdot.ShortName = dotdot.LongName = "..";
  dotdot.Directory = &sub;
  broken.ShortName = "A\xFF.TXT";
  broken.LongName = "a\xFF.txt";

  struct Case {
    const char* what;
    std::string got, expected;
  };
  // The records for "." and ".." are identified by a single byte 0 or 1, not by dots. They are
  // built with a count because a plain "\0" literal would convert to an empty string. Invalid
  // UTF-8 is replaced only here, when the identifier is made.
  const Case cases[] = {
      {"file iso", IsoIdentifier(file), "READ.ME;1"},
      {"file joliet", JolietIdentifier(file), Be16(u"Read me please.txt;1")},
      {"folder iso", IsoIdentifier(folder), "________"},
      {"folder joliet", JolietIdentifier(folder), Be16(u"Мой диск")},
      {"dot iso", IsoIdentifier(dot), std::string(1, '\0')},
      {"dot joliet", JolietIdentifier(dot), std::string(1, '\0')},
      {"dotdot iso", IsoIdentifier(dotdot), std::string(1, '\1')},
      {"dotdot joliet", JolietIdentifier(dotdot), std::string(1, '\1')},
      {"invalid utf-8 iso", IsoIdentifier(broken), "A_.TXT;1"},
      {"invalid utf-8 joliet", JolietIdentifier(broken), Be16(u"a_.txt;1")},
      {"root iso path", IsoPathIdentifier(root), std::string(1, '\0')},
      {"root joliet path", JolietPathIdentifier(root), std::string(1, '\0')},
      {"dir iso path", IsoPathIdentifier(sub), "________"},
      {"dir joliet path", JolietPathIdentifier(sub), Be16(u"Мой диск")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(PathTables, RootOnly) {
  TZenloCDBurner b;
  OrderPathTables(b.IsoOrder, b.JolietOrder);
  ASSERT_EQ(b.IsoOrder.size(), 1u);
  EXPECT_EQ(b.JolietOrder, b.IsoOrder);
  EXPECT_EQ(b.RootDirectory->Number, 1);
}

TEST(PathTables, LevelByLevelGroupedByParentNumber) {
  TZenloCDBurner b;
  b.ForceDirectory("\\B\\Y");
  b.ForceDirectory("\\A\\Z");
  OrderPathTables(b.IsoOrder, b.JolietOrder);
  // A and B come first as numbers 2 and 3, whatever the order of creation. On the next level the
  // parent's number decides before the name, so Z below A precedes Y below B.
  EXPECT_EQ(IsoNames(b.IsoOrder),
            (std::vector<std::string>{"CD Root Directory", "A", "B", "Z", "Y"}));
  EXPECT_EQ(b.JolietOrder, b.IsoOrder);
  for (size_t i = 0; i < b.IsoOrder.size(); ++i) EXPECT_EQ(b.IsoOrder[i]->Number, int(i + 1));
}

TEST(PathTables, ForcedChainIsNumberedTopDown) {
  TZenloCDBurner b;
  // One call creates the whole chain. The lookups below use upper case to show that case doesn't
  // matter.
  b.ForceDirectory("\\disk\\music\\rock");
  OrderPathTables(b.IsoOrder, b.JolietOrder);
  EXPECT_EQ(b.FindDirectory("\\DISK")->Number, 2);
  EXPECT_EQ(b.FindDirectory("\\DISK\\MUSIC")->Number, 3);
  EXPECT_EQ(b.FindDirectory("\\DISK\\MUSIC\\ROCK")->Number, 4);
}

// Both long names shorten to SAME_FOLDER_N; the exchange sort moves the first one past the
// second, which a stable sort would not.
TEST(PathTables, EqualIsoNamesEndWhereTheExchangeSortPutsThem) {
  TZenloCDBurner b;
  for (const char* name : {"Same folder name one", "Same folder name two", "aaa", "zzz"})
    b.ForceDirectory(std::string("\\") + name);
  OrderPathTables(b.IsoOrder, b.JolietOrder);
  EXPECT_EQ(IsoNames(b.IsoOrder),
            (std::vector<std::string>{"CD Root Directory", "aaa", "Same folder name two",
                                      "Same folder name one", "zzz"}));
  EXPECT_EQ(b.JolietOrder, b.IsoOrder);
}

// The Joliet path table follows the ISO names, not the Joliet ones.
TEST(PathTables, JolietTableUsesIsoOrder) {
  TZenloCDBurner b;
  ListingRecord l;
  // Marks the record as a folder; the same record then serves both entries. The alternate names
  // sort the opposite way from the long ones, so ordering by Joliet name would give "a" before
  // "b".
  l.Attr = 0x10;
  l.Name = "a";
  l.AlternateName = "ZZ";
  b.AddDirectoryEntry(b.RootDirectory, l);
  l.Name = "b";
  l.AlternateName = "YY";
  b.AddDirectoryEntry(b.RootDirectory, l);
  OrderPathTables(b.IsoOrder, b.JolietOrder);
  EXPECT_EQ(IsoNames(b.JolietOrder), (std::vector<std::string>{"CD Root Directory", "b", "a"}));
}

// Past 9999 the four-digit text key would order "10000" before "9999" forever.
TEST(PathTables, TerminatesWithMoreThan9999Directories) {
  TZenloCDBurner b;
  b.ClearProject(20000, 10020);
  char name[16];
  for (int i = 0; i < 10005; ++i) {
    // Zero padding makes name order equal creation order, so folder i gets number i + 2, after the
    // root's 1.
    std::snprintf(name, sizeof name, "\\D%05d", i);
    b.ForceDirectory(name);
  }
  b.ForceDirectory("\\D10004\\LAST");
  b.ForceDirectory("\\D10003\\NEXT");
  b.ForceDirectory("\\D00000\\FIRST");
  OrderPathTables(b.IsoOrder, b.JolietOrder);
  // The three subfolders form the last level, ordered by parent number: FIRST below 2, NEXT below
  // 10005 and LAST below 10006.
  const size_t n = b.IsoOrder.size();
  EXPECT_EQ(b.IsoOrder[n - 3]->JolietName, "FIRST");
  EXPECT_EQ(b.IsoOrder[n - 2]->JolietName, "NEXT");
  EXPECT_EQ(b.IsoOrder[n - 1]->JolietName, "LAST");
  EXPECT_EQ(b.IsoOrder[n - 1]->Parent->Number, 10006);
}
