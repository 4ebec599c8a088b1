// Byte encodings of the ISO 9660, Joliet and El Torito structures, at the standard's offsets.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "os/datetime.h"
#include "zenloISOLib.h"

namespace {

// Turns volume, directory and boot data into the exact bytes written to the disc. The Append
// functions add a zero-filled block to a byte vector through Grow and then set fields at fixed
// offsets, so whatever they leave out is zero. The Put functions write at a pointer whose room the
// caller must provide. Both volume descriptors take their texts from kTextFields and their numbers
// from PutVolumeNumbers, which keeps the two layouts in step; they differ in type, text encoding
// and escape sequence.
constexpr char kStandardId[] = "CD001";
// The bytes "%/@", one of the three sequences JolietEscape accepts when a disc is read back.
constexpr uint8_t kJolietEscape[3] = {0x25, 0x2F, 0x40};

// Text fields of both descriptors; a Joliet field of 37 bytes keeps its last byte zero.
// ACharacters: the primary's field takes a-characters only (the others keep the text's bytes,
// as the volume identifier and file names do).
struct TTextField {
  // IsoLength counts bytes and JolietChars counts UTF-16 units, so 37 bytes hold 18 units, or 36
  // bytes.
  size_t Offset, IsoLength, JolietChars;
  std::string TVolumeDescriptorFields::*Text;
  bool ACharacters;
};
constexpr TTextField kTextFields[] = {
    {8, 32, 16, &TVolumeDescriptorFields::System, true},
    {40, 32, 16, &TVolumeDescriptorFields::Volume, false},
    {190, 128, 64, &TVolumeDescriptorFields::VolumeSet, false},
    {318, 128, 64, &TVolumeDescriptorFields::Publisher, true},
    {446, 128, 64, &TVolumeDescriptorFields::Preparer, true},
    {574, 128, 64, &TVolumeDescriptorFields::Application, true},
    {702, 37, 18, &TVolumeDescriptorFields::Copyright, false},
    {739, 37, 18, &TVolumeDescriptorFields::Abstract, false},
    {776, 37, 18, &TVolumeDescriptorFields::Bibliographic, false},
};

bool IsACharacter(char32_t c) {
  constexpr std::string_view kMarks = " !\"%&'()*+,-./:;<=>?_";
  // The range test must come before the cast: U+0120 cut to 8 bits would be 0x20 and pass as a
  // space.
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c > 0 && c < 0x80 && kMarks.find(static_cast<char>(c)) != std::string_view::npos);
}

// The pointer is valid only until Out grows again, since resizing may move the bytes.
uint8_t* Grow(std::vector<uint8_t>& Out, size_t Bytes) {
  const size_t at = Out.size();
  Out.resize(at + Bytes, 0);
  return Out.data() + at;
}

void PutDescriptorHeader(uint8_t* p, uint8_t Type) {
  p[0] = Type;
  std::memcpy(p + 1, kStandardId, 5);
  p[6] = 1;
}

// Fields shared by the primary and the Joliet descriptor, texts aside.
void PutVolumeNumbers(uint8_t* p, const TVolumeDescriptorFields& f) {
  PutBoth32(p + 80, f.VolumeSize);
  PutBoth16(p + 120, 1);
  PutBoth16(p + 124, 1);
  PutBoth16(p + 128, SectorBytes);
  PutBoth32(p + 132, f.PathTableBytes);
  PutLE32(p + 140, f.PathTableL);
  PutBE32(p + 148, f.PathTableM);
  TDirectoryRecord root;
  root.Extent = f.RootExtent;
  root.DataLength = f.RootBytes;
  root.Flags = 0x02;
  root.Identifier = kSelfIdentifier;
  // The root's one-byte identifier makes a 34-byte record, which fills bytes 156 to 189 and ends
  // right before the volume set text at 190.
  PutDirectoryRecord(p + 156, root);
  PutDescriptorDate(p + 813, f.Creation);
  PutDescriptorDate(p + 830, f.Modification);
  // Sixteen "0" digits with a zero offset byte mean that no expiration or effective date is given.
  // The offset bytes at 863 and 880 are already zero.
  for (size_t at : {847, 864}) std::memset(p + at, '0', 16);
  p[881] = 1;
  std::memset(p + 1024, ' ', 8);
}

}  // namespace

int64_t SectorsOf(int64_t Bytes) {
  // 2048 bytes give 1 sector, 2049 give 2.
  return (Bytes + SectorBytes - 1) / SectorBytes;
}

