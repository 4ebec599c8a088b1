/*
 * Answers what each media kind can hold and how it is written from one constant table, read by
 * enum value in one direction and by the tool's word in the other.
 */
#include "core/media.h"

#include <array>

namespace vdrive {

namespace {

// Rows must stand in the order of the Kind enumerators, because Info indexes by the enum value
// without comparing the kind field.
constexpr std::array<KindInfo, 11> kKinds{{
    {Kind::None, "none", 0x0000, 0, false, false, false, false},
    {Kind::CdRom, "cd-rom", 0x0008, 0, true, false, false, true},
    {Kind::CdR, "cd-r", 0x0009, kCdLeadOut, true, false, true, false},
    {Kind::CdRw, "cd-rw", 0x000A, kCdLeadOut, true, true, true, false},
    {Kind::DvdRom, "dvd-rom", 0x0010, 0, false, false, false, true},
    {Kind::DvdR, "dvd-r", 0x0011, 2298496, false, false, true, false},
    {Kind::DvdRwSeq, "dvd-rw-seq", 0x0014, 2297888, false, true, true, false},
    {Kind::DvdRwRo, "dvd-rw-ro", 0x0013, 2297888, false, true, false, false},
    {Kind::DvdPlusR, "dvd+r", 0x001B, 2295104, false, false, true, false},
    {Kind::DvdPlusRw, "dvd+rw", 0x001A, 2295104, false, true, false, false},
    {Kind::DvdRam, "dvd-ram", 0x0012, 2236704, false, true, false, false},
}};

}  // namespace

const KindInfo& Info(Kind kind) {
  return kKinds[size_t(kind)];
}

// The match is exact, case included; an unknown word gives nullopt.
std::optional<Kind> KindByName(std::string_view name) {
  for (const KindInfo& k : kKinds)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

}  // namespace vdrive
