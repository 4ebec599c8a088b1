#include <tuple>

#include "zenloCDBC.h"
#include "zenloISOLib.h"

bool Utf8Next(const std::string& text, size_t& pos, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    ++pos;
    return false;
  }
  if (pos + len > text.size()) {
    ++pos;
    return false;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    cp = cp << 6 | (byte(pos + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += len;
  return true;
}

size_t Utf8Length(const std::string& text) {
  size_t n = 0;
  char32_t cp;
  for (size_t pos = 0; pos < text.size(); ++n) Utf8Next(text, pos, cp);
  return n;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  char32_t cp;
  for (size_t pos = 0; pos < text.size();) {
    if (!Utf8Next(text, pos, cp)) {
      out += u'_';
    } else if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

size_t Utf16Length(const std::string& text) {
  size_t n = 0;
  char32_t cp;
  for (size_t pos = 0; pos < text.size();) n += Utf8Next(text, pos, cp) && cp >= 0x10000 ? 2 : 1;
  return n;
}

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Utf16BeToUtf8(const uint8_t* text, size_t bytes) {
  std::string out;
  const size_t units = bytes / 2;
  for (size_t i = 0; i < units; ++i) {
    const uint32_t u = uint32_t{text[2 * i]} << 8 | text[2 * i + 1];
    if (u == 0) break;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const uint32_t low = uint32_t{text[2 * i + 2]} << 8 | text[2 * i + 3];
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? '_' : u);
  }
  return out;
}

std::string UpperCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string MakeShortName(const std::string& name) {
  std::string out;
  char32_t cp;
  for (size_t pos = 0, n = 0; pos < name.size() && n < 13; ++n) {
    const bool valid = Utf8Next(name, pos, cp);
    if (valid && cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
    out += valid && cp >= 33 && cp <= 122 ? static_cast<char>(cp) : '_';
  }
  return out;
}

bool IdentifierFitsRecord(size_t bytes) {
  return 33 + bytes + (bytes % 2 == 0) <= 255;
}

namespace {

// The stored 8-bit name as written in the ISO tree: invalid UTF-8 bytes become "_".
std::string IsoBytes(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  char32_t cp;
  for (size_t pos = 0; pos < name.size();) {
    const size_t start = pos;
    if (Utf8Next(name, pos, cp))
      out.append(name, start, pos - start);
    else
      out += '_';
  }
  return out;
}

std::string JolietBytes(const std::string& name) {
  std::string out;
  for (char16_t u : Utf8ToUtf16(name)) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  return out;
}

// A subdirectory entry named "." or ".." is written under the one-byte identifiers.
const std::string* DotIdentifier(const TFEntry& e, const std::string& name) {
  if (!e.Directory) return nullptr;
  if (name == ".") return &kSelfIdentifier;
  if (name == "..") return &kParentIdentifier;
  return nullptr;
}

bool IsRoot(const TDEntry& d) {
  return d.Parent == &d;
}

}  // namespace

// UTF-16 big-endian identifier as UTF-8, up to its first zero unit, without its version: the
// cut starts at the third character, so 'A;1' stays whole. Unpaired surrogates become "_".
std::string JolietRecordName(const uint8_t* id, size_t bytes) {
  std::string name = Utf16BeToUtf8(id, bytes);
  size_t third = 0;
  char32_t cp;
  for (int i = 0; i < 2 && third < name.size(); ++i) Utf8Next(name, third, cp);
  const size_t version = name.find(';', third);
  if (version != std::string::npos) name.resize(version);
  return name;
}

// 8-bit identifier unchanged, cut at its first ";" (or a zero byte).
std::string IsoRecordName(const uint8_t* id, size_t bytes) {
  size_t n = 0;
  while (n < bytes && id[n] != ';' && id[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(id), n);
}

std::string IsoIdentifier(const TFEntry& e) {
  if (const std::string* dot = DotIdentifier(e, e.ShortName)) return *dot;
  return IsoBytes(e.Directory ? e.ShortName : e.ShortName + ";1");
}

std::string JolietIdentifier(const TFEntry& e) {
  if (const std::string* dot = DotIdentifier(e, e.LongName)) return *dot;
  return JolietBytes(e.Directory ? e.LongName : e.LongName + ";1");
}

std::string IsoPathIdentifier(const TDEntry& d) {
  return IsRoot(d) ? kSelfIdentifier : IsoBytes(d.IsoName);
}

std::string JolietPathIdentifier(const TDEntry& d) {
  return IsRoot(d) ? kSelfIdentifier : JolietBytes(d.JolietName);
}

namespace {

// The exchange sort of the path tables: gaps n/2, n/4, ... 1; at each gap, passes over positions
// 1..n-gap swap i and i+gap when the latter's key is strictly smaller, until a pass swaps
// nothing. Position 0 (the root) stays. Its handling of equal keys is part of the result.
template <class Key, class KeyOf>
void ExchangeSort(std::vector<TDEntry*>& order, KeyOf keyOf) {
  const size_t n = order.size() - 1;
  std::vector<Key> keys;
  keys.reserve(order.size());
  for (TDEntry* d : order) keys.push_back(keyOf(*d));
  for (size_t gap = n / 2; gap > 0; gap /= 2) {
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (size_t i = 1; i + gap <= n; ++i) {
        if (keys[i + gap] < keys[i]) {
          std::swap(keys[i], keys[i + gap]);
          std::swap(order[i], order[i + gap]);
          swapped = true;
        }
      }
    }
  }
}

void NumberByPosition(const std::vector<TDEntry*>& order) {
  for (size_t i = 0; i < order.size(); ++i) order[i]->Number = static_cast<int32_t>(i + 1);
}

bool ParentsAscending(const std::vector<TDEntry*>& order) {
  for (size_t i = 2; i < order.size(); ++i)
    if (order[i]->Parent->Number < order[i - 1]->Parent->Number) return false;
  return true;
}

}  // namespace

// The key is the parent's number and the name. Compared as numbers it orders like the
// four-digit decimal text up to 9999 and keeps the loop finite beyond it.
void OrderPathTables(std::vector<TDEntry*>& isoOrder, std::vector<TDEntry*>& jolietOrder) {
  if (isoOrder.empty()) return;
  using IsoKey = std::tuple<int32_t, std::string>;
  NumberByPosition(isoOrder);
  for (;;) {
    do {
      ExchangeSort<IsoKey>(isoOrder, [](const TDEntry& d) {
        return IsoKey{d.Parent->Number, d.IsoName};
      });
      NumberByPosition(isoOrder);
    } while (!ParentsAscending(isoOrder));
    ExchangeSort<int32_t>(jolietOrder, [](const TDEntry& d) { return d.Number; });
    NumberByPosition(jolietOrder);
    ExchangeSort<int32_t>(jolietOrder, [](const TDEntry& d) { return d.Parent->Number; });
    NumberByPosition(jolietOrder);
    if (ParentsAscending(jolietOrder)) return;
  }
}
