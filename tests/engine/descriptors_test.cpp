// Byte checks of the ISO 9660, Joliet and El Torito structures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zenloISOLib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length is explicit because many fields hold zero bytes, which would end a C string early.
std::string Text(const Bytes& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
}

// UTF-16 big-endian bytes of an ASCII text.
std::string Utf16Ascii(const std::string& s) {
  std::string out;
  for (char c : s) out += std::string{'\0', c};
  return out;
}

uint32_t LE32(const Bytes& b, size_t at) {
  // The top byte is cast before its shift, since a value of 80h or more would otherwise move into
  // the sign bit of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint32_t BE32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

constexpr TDateTime kMay1st2007 = 39203.0;  // 2007-05-01 00:00

TEST(FieldEncoding, NumbersInEveryByteOrder) {
  Bytes b(8);
  // A both-order field holds the little-endian copy first and the big-endian copy after it, so a
  // 32-bit number takes eight bytes.
  PutBoth32(b.data(), 0x01020304);
  EXPECT_EQ(b, (Bytes{4, 3, 2, 1, 1, 2, 3, 4}));
  b.assign(4, 0);
  PutBoth16(b.data(), 0x0800);
  EXPECT_EQ(b, (Bytes{0x00, 0x08, 0x08, 0x00}));
  PutLE16(b.data(), 0xABCD);
  PutBE16(b.data() + 2, 0xABCD);
  EXPECT_EQ(b, (Bytes{0xCD, 0xAB, 0xAB, 0xCD}));
}

TEST(FieldEncoding, SectorsRoundUp) {
  struct Case {
    int64_t bytes, sectors;
  };
  // The last case needs 64-bit arithmetic: 4 GiB is 2^32 bytes, which makes 2^21 sectors.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2048, 1}, Case{2049, 2}, Case{4096, 2},
                 Case{int64_t{4} << 30, 2097152}})
    EXPECT_EQ(SectorsOf(c.bytes), c.sectors) << c.bytes;
}

TEST(FieldEncoding, IsoTextIsUpperCaseCutAndSpaceFilled) {
  struct Case {
    std::string text;
    size_t length;
    std::string expect;
  };
  const std::string cyr = "\xD0\x94\xD0\xB0";  // "Да": two 2-byte sequences
  // The length counts bytes. In the fourth case "AB" and the first letter use four of five bytes;
  // the next letter needs two, so a space fills the last one. Continuation bytes with no lead byte
  // are cut at the length, not dropped altogether.
  for (const Case& c :
       {Case{"My Disc", 32, "MY DISC" + std::string(25, ' ')},
        Case{std::string(40, 'x'), 32, std::string(32, 'X')}, Case{"", 8, std::string(8, ' ')},
        Case{"ab" + cyr, 5, "AB\xD0\x94 "},  // no half of a sequence
        Case{cyr, 4, cyr}, Case{std::string(6, '\x80'), 4, std::string(4, '\x80')}}) {
    // One extra byte holding EEh follows the field, so a write past its end shows up.
    Bytes b(c.length + 1, 0xEE);
    PutIsoText(b.data(), c.length, c.text);
    EXPECT_EQ(Text(b, 0, c.length), c.expect) << c.text;
    EXPECT_EQ(b[c.length], 0xEE) << "wrote past the field";
  }
}