int64_t FileSections(int64_t Size) {
  // The limit is the 32-bit length field, not kSectionBytes: 0xFFFFFFFF bytes still fit one
  // record, while 0x100000000 bytes need two. An empty file also gets one record.
  return Size <= int64_t{UINT32_MAX} ? 1 : (Size + kSectionBytes - 1) / kSectionBytes;
}

void PutIsoText(uint8_t* p, size_t Length, const std::string& Text) {
  size_t n = std::min(Length, Text.size());
  // Back off to the lead byte of a UTF-8 sequence the cut would split; stray bytes stay.
  size_t lead = n;
  // With Length 32 and a two-byte character at bytes 31 and 32, lead moves back to 31 and the
  // field ends there. The test against Text.size() skips this when nothing is cut.
  while (lead > 0 && n - lead < 3 && lead < Text.size() &&
         (static_cast<uint8_t>(Text[lead]) & 0xC0) == 0x80)
    --lead;
  if (lead < n && static_cast<uint8_t>(Text[lead]) >= 0xC0) n = lead;
  for (size_t i = 0; i < Length; ++i) {
    const char c = i < n ? Text[i] : ' ';
    p[i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
}

void PutIsoACharacters(uint8_t* p, size_t Length, const std::string& Text) {
  size_t pos = 0;
  for (size_t i = 0; i < Length; ++i) {
    char32_t c = ' ';
    // Utf8Next moves pos past a whole character, so a two-byte letter fills one output byte. Once
    // the text is used up, c stays a space and pads the field.
    if (pos < Text.size() && !Utf8Next(Text, pos, c)) c = '_';
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    p[i] = static_cast<uint8_t>(IsACharacter(c) ? c : '_');
  }
}

void PutJolietText(uint8_t* p, size_t Chars, const std::string& Text) {
  const std::u16string units = Utf8ToUtf16(Text);
  size_t n = std::min(Chars, units.size());
  // A high surrogate whose partner was cut off would leave an unpaired half.
  if (n > 0 && n < units.size() && (units[n - 1] & 0xFC00) == 0xD800) --n;
  for (size_t i = 0; i < Chars; ++i) PutBE16(p + 2 * i, i < n ? units[i] : u' ');
}

void PutDescriptorDate(uint8_t* p, TDateTime Value) {
  const TDateTimeFields t = DecodeDateTime(Value);
  char digits[32];
  // The digits must come to exactly 16, so the year is clamped to four places and milliseconds
  // become hundredths: 987 gives 98.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d%02d", std::clamp(t.Year, 0, 9999),
                t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Millisecond / 10);
  std::memcpy(p, digits, 16);
  p[16] = 0;
}

std::array<uint8_t, 7> RecordDate(TDateTime Value, int16_t Zone) {
  const TDateTimeFields t = DecodeDateTime(Value);
  // The year is one byte counted from 1900, so 2024 is stored as 124. A negative Zone is stored in
  // two's complement: -20 becomes 0xEC.
  return {static_cast<uint8_t>(t.Year - 1900), static_cast<uint8_t>(t.Month),
          static_cast<uint8_t>(t.Day),         static_cast<uint8_t>(t.Hour),
          static_cast<uint8_t>(t.Minute),      static_cast<uint8_t>(t.Second),
          static_cast<uint8_t>(Zone)};
}

size_t DirectoryRecordLength(size_t IdentifierLength) {
  return 33 + IdentifierLength + (IdentifierLength % 2 == 0 ? 1 : 0);
}

void PutDirectoryRecord(uint8_t* p, const TDirectoryRecord& Record) {
  const size_t length = DirectoryRecordLength(Record.Identifier.size());
  std::memset(p, 0, length);
  // The length has a single byte, so the identifier must first satisfy IdentifierFitsRecord; a
  // longer one would wrap here.
  p[0] = static_cast<uint8_t>(length);
  PutBoth32(p + 2, Record.Extent);
  PutBoth32(p + 10, Record.DataLength);
  std::memcpy(p + 18, Record.Date.data(), Record.Date.size());
  p[25] = Record.Flags;
  PutBoth16(p + 28, 1);
  p[32] = static_cast<uint8_t>(Record.Identifier.size());
  std::memcpy(p + 33, Record.Identifier.data(), Record.Identifier.size());
}

size_t PathTableRecordLength(size_t IdentifierLength) {
  return 8 + IdentifierLength + IdentifierLength % 2;
}

void AppendPathTableRecord(std::vector<uint8_t>& Out, bool BigEndian, uint32_t Extent,
                           uint16_t ParentNumber, std::string_view Identifier) {
  // Grow may move Out's storage, so Identifier must not point into Out. Its zero fill also
  // supplies the pad byte after an odd-length identifier.
  uint8_t* p = Grow(Out, PathTableRecordLength(Identifier.size()));
  p[0] = static_cast<uint8_t>(Identifier.size());
  if (BigEndian) {
    PutBE32(p + 2, Extent);
    PutBE16(p + 6, ParentNumber);
  } else {
    PutLE32(p + 2, Extent);
    PutLE16(p + 6, ParentNumber);
  }
  std::memcpy(p + 8, Identifier.data(), Identifier.size());
}

void AppendPrimaryDescriptor(std::vector<uint8_t>& Out, const TVolumeDescriptorFields& f) {
  uint8_t* p = Grow(Out, SectorBytes);
  PutDescriptorHeader(p, 1);
  for (const TTextField& t : kTextFields)
    (t.ACharacters ? PutIsoACharacters : PutIsoText)(p + t.Offset, t.IsoLength, f.*t.Text);
  // Bytes 88-90 stay zero: an escape sequence here makes strict readers refuse the volume.
  PutVolumeNumbers(p, f);
}

void AppendJolietDescriptor(std::vector<uint8_t>& Out, const TVolumeDescriptorFields& f) {
  uint8_t* p = Grow(Out, SectorBytes);
  PutDescriptorHeader(p, 2);
  for (const TTextField& t : kTextFields) PutJolietText(p + t.Offset, t.JolietChars, f.*t.Text);
  // Marks the descriptor as Joliet; without these bytes a reader such as ReadLastVolume passes
  // over it.
  std::memcpy(p + 88, kJolietEscape, 3);
  PutVolumeNumbers(p, f);
}

void AppendBootRecord(std::vector<uint8_t>& Out, uint32_t CatalogLocation) {
  uint8_t* p = Grow(Out, SectorBytes);
  PutDescriptorHeader(p, 0);
  constexpr char kSystemId[] = "EL TORITO SPECIFICATION";
  // Leaves out the string's terminator and copies 23 bytes; the rest of the identifier field stays
  // zero.
  std::memcpy(p + 7, kSystemId, sizeof kSystemId - 1);
  PutLE32(p + 71, CatalogLocation);
}

void AppendTerminator(std::vector<uint8_t>& Out) {
  PutDescriptorHeader(Grow(Out, SectorBytes), 0xFF);
}

void AppendBootCatalog(std::vector<uint8_t>& Out, uint32_t BootImageSectors,
                       uint32_t BootImageLocation) {
  uint8_t* p = Grow(Out, SectorBytes);
  p[0] = 0x01;
  constexpr char kIdString[] = "Zenlo CD/DVD Burner";
  std::memcpy(p + 4, kIdString, sizeof kIdString - 1);
  p[30] = 0x55;
  p[31] = 0xAA;
  uint16_t sum = 0;
  // The 16 little-endian words of the validation entry must add up to zero modulo 65536. Bytes 28
  // and 29 are still zero here, so a sum of 0x1234 stores 0xEDCC. Changes to the first 32 bytes
  // must come before this loop.
  for (int i = 0; i < 32; i += 2) sum += static_cast<uint16_t>(p[i] | p[i + 1] << 8);
  PutLE16(p + 28, static_cast<uint16_t>(-sum));

  p[32] = 0x88;
  // The emulation type follows from the image size in 2048-byte sectors: 720 * 2048 = 1474560
  // bytes, a 1.44 MB floppy. Sizes not listed are treated as a hard disk image.
  switch (BootImageSectors) {
    case 600:
      p[33] = 1;
      break;  // 1.2 MB floppy
    case 720:
      p[33] = 2;
      break;  // 1.44 MB floppy
    case 1440:
      p[33] = 3;
      break;  // 2.88 MB floppy
    default:
      p[33] = 4;
      break;  // hard disk emulation
  }
  // The firmware loads one 512-byte sector, the image's boot sector, which then reads the rest
  // through the emulated drive.
  PutLE16(p + 38, 1);
  PutLE32(p + 40, BootImageLocation);
}
