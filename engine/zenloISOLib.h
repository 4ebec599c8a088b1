// Helpers of the ISO 9660 and Joliet formats: identifiers, path-table order, field encodings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zenloBytes.h"
#include "zenloTypes.h"

// ---- Names and ordering ----

struct TDEntry;
struct TFEntry;

// Reads the UTF-8 sequence at Text[Pos] into CodePoint and moves Pos past it. An invalid byte
// gives false and moves Pos by one byte only.
bool Utf8Next(const std::string& Text, size_t& Pos, char32_t& CodePoint);

// Characters of Text: code points, each invalid byte counting as one.
size_t Utf8Length(const std::string& Text);

// UTF-16 code units of Text; each invalid byte becomes "_".
std::u16string Utf8ToUtf16(const std::string& Text);
// How many code units Utf8ToUtf16 gives.
size_t Utf16Length(const std::string& Text);
// UTF-16 big-endian text of Bytes bytes as UTF-8, up to its first zero unit; an unpaired
// surrogate becomes "_".
std::string Utf16BeToUtf8(const uint8_t* Text, size_t Bytes);

// Engine upper case: a to z become A to Z, every other byte stays.
std::string UpperCase(const std::string& Text);

// The first 13 characters of Name in upper case, "_" for each one outside codes 33 to 122.
std::string MakeShortName(const std::string& Name);

// Whether a directory record (33 fixed bytes, the identifier, a pad byte after an even-length
// identifier) with an identifier of this many bytes stays within 255 bytes.
bool IdentifierFitsRecord(size_t IdentifierBytes);

// One-byte identifiers of the root in the path tables and of the "." record, and of "..".
inline const std::string kSelfIdentifier(1, '\0');
inline const std::string kParentIdentifier(1, '\1');

// Identifier of an entry's directory record: ShortName (ISO) or LongName (Joliet, UTF-16
// big-endian), with ";1" for a file. Invalid UTF-8 bytes are written as "_".
std::string IsoIdentifier(const TFEntry& Entry);
std::string JolietIdentifier(const TFEntry& Entry);

// The name an imported entry gets from its record's identifier of Bytes bytes. Joliet: UTF-16
// big-endian as UTF-8, up to its first zero unit, without its version: the cut starts at the
// third character, so 'A;1' stays whole; unpaired surrogates become "_". ISO: the bytes
// unchanged, cut at the first ";" (or a zero byte).
std::string JolietRecordName(const uint8_t* Id, size_t Bytes);
std::string IsoRecordName(const uint8_t* Id, size_t Bytes);

// Identifier of a directory's path-table record; the root gives kSelfIdentifier.
std::string IsoPathIdentifier(const TDEntry& Dir);
std::string JolietPathIdentifier(const TDEntry& Dir);

// Sorts both path tables (root first) into path-table order and sets every Number to the
// directory's 1-based position in them.
void OrderPathTables(std::vector<TDEntry*>& IsoOrder, std::vector<TDEntry*>& JolietOrder);

// ---- Field encodings: both-endian numbers, dates, records ----

constexpr int64_t SectorBytes = 2048;

// Sectors taken by Bytes: rounded up, 0 for 0.
int64_t SectorsOf(int64_t Bytes);

// A file larger than one record's 32-bit data length is described by several directory
// records of the same identifier (file sections, interchange level 3): each but the last has
// the multi-extent flag and this many bytes, a whole number of sectors, and each extent
// follows the one before on the disc.
constexpr int64_t kSectionBytes = 0xFFFFF800;
constexpr uint8_t kMultiExtentFlag = 0x80;
// Directory records of a file of Size bytes: 1 up to 4 GiB - 1 bytes.
int64_t FileSections(int64_t Size);

// Text field of the primary descriptor: upper case, cut to Length bytes (never inside a UTF-8
// sequence), filled up with spaces.
void PutIsoText(uint8_t* p, size_t Length, const std::string& Text);
// Text field of the primary descriptor that holds a-characters (system, publisher, preparer,
// application): upper case, each character outside A-Z, 0-9, space and !"%&'()*+,-./:;<=>?_
// written as one "_", cut to Length characters, filled up with spaces. The Joliet descriptor
// keeps the text as it is.
void PutIsoACharacters(uint8_t* p, size_t Length, const std::string& Text);
// Text field of the Joliet descriptor: UTF-16 big-endian, cut to Chars code units (never between
// the halves of a surrogate pair), filled up with U+0020.
void PutJolietText(uint8_t* p, size_t Chars, const std::string& Text);

// 17-byte descriptor date: "YYYYMMDDHHMMSScc" and offset byte 0.
void PutDescriptorDate(uint8_t* p, TDateTime Value);
// 7-byte directory record date; seconds truncated, Zone in 15-minute units.
std::array<uint8_t, 7> RecordDate(TDateTime Value, int16_t Zone);

// One directory record; Identifier holds the bytes as written (ISO name or UTF-16 big-endian).
struct TDirectoryRecord {
  uint32_t Extent = 0;
  uint32_t DataLength = 0;
  std::array<uint8_t, 7> Date{};
  uint8_t Flags = 0;
  std::string_view Identifier;
};
// 33 + n, plus 1 when n is even.
size_t DirectoryRecordLength(size_t IdentifierLength);
// Writes DirectoryRecordLength(Identifier.size()) bytes at p.
void PutDirectoryRecord(uint8_t* p, const TDirectoryRecord& Record);

// 8 + n, plus 1 when n is odd.
size_t PathTableRecordLength(size_t IdentifierLength);
// Appends one path-table record in little-endian (L table) or big-endian (M table) form.
void AppendPathTableRecord(std::vector<uint8_t>& Out, bool BigEndian, uint32_t Extent,
                           uint16_t ParentNumber, std::string_view Identifier);

// What the primary and the Joliet descriptor say about one tree of the volume.
struct TVolumeDescriptorFields {
  std::string System, Volume, VolumeSet, Publisher, Preparer, Application;
  std::string Copyright, Abstract, Bibliographic;
  TDateTime Creation = 0, Modification = 0;
  uint32_t VolumeSize = 0;
  uint32_t PathTableBytes = 0, PathTableL = 0, PathTableM = 0;
  uint32_t RootExtent = 0, RootBytes = 0;
};

// Each appends one 2048-byte sector.
void AppendPrimaryDescriptor(std::vector<uint8_t>& Out, const TVolumeDescriptorFields& Fields);
void AppendJolietDescriptor(std::vector<uint8_t>& Out, const TVolumeDescriptorFields& Fields);
void AppendBootRecord(std::vector<uint8_t>& Out, uint32_t CatalogLocation);
void AppendTerminator(std::vector<uint8_t>& Out);
void AppendBootCatalog(std::vector<uint8_t>& Out, uint32_t BootImageSectors,
                       uint32_t BootImageLocation);