// Publisher, preparer, application and system take a-characters only: each other character is
// one "_", whatever its length in UTF-8 (the Joliet descriptor keeps the text).
TEST(FieldEncoding, ACharacterTextReplacesWhatTheFieldCannotHold) {
  struct Case {
    std::string text;
    size_t length;
    std::string expect;
  };
  // Here the length counts characters after replacement, not UTF-8 bytes: the four Cyrillic
  // letters take eight bytes of input but four places in the field, which leaves room for " & CO"
  // and one space.
  for (const Case& c : {
           Case{"Orvenna 1.0 (c)", 16, "ORVENNA 1.0 (C) "},
           Case{"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD & Co", 10, "____ & CO "},  // "Иван"
           Case{"a@b#c$d[e]{~}|`^\\", 18, "A_B_C_D_E________ "},
           Case{"\xF0\x9D\x84\x9E!", 3, "_! "},  // one character outside the BMP
           Case{"\x80\xFFok", 4, "__OK"},        // stray bytes
           Case{std::string(10, 'x') + "\xD0\x94", 10, std::string(10, 'X')},
           Case{"", 4, "    "},
       }) {
    Bytes b(c.length + 1, 0xEE);
    PutIsoACharacters(b.data(), c.length, c.text);
    EXPECT_EQ(Text(b, 0, c.length), c.expect) << c.text;
    EXPECT_EQ(b[c.length], 0xEE) << "wrote past the field";
  }
}

TEST(FieldEncoding, JolietTextIsUtf16CutAndSpaceFilled) {
  struct Case {
    std::string text;
    size_t chars;
    std::string expect;
  };
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair
  // The field length counts 16-bit units, and a character outside the BMP takes two. After "abc"
  // one of four units is left, so a space replaces the whole pair; after "ab" two are left and the
  // pair D834h DD1Eh fits exactly.
  for (const Case& c :
       {Case{"My Disc", 16, Utf16Ascii("My Disc" + std::string(9, ' '))},
        Case{std::string(20, 'v'), 16, Utf16Ascii(std::string(16, 'v'))},
        Case{"\xD0\x9C\xD0\xBE\xD0\xB9", 4, std::string("\x04\x1C\x04\x3E\x04\x39\x00 ", 8)},
        Case{"abc" + clef, 4, Utf16Ascii("abc ")},  // the pair does not fit: no lone half
        Case{"ab" + clef, 4, Utf16Ascii("ab") + "\xD8\x34\xDD\x1E"}}) {
    Bytes b(2 * c.chars + 1, 0xEE);
    PutJolietText(b.data(), c.chars, c.text);
    EXPECT_EQ(Text(b, 0, 2 * c.chars), c.expect) << c.text;
    EXPECT_EQ(b[2 * c.chars], 0xEE) << "wrote past the field";
  }
}

TEST(FieldEncoding, DescriptorDates) {
  struct Case {
    TDateTime value;
    std::string digits;
  };
  // The digits run from the year down to hundredths of a second, so 13:04:05.25 ends in 13040525.
  // A value of 0 is written as the real date 1899-12-30, not as an unset one.
  for (const Case& c :
       {Case{kMay1st2007, "2007050100000000"}, Case{0, "1899123000000000"},
        Case{kMay1st2007 + (13 * 3600 + 4 * 60 + 5.25) / 86400, "2007050113040525"}}) {
    Bytes b(18, 0xEE);
    PutDescriptorDate(b.data(), c.value);
    EXPECT_EQ(Text(b, 0, 16), c.digits);
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[17], 0xEE);
  }
}

TEST(FieldEncoding, RecordDates) {
  struct Case {
    TDateTime value;
    int16_t zone;
    std::array<uint8_t, 7> expect;
  };
  // The year is one byte counted from 1900, so 2007 gives 107 and 1899 wraps to FFh. Seconds are
  // cut, not rounded: 59.9 stays 59 and cannot carry into the next day. The zone is a signed byte,
  // so -20 is stored as ECh.
  for (const Case& c :
       {Case{kMay1st2007 + (23 * 3600 + 59 * 60 + 59.9) / 86400, 4, {107, 5, 1, 23, 59, 59, 4}},
        Case{kMay1st2007, -20, {107, 5, 1, 0, 0, 0, 0xEC}},
        Case{0, 0, {0xFF, 12, 30, 0, 0, 0, 0}}})  // 1899 kept to one byte
    EXPECT_EQ(RecordDate(c.value, c.zone), c.expect);
}

