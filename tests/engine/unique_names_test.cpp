// Sibling ISO identifiers made unique when the image is laid out.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "zenloCDBC.h"

namespace {

// One directory with children built by hand: 'd:' makes a subdirectory entry.
class Siblings {
 public:
  explicit Siblings(const std::vector<std::string>& Names) {
    TFEntry** link = &Dir.FirstChild;
    for (const std::string& n : Names) {
      TFEntry& e = Entries.emplace_back();
      if (n.rfind("d:", 0) == 0) {
        TDEntry& sub = Subdirs.emplace_back();
        sub.IsoName = n.substr(2);
        e.ShortName = sub.IsoName;
        e.Directory = &sub;
      } else {
        e.ShortName = n;
      }
      e.LongName = "long " + n;
      *link = &e;
      link = &e.Next;
    }
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const TFEntry* e = Dir.FirstChild; e; e = e->Next) out.push_back(e->ShortName);
    return out;
  }

  TDEntry Dir;
  std::deque<TFEntry> Entries;
  std::deque<TDEntry> Subdirs;
};

TEST(UniqueIsoNames, ClashesGetNumberedSuffixes) {
  struct Case {
    const char* what;
    std::vector<std::string> names, expect;
  };
  const std::vector<Case> cases = {
      {"distinct names stay", {"A.TXT", "B.TXT", "d:C"}, {"A.TXT", "B.TXT", "C"}},
      {"13-character folder names",
       {"d:ABCDEFGHIJKLM", "d:ABCDEFGHIJKLM", "d:ABCDEFGHIJKLM"},
       {"ABCDEFGHIJKLM", "ABCDEFGHIJK~1", "ABCDEFGHIJK~2"}},
      {"8.3 names stay 8.3, skipping one in use",
       {"SOMELO~1.", "SOMELO~1.", "SOMELO~1."},
       {"SOMELO~1.", "SOMELO~2.", "SOMELO~3."}},
      {"a generated name never takes a later sibling's",
       {"A.TXT", "A.TXT", "A~1.TXT"},
       {"A.TXT", "A~2.TXT", "A~1.TXT"}},
      {"file and folder that readers show alike", {"README.", "d:README"}, {"README.", "README~1"}},
      {"long extension",
       {"d:.HIDDENFOLDER", "d:.HIDDENFOLDER"},
       {".HIDDENFOLDER", "~1.HIDDENFOLD"}},
      {"long name with an extension",
       {"ABCDEFGHIJ.TX", "ABCDEFGHIJ.TX"},
       {"ABCDEFGHIJ.TX", "ABCDEFGH~1.TX"}},
      {"dot entries of an imported session stay", {"d:.", "d:..", "X."}, {".", "..", "X."}},
  };
  for (const Case& c : cases) {
    Siblings s(c.names);
    TZenloCDBurner::MakeIsoNamesUnique(s.Dir);
    EXPECT_EQ(s.Names(), c.expect) << c.what;
    for (const TDEntry& d : s.Subdirs) {
      const TFEntry* e = s.Dir.FirstChild;
      while (e->Directory != &d) e = e->Next;
      EXPECT_EQ(d.IsoName, e->ShortName) << c.what;
    }
  }
}

TEST(UniqueIsoNames, ThousandsOfClashesStayWithinLimits) {
  for (const std::string name : {"SOMELO~1.TXT", "VERYLONGFOLDE"}) {
    Siblings s(std::vector<std::string>(20000, name));
    TZenloCDBurner::MakeIsoNamesUnique(s.Dir);
    const std::vector<std::string> names = s.Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << name;
    for (const std::string& n : names) {
      EXPECT_LE(n.size(), 13u) << n;
      if (name.find('.') != std::string::npos) {
        EXPECT_LE(n.find('.'), 8u) << n;
      }
    }
    EXPECT_EQ(names[19999], name == "VERYLONGFOLDE" ? "VERYLON~19999" : "SO~20000.TXT");
  }
}

TEST(UniqueIsoNames, SecondPassChangesNothing) {
  Siblings s({"A.TXT", "A.TXT", "d:A.TXT"});
  TZenloCDBurner::MakeIsoNamesUnique(s.Dir);
  const auto once = s.Names();
  TZenloCDBurner::MakeIsoNamesUnique(s.Dir);
  EXPECT_EQ(s.Names(), once);
}

}  // namespace
