// Unique ISO 9660 identifiers among siblings: numbered suffixes within the 8.3 and 13-character
// limits, in time linear in the number of siblings.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "zenloCDBC.h"
#include "zenloISOLib.h"

namespace {

constexpr size_t kLongestIsoName = 13;

// The first Count characters of s.
std::string CutCharacters(const std::string& s, size_t Count) {
  size_t pos = 0;
  char32_t c;
  for (size_t seen = 0; seen < Count && pos < s.size(); ++seen) Utf8Next(s, pos, c);
  return s.substr(0, pos);
}

// Readers drop the version and a trailing ".", so "README." and "README" are one name to them.
std::string ClashKey(const std::string& Name) {
  size_t end = Name.size();
  while (end > 0 && Name[end - 1] == '.') --end;
  return Name.substr(0, end);
}

bool IsDotEntry(const TFEntry& e) {
  return e.ShortName == "." || e.ShortName == "..";
}

// Hands out numbered variants of names; one counter per stem keeps the work linear.
class TNumberedNames {
 public:
  explicit TNumberedNames(std::unordered_set<std::string>& Taken) : Taken(Taken) {}

  std::string Next(const std::string& Name) {
    const size_t dot = Name.rfind('.');
    const std::string base = dot == std::string::npos ? Name : Name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : Name.substr(dot);
    const bool is83 = Utf8Length(base) <= 8 && Utf8Length(ext) <= 4;
    for (size_t digits = 1;; ++digits) {
      const size_t extLength = Utf8Length(ext);
      const size_t limit = is83 ? 8 : kLongestIsoName - std::min(extLength, kLongestIsoName);
      const size_t stemRoom = limit > digits + 1 ? limit - digits - 1 : 0;
      const std::string stem = CutCharacters(base, stemRoom) + "~";
      const std::string tail = is83 ? ext : CutCharacters(ext, kLongestIsoName - digits - 1);
      int& counter = Counters[stem + '\0' + tail];
      const int lowest = Power10(digits - 1), highest = Power10(digits) - 1;
      for (counter = std::max(counter, lowest); counter <= highest;) {
        std::string name = stem + std::to_string(counter++) + tail;
        if (Taken.insert(ClashKey(name)).second) return name;
      }
    }
  }

 private:
  static int Power10(size_t n) {
    int p = 1;
    while (n--) p *= 10;
    return p;
  }

  std::unordered_set<std::string>& Taken;
  std::unordered_map<std::string, int> Counters;
};

}  // namespace

void TZenloCDBurner::MakeIsoNamesUnique(TDEntry& Dir) {
  size_t count = 0;
  for (const TFEntry* e = Dir.FirstChild; e; e = e->Next) ++count;
  if (count < 2) return;
  std::unordered_set<std::string> taken, claimed;
  taken.reserve(2 * count);
  claimed.reserve(count);
  for (const TFEntry* e = Dir.FirstChild; e; e = e->Next)
    if (!IsDotEntry(*e)) taken.insert(ClashKey(e->ShortName));
  TNumberedNames numbered(taken);
  for (TFEntry* e = Dir.FirstChild; e; e = e->Next) {
    if (IsDotEntry(*e) || claimed.insert(ClashKey(e->ShortName)).second) continue;
    e->ShortName = numbered.Next(e->ShortName);
    if (e->Directory) e->Directory->IsoName = e->ShortName;
  }
}