TEST(DirectoryRecord, LengthsFollowIdentifierParity) {
  struct Case {
    size_t id, length;
  };
  // A record is 33 bytes plus the identifier, rounded up to an even length: 7 gives 40 with no
  // padding, while 8 gives 41 and then 42.
  for (Case c : {Case{1, 34}, Case{7, 40}, Case{8, 42}, Case{100, 134}, Case{220, 254}})
    EXPECT_EQ(DirectoryRecordLength(c.id), c.length) << c.id;
}

TEST(DirectoryRecord, FieldsAtTheirOffsets) {
  // The two identifiers have seven and eight characters, so the loop covers a record without a pad
  // byte and one with it.
  for (const std::string id : {"A.TXT;1", "AB.TXT;1"}) {
    TDirectoryRecord r;
    r.Extent = 150;
    r.DataLength = 2049;
    r.Date = {107, 5, 1, 12, 30, 15, 4};
    r.Flags = 0x01;
    r.Identifier = id;
    const size_t length = DirectoryRecordLength(id.size());
    Bytes b(length + 1, 0xEE);
    PutDirectoryRecord(b.data(), r);
    EXPECT_EQ(b[0], length);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(LE32(b, 2), 150u);
    EXPECT_EQ(BE32(b, 6), 150u);
    EXPECT_EQ(LE32(b, 10), 2049u);
    EXPECT_EQ(BE32(b, 14), 2049u);
    EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 25), (Bytes{107, 5, 1, 12, 30, 15, 4}));
    EXPECT_EQ(b[25], 0x01);
    // File unit size and interleave gap are zero, then volume sequence number 1 follows in both
    // byte orders.
    EXPECT_EQ(Bytes(b.begin() + 26, b.begin() + 32), (Bytes{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(b[32], id.size());
    EXPECT_EQ(Text(b, 33, id.size()), id);
    if (id.size() % 2 == 0) {
      EXPECT_EQ(b[33 + id.size()], 0) << "pad byte";
    }
    EXPECT_EQ(b[length], 0xEE);
  }
}

TEST(PathTable, RecordsInBothByteOrders) {
  Bytes l, m;
  AppendPathTableRecord(l, false, 23, 1, "DOCS");
  AppendPathTableRecord(m, true, 23, 1, "DOCS");
  // The first byte is the identifier length; the extent and the parent directory number follow in
  // a single byte order, chosen by the flag.
  EXPECT_EQ(l, (Bytes{4, 0, 23, 0, 0, 0, 1, 0, 'D', 'O', 'C', 'S'}));
  EXPECT_EQ(m, (Bytes{4, 0, 0, 0, 0, 23, 0, 1, 'D', 'O', 'C', 'S'}));
  Bytes odd;
  // The root's identifier is a single zero byte, so the view needs its explicit length. Its odd
  // length adds a pad byte: 8 + 1 + 1 = 10.
  AppendPathTableRecord(odd, false, 0x12345678, 0x0203, std::string_view("\0", 1));
  EXPECT_EQ(odd, (Bytes{1, 0, 0x78, 0x56, 0x34, 0x12, 0x03, 0x02, 0, 0}));
  EXPECT_EQ(PathTableRecordLength(7), 16u);
  EXPECT_EQ(PathTableRecordLength(8), 16u);
}

// The numbers differ from each other, so that two swapped fields fail the checks. The zero
// modification date must still appear as 1899-12-30.
TVolumeDescriptorFields SampleFields() {
  TVolumeDescriptorFields f;
  f.System = "Linux";
  f.Volume = "My Disc";
  f.VolumeSet = "set";
  f.Publisher = "pub";
  f.Preparer = "prep";
  f.Application = "app";
  f.Copyright = "copy.txt";
  f.Abstract = "abs.txt";
  f.Bibliographic = "bib.txt";
  f.Creation = kMay1st2007;
  f.Modification = 0;
  f.VolumeSize = 151;
  f.PathTableBytes = 10;
  f.PathTableL = 19;
  f.PathTableM = 20;
  f.RootExtent = 23;
  f.RootBytes = 2048;
  return f;
}

// Bytes both descriptors share.
void ExpectCommonDescriptorFields(const Bytes& d) {
  EXPECT_EQ(Text(d, 1, 6), std::string("CD001\x01"));
  EXPECT_EQ(d[7], 0);
  EXPECT_EQ(LE32(d, 80), 151u);
  EXPECT_EQ(BE32(d, 84), 151u);
  // Set size 1, sequence number 1 and block size 2048 (0800h), each in both byte orders.
  EXPECT_EQ(Bytes(d.begin() + 120, d.begin() + 132),
            (Bytes{1, 0, 0, 1, 1, 0, 0, 1, 0x00, 0x08, 0x08, 0x00}));
  EXPECT_EQ(LE32(d, 132), 10u);
  EXPECT_EQ(BE32(d, 136), 10u);
  EXPECT_EQ(LE32(d, 140), 19u);
  // The locations of the optional second path tables stay zero, here and in the big-endian field
  // below.
  EXPECT_EQ(LE32(d, 144), 0u);
  EXPECT_EQ(BE32(d, 148), 20u);
  EXPECT_EQ(LE32(d, 152), 0u);
  // Root record: 34 bytes, extent 23, one sector, no date, directory flag, identifier 00h.
  EXPECT_EQ(d[156], 34);
  EXPECT_EQ(LE32(d, 158), 23u);
  EXPECT_EQ(BE32(d, 162), 23u);
  EXPECT_EQ(LE32(d, 166), 2048u);
  EXPECT_EQ(Bytes(d.begin() + 174, d.begin() + 181), Bytes(7, 0));
  EXPECT_EQ(d[181], 0x02);
  EXPECT_EQ(d[188], 1);
  EXPECT_EQ(d[189], 0);
  EXPECT_EQ(Text(d, 813, 17), std::string("2007050100000000\0", 17));
  EXPECT_EQ(Text(d, 830, 17), std::string("1899123000000000\0", 17));
  // The expiration and effective dates are unset: sixteen "0" characters and a zero byte each, not
  // seventeen zero bytes.
  EXPECT_EQ(Text(d, 847, 34), std::string("0000000000000000\0"
                                          "0000000000000000\0",
                                          34));
  EXPECT_EQ(d[881], 1);
  EXPECT_EQ(Text(d, 1024, 8), "        ");
  EXPECT_EQ(Bytes(d.begin() + 1032, d.end()), Bytes(2048 - 1032, 0));
}

TEST(VolumeDescriptor, Primary) {
  Bytes d;
  AppendPrimaryDescriptor(d, SampleFields());
  ASSERT_EQ(d.size(), 2048u);
  EXPECT_EQ(d[0], 1);
  ExpectCommonDescriptorFields(d);
  EXPECT_EQ(Text(d, 8, 32), "LINUX" + std::string(27, ' '));
  EXPECT_EQ(Text(d, 40, 32), "MY DISC" + std::string(25, ' '));
  // ISO 9660 keeps the escape sequence field of a primary descriptor zero.
  EXPECT_EQ(Bytes(d.begin() + 88, d.begin() + 91), Bytes(3, 0));
  EXPECT_EQ(Text(d, 190, 128), "SET" + std::string(125, ' '));
  EXPECT_EQ(Text(d, 574, 128), "APP" + std::string(125, ' '));
  EXPECT_EQ(Text(d, 702, 37), "COPY.TXT" + std::string(29, ' '));
  EXPECT_EQ(Text(d, 776, 37), "BIB.TXT" + std::string(30, ' '));
}

TEST(VolumeDescriptor, Joliet) {
  Bytes d;
  AppendJolietDescriptor(d, SampleFields());
  ASSERT_EQ(d.size(), 2048u);
  EXPECT_EQ(d[0], 2);
  ExpectCommonDescriptorFields(d);
  EXPECT_EQ(Text(d, 40, 32), Utf16Ascii("My Disc" + std::string(9, ' ')));
  // This escape sequence tells a reader that the names are UCS-2 level 1; it is what marks the
  // descriptor as Joliet.
  EXPECT_EQ(Text(d, 88, 3), "\x25\x2F\x40");
  EXPECT_EQ(Text(d, 318, 128), Utf16Ascii("pub" + std::string(61, ' ')));
  // These fields are 37 bytes long, but UTF-16 text fills only 18 units, or 36 bytes, so the odd
  // last byte stays zero.
  for (size_t at : {702, 739, 776}) EXPECT_EQ(d[at + 36], 0) << at;
  EXPECT_EQ(Text(d, 739, 36), Utf16Ascii("abs.txt" + std::string(11, ' ')));
}

TEST(VolumeDescriptor, BootRecordAndTerminator) {
  Bytes d;
  // Each call appends one 2048-byte sector to the same buffer, so the terminator starts at offset
  // 2048.
  AppendBootRecord(d, 0x01020304);
  AppendTerminator(d);
  ASSERT_EQ(d.size(), 4096u);
  EXPECT_EQ(Text(d, 0, 7), std::string("\0CD001\x01", 7));
  EXPECT_EQ(Text(d, 7, 32), std::string("EL TORITO SPECIFICATION") + std::string(9, '\0'));
  EXPECT_EQ(LE32(d, 71), 0x01020304u);
  // The literal is split because "C" and "D" are hex digits and would otherwise join the \xFF
  // escape.
  EXPECT_EQ(Text(d, 2048, 7),
            "\xFF"
            "CD001\x01");
  EXPECT_EQ(Bytes(d.begin() + 2055, d.end()), Bytes(2048 - 7, 0));
}

TEST(BootCatalog, ChecksumAndMediaType) {
  struct Case {
    uint32_t sectors;
    uint8_t media;
  };
  // Sizes are in 2048-byte sectors. 600 sectors are 1228800 bytes, the 1.2 MB floppy; 720 and 1440
  // are the 1.44 and 2.88 MB ones. Any other size here, even a single sector, gives type 4, a hard
  // disk.
  for (Case c : {Case{600, 1}, Case{720, 2}, Case{1440, 3}, Case{1024, 4}, Case{1, 4}}) {
    Bytes b;
    AppendBootCatalog(b, c.sectors, 171);
    ASSERT_EQ(b.size(), 2048u);
    uint16_t sum = 0;
    // The sixteen little-endian words of the validation entry must add up to zero modulo 65536.
    // The sum includes the 55h AAh key bytes, so changing any byte of the entry requires a new
    // checksum.
    for (int i = 0; i < 32; i += 2) sum += static_cast<uint16_t>(b[i] | b[i + 1] << 8);
    EXPECT_EQ(sum, 0) << c.sectors;
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(Text(b, 4, 24), std::string("Zenlo CD/DVD Burner\0\0\0\0\0", 24));
    EXPECT_EQ(b[30], 0x55);
    EXPECT_EQ(b[31], 0xAA);
    // The initial entry follows the 32-byte validation entry, and 88h marks it as bootable.
    EXPECT_EQ(b[32], 0x88);
    EXPECT_EQ(b[33], c.media) << c.sectors;
    // Load segment 0 selects the default address, and the sector count of 1 comes last, low byte
    // first.
    EXPECT_EQ(Bytes(b.begin() + 34, b.begin() + 40), (Bytes{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(LE32(b, 40), 171u);
    EXPECT_EQ(Bytes(b.begin() + 44, b.end()), Bytes(2048 - 44, 0));
  }
}

}  // namespace
