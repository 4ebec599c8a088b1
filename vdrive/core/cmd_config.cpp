// GET CONFIGURATION, MODE SENSE (10) and MODE SELECT (10): pages 01h, 05h and 2Ah.
#include <algorithm>

#include "core/bytes.h"
#include "core/commands.h"
#include "core/timing.h"

namespace vdrive {

namespace {

constexpr uint16_t kProfiles[] = {0x002B, 0x001B, 0x001A, 0x0015, 0x0014, 0x0013,
                                  0x0012, 0x0011, 0x0010, 0x000A, 0x0009, 0x0008};

struct Feature {
  uint16_t code;
  uint8_t version;
  bool current;
  std::vector<uint8_t> data;
};

// The features of the drive, current as the loaded medium makes them; a reader lists none of
// the writing ones.
std::vector<Feature> Features(const Disc& d, bool writer) {
  uint16_t profile = d.Present() ? d.Info().profile : 0;
  std::vector<uint8_t> list;
  for (uint16_t p : kProfiles) {
    uint8_t e[4] = {uint8_t(p >> 8), uint8_t(p), uint8_t(p == profile ? 1 : 0), 0};
    list.insert(list.end(), e, e + 4);
  }
  Kind k = d.kind;
  bool cd = d.Present() && d.Info().cd, dvd = d.Present() && !d.Info().cd;
  std::vector<Feature> features = {
      {0x0000, 0, true, list},
      {0x0001, 0, true, {0, 0, 0, 2, 0, 0, 0, 0}},  // core: ATAPI
      {0x0003, 0, true, {0x29, 0, 0, 0}},           // removable medium: tray, eject, lock
      {0x0010, 0, d.Present() && k != Kind::DvdPlusRw, {0, 0, 0x08, 0, 0, 1, 0, 0}},  // 2048, 1
      {0x001E, 1, cd, {0, 0, 0, 0}},                                                  // CD read
      {0x001F, 0, dvd, {}},                                                           // DVD read
      // DVD+RW, with its write bit on a writer
      {0x002A, 1, k == Kind::DvdPlusRw, {uint8_t(writer ? 0x01 : 0), 0, 0, 0}},
  };
  if (writer) {
    bool cdWritable = k == Kind::CdR || k == Kind::CdRw;
    bool dash = k == Kind::DvdR || k == Kind::DvdRwSeq || k == Kind::DvdRwRo;
    // Incremental recording: CD (link blocks of 7) and sequential DVD-R/-RW (16), but not a
    // DVD-RW after a minimal blank, which only takes disc at once.
    bool incremental = cdWritable || k == Kind::DvdR || (k == Kind::DvdRwSeq && !d.minimalBlank);
    uint8_t link = cd ? 7 : 16;
    bool formattable =
        k == Kind::DvdPlusRw || k == Kind::DvdRwSeq || k == Kind::DvdRwRo || k == Kind::DvdRam;
    std::vector<Feature> writing = {
        {0x0020, 1, k == Kind::DvdRam, {0, 0x22, 0x1A, 0x1F, 0, 0, 0x08, 0, 0, 1, 0, 0}},
        {0x0021, 1, incremental, {0x01, 0x00, 0x01, 1, link, 0, 0, 0}},  // mode 1, BUF
        {0x0023, 0, formattable, {}},
        {0x0024, 0, k == Kind::DvdRam, {0x80, 0, 0, 0}},    // defect management
        {0x0026, 0, k == Kind::DvdRwRo, {}},                // restricted overwrite
        {0x002B, 0, k == Kind::DvdPlusR, {0x01, 0, 0, 0}},  // write
        {0x002D, 2, cdWritable, {0x46, 0, 0x01, 0x00}},     // TAO: BUF, test, CD-RW; mode 1
        {0x002E, 0, cdWritable, {0x66, 0x00, 0x0F, 0xFF}},  // SAO (not raw): BUF, test, CD-RW
        {0x002F, 1, dash, {0x46, 0, 0, 0}},                 // BUF, test write, DVD-RW
        {0x0107, 3, true, {0x1F, 0, 0, 0}},  // streaming, write speeds, SET CD SPEED, buffer
    };
    features.insert(features.end(), writing.begin(), writing.end());
  }
  // In ascending order of code, as drives list them.
  std::sort(features.begin(), features.end(),
            [](const Feature& x, const Feature& y) { return x.code < y.code; });
  return features;
}

void PutFeature(std::vector<uint8_t>& a, const Feature& f) {
  uint8_t head[4] = {uint8_t(f.code >> 8), uint8_t(f.code),
                     uint8_t(f.version << 2 | (f.code <= 1 ? 0x02 : 0) | (f.current ? 1 : 0)),
                     uint8_t(f.data.size())};
  a.insert(a.end(), head, head + 4);
  a.insert(a.end(), f.data.begin(), f.data.end());
}

std::vector<uint8_t> CapabilitiesPage(const DriveState& s, bool defaults) {
  const bool writer = s.model == Model::Writer;
  auto speeds = WriteSpeeds(s.disc);
  size_t n = writer ? speeds.size() : 0;
  std::vector<uint8_t> p(32 + 4 * n, 0);
  p[0] = 0x2A;
  p[1] = uint8_t(30 + 4 * n);
  p[2] = 0x3F;               // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
  p[3] = writer ? 0x37 : 0;  // writes CD-R, CD-RW, test write, DVD-R, DVD-RAM
  p[4] = 0xF1;               // audio, mode 2 form 1 and 2, multisession, BUF
  p[6] = uint8_t(0x29 | (s.locked ? 0x02 : 0));
  uint16_t maxRead = MaxReadSpeed(s.disc), maxWrite = writer ? speeds.front() : 0;
  uint16_t read = defaults ? maxRead : CurrentReadSpeed(s);
  uint16_t write = !writer ? 0 : defaults ? maxWrite : CurrentWriteSpeed(s);
  Put16(&p[8], maxRead);
  Put16(&p[10], 256);
  Put16(&p[12], kBufferBytes / 1024);
  Put16(&p[14], read);
  Put16(&p[18], maxWrite);
  Put16(&p[20], write);
  Put16(&p[28], write);
  Put16(&p[30], uint32_t(n));
  for (size_t i = 0; i < n; ++i) Put16(&p[32 + 4 * i + 2], speeds[i]);
  return p;
}

// Page 05h fields a host may change.
std::vector<uint8_t> WriteParamsMask() {
  std::vector<uint8_t> m(52, 0);
  m[0] = 0x05;
  m[1] = 0x32;
  std::fill(m.begin() + 2, m.end(), 0xFF);
  return m;
}

bool DataTrackMode(uint8_t mode) {
  return mode >= 4 && mode <= 7;
}
bool DataBlockType(uint8_t dbt) {
  return dbt >= 8 && dbt <= 13;
}

// What real drives accept in page 05h for the loaded medium.
bool WriteParamsValid(const Disc& d, const uint8_t* p) {
  uint8_t type = p[2] & 0x0F, mode = p[3] & 0x0F, dbt = p[4] & 0x0F;
  bool cd = !d.Present() || d.Info().cd;
  if (!cd) {
    if (d.kind == Kind::DvdR || d.kind == Kind::DvdRwSeq) return type == 0 || type == 2;
    return true;  // +R, +RW, RAM, RO: tolerated and ignored
  }
  switch (type) {
    case 0:
      return (mode == 5 || mode == 7) && DataBlockType(dbt);
    case 1:
    case 2:
      return (DataTrackMode(mode) && DataBlockType(dbt)) || (mode == 0 && dbt == 0);
    case 3:
      return dbt >= 1 && dbt <= 3;
    default:
      return false;
  }
}

}  // namespace

Sense GetConfiguration(Ctx& c) {
  int rt = c.cdb[1] & 0x03;
  uint16_t startFeature = uint16_t(Get16(&c.cdb[2]));
  if (rt == 3) return sense::kInvalidFieldInCdb;
  const Disc& d = c.st.trayOpen ? Disc{} : c.disc();
  std::vector<uint8_t> a(8, 0);
  uint16_t profile = d.Present() ? d.Info().profile : 0;
  Put16(&a[6], profile);
  for (const Feature& f : Features(d, c.st.model == Model::Writer)) {
    if (rt == 2 ? f.code != startFeature : f.code < startFeature) continue;
    if (rt == 1 && !f.current) continue;
    PutFeature(a, f);
  }
  Put32(&a[0], uint32_t(a.size() - 4));
  c.Reply(std::move(a), Get16(&c.cdb[7]));
  return sense::kNone;
}

Sense ModeSense10(Ctx& c) {
  int control = c.cdb[2] >> 6, page = c.cdb[2] & 0x3F;
  if (control == 3) return sense::kSavingNotSupported;
  std::vector<uint8_t> body;
  auto add = [&](std::vector<uint8_t> p) { body.insert(body.end(), p.begin(), p.end()); };
  bool all = page == 0x3F;
  const bool writer = c.st.model == Model::Writer;
  if (!writer && page == 0x05) return sense::kInvalidFieldInCdb;
  if (c.st.quirks.noDefaultCaps && control == 2 && (page == 0x2A || all))
    return sense::kInvalidFieldInCdb;
  if (page == 0x01 || all) {
    // Read/write error recovery: fixed, nothing changeable.
    std::vector<uint8_t> recovery{0x01, 0x0A, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    if (control == 1) std::fill(recovery.begin() + 2, recovery.end(), 0);
    add(std::move(recovery));
  }
  if (writer && (page == 0x05 || all)) {
    if (control == 1)
      add(WriteParamsMask());
    else if (control == 2) {
      WriteParams def = DefaultWriteParams();
      add({def.begin(), def.end()});
    } else
      add({c.st.writeParams.begin(), c.st.writeParams.end()});
  }
  if (page == 0x2A || all) {
    std::vector<uint8_t> caps = CapabilitiesPage(c.st, control == 2);
    if (control == 1) std::fill(caps.begin() + 2, caps.end(), 0);
    add(std::move(caps));
  }
  if (body.empty()) return sense::kInvalidFieldInCdb;
  std::vector<uint8_t> a(8, 0);
  a.insert(a.end(), body.begin(), body.end());
  Put16(&a[0], uint32_t(a.size() - 2));
  c.Reply(std::move(a), Get16(&c.cdb[7]));
  return sense::kNone;
}

Sense ModeSelect10(Ctx& c) {
  uint32_t length = Get16(&c.cdb[7]);
  if (!(c.cdb[1] & 0x10) || (c.cdb[1] & 0x01)) return sense::kInvalidFieldInCdb;
  if (length == 0) return sense::kNone;
  if (length > c.outLen || length < 8) return sense::kParameterLengthError;
  const uint8_t* p = c.out;
  uint32_t offset = 8 + Get16(&p[6]);
  while (offset + 2 <= length) {
    const uint8_t* page = p + offset;
    uint32_t size = 2u + page[1];
    if (offset + size > length) return sense::kParameterLengthError;
    if (page[0] & 0x80) return sense::kInvalidFieldInParameters;
    if ((page[0] & 0x3F) != 0x05 || page[1] != 0x32 || c.st.model != Model::Writer)
      return sense::kInvalidFieldInParameters;
    if (!WriteParamsValid(c.st.trayOpen ? Disc{} : c.disc(), page))
      return sense::kInvalidFieldInParameters;
    std::copy(page, page + size, c.st.writeParams.begin());
    c.dirty = true;
    offset += size;
  }
  return sense::kNone;
}

}  // namespace vdrive
