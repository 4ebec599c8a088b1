/*
 * Turns a drive's state into lines of key=value text and back. Serialize writes a fixed header
 * line and then one line per group of fields, with repeated lines for tracks and lead-outs.
 * Deserialize checks the header, starts from a new DriveState and overwrites it line by line, so
 * an absent line leaves the default. Parsing mostly checks the form of a line; whether the values
 * fit together is left to Repair. A field added to one side needs its counterpart on the other.
 */
#include "core/state.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace vdrive {

WriteParams DefaultWriteParams() {
  // Value initialization zeroes the page, so the bytes not set below are 0.
  WriteParams p{};
  p[0] = 0x05;
  // 32h is 50: the page's 52 bytes less the two that hold its code and this length.
  p[1] = 0x32;
  p[2] = 0x01;  // TAO
  p[3] = 0x04;  // data track, no next session
  p[4] = 0x08;  // mode 1
  p[15] = 150;  // audio pause length
  return p;
}

bool TestWriteActive(const DriveState& s) {
  Kind k = s.disc.kind;
  bool simulates = k == Kind::CdR || k == Kind::CdRw || k == Kind::DvdR || k == Kind::DvdRwSeq;
  // Bit 4 of byte 2 is the page's test write flag; on other media it has no effect even when set.
  return simulates && (s.writeParams[2] & 0x10);
}

// These words are also the saved form, so changing one makes existing state lines unreadable.
const char* BufferFullStyleName(BufferFullStyle style) {
  return style == BufferFullStyle::Busy ? "busy" : "stall";
}

const char* ModelName(Model model) {
  return model == Model::Rom ? "rom" : "writer";
}

bool ModelByName(const std::string& name, Model& out) {
  // A new model has to be added to this list as well, or its saved name will not be recognized;
  // out is untouched when nothing matches.
  for (Model model : {Model::Writer, Model::Rom}) {
    if (name != ModelName(model)) continue;
    out = model;
    return true;
  }
  return false;
}

bool Quirks::Refuses(uint8_t opcode) const {
  return std::find(refused.begin(), refused.end(), opcode) != refused.end();
}

bool BufferFullStyleByName(const std::string& name, BufferFullStyle& out) {
  for (BufferFullStyle style : {BufferFullStyle::Stall, BufferFullStyle::Busy}) {
    if (name != BufferFullStyleName(style)) continue;
    out = style;
    return true;
  }
  return false;
}

namespace {

std::string Hex(const WriteParams& p) {
  std::string s;
  // Two digits and the terminating zero.
  char b[3];
  for (uint8_t v : p) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

bool FromHex(const std::string& s, WriteParams& p) {
  // 52 bytes need exactly 104 digits; the check also keeps substr below within the text.
  if (s.size() != p.size() * 2) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    char* end = nullptr;
    std::string byte = s.substr(i * 2, 2);
    p[i] = uint8_t(std::strtoul(byte.c_str(), &end, 16));
    // strtoul stops at the first character that is not a hex digit, so "0g" leaves end on the g
    // and fails.
    if (*end) return false;
  }
  return true;
}

}  // namespace

std::string Serialize(const DriveState& s) {
  std::ostringstream o;
  // 17 significant digits bring any double back unchanged; the default of 6 would write
  // 1700000000.25 as 1.7e+09 and lose the time.
  o.precision(17);
  const Disc& d = s.disc;
  o << "orvenna-vdrive 1\n"
    << "vendor=" << s.vendor << "\nproduct=" << s.product << "\nrevision=" << s.revision << "\n"
    << "timescale=" << s.timeScale << "\nspeeds=" << s.readSpeedRequest << ' '
    << s.writeSpeedRequest << "\nwriteparams=" << Hex(s.writeParams) << "\n"
    << "tray=" << s.trayOpen << ' ' << s.locked << "\ngeneration=" << s.generation << "\n"
    << "busy=" << int(s.busy) << ' ' << s.busyStart << ' ' << s.busyEnd << "\n"
    << "buffer=" << s.bufferFill << ' ' << s.bufferTime << "\n"
    << "bufferfull=" << BufferFullStyleName(s.bufferFull) << "\n"
    << "model=" << ModelName(s.model) << "\n"
    << "quirks=" << s.quirks.noDefaultCaps << ' ' << s.quirks.legacyToc;
  // Without the cast a uint8_t would be written as a character, not a number.
  for (uint8_t opcode : s.quirks.refused) o << ' ' << int(opcode);
  o << "\n"
    << "faults=" << s.faults.busyCommands << ' ' << s.faults.mediumErrorLba << ' '
    << s.faults.notReadyUntil << "\n"
    << "mediafaults=" << s.faults.readErrorLba << ' ' << s.faults.corruptLba << "\n"
    << "maxtransfer=" << s.faults.maxTransfer << "\n"
    << "armed=" << int(s.faults.armed) << ' ' << int(s.faults.armedOpcode) << ' '
    << s.faults.armedCount << ' ' << s.faults.armedValue << ' ' << s.faults.holdUntil << "\n"
    << "medium=" << Info(d.kind).name << ' ' << d.capacity << ' ' << d.openWritten << ' '
    << d.closed << ' ' << d.highWater << "\n"
    << "format=" << d.formatted << ' ' << d.formatStart << ' ' << d.formatForegroundEnd << ' '
    << d.formatEnd << ' ' << d.formatStopped << ' ' << d.roIntermediate << ' ' << d.minimalBlank
    << "\ntestwritten=" << d.testWritten << "\n";
  // The line is left out when no cue sheet is active, and the reader then keeps the empty one of a
  // new disc.
  if (d.cue.Active()) {
    o << "cue=" << d.cue.leadOut << ' ' << d.cue.pregapWritten;
    for (const CueSheet::Entry& e : d.cue.tracks) o << ' ' << e.start << ' ' << e.pregap;
    o << "\n";
  }
  // One line per track in vector order; the reader appends them as they come, so line order is
  // track order.
  for (const Track& t : d.tracks)
    o << "track=" << t.start << ' ' << t.written << ' ' << t.reserved << ' ' << t.session << ' '
      << int(t.state) << "\n";
  for (uint32_t l : d.leadouts) o << "leadout=" << l << "\n";
  o << "stamp=" << s.stamp.id << ' ' << s.stamp.serial << "\n";
  return o.str();
}

namespace {

// The blank-separated fields of one line. Numbers are read without the locale (a program may
// have set one whose decimal point is a comma); a missing or malformed field fails the line.
class Fields {
 public:
  // Owns its text because Next hands out views into it.
  explicit Fields(std::string text) : text_(std::move(text)) {}
  template <typename T>
  Fields& operator>>(T& out) {
    std::string_view t = Next();
    T v{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole field must be used up: "12x" fails on the leftover, and 4294967296 fails as out of
    // range for a uint32_t.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) ok_ = false;
    // ok_ is never set back to true, so after the first bad field the remaining targets keep their
    // values.
    if (ok_) out = v;
    return *this;
  }
  Fields& operator>>(bool& out) {
    int v = 0;
    *this >> v;
    // Flags are stored as 0 or 1; another number fails the line instead of counting as true.
    if (v != 0 && v != 1) ok_ = false;
    if (ok_) out = v;
    return *this;
  }
  // True when every field was read and nothing is left over.
  bool Whole() { return ok_ && Next().empty(); }

 private:
  std::string_view Next() {
    size_t b = text_.find_first_not_of(' ', at_);
    if (b == std::string::npos) return {};
    // At the last field find gives npos, the largest size_t, and min turns it into the end of the
    // text.
    size_t e = std::min(text_.find(' ', b), text_.size());
    at_ = e;
    return std::string_view(text_).substr(b, e - b);
  }
  const std::string text_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

namespace {

// "NODEFAULTCAPS LEGACYTOC [OPCODE...]", each a decimal number.
bool ReadQuirks(const std::string& text, Quirks& out) {
  std::vector<unsigned> numbers;
  for (size_t at = 0; at < text.size();) {
    // Fields are parted by exactly one blank; a second one gives an empty range, which from_chars
    // rejects.
    const size_t end = std::min(text.find(' ', at), text.size());
    unsigned v = 0;
    auto [stop, ec] = std::from_chars(text.data() + at, text.data() + end, v);
    // The limit of FFh means the later narrowing to uint8_t opcodes loses nothing.
    if (ec != std::errc() || stop != text.data() + end || v > 0xFF) return false;
    numbers.push_back(v);
    at = end + 1;
  }
  // out is written only after every check. "0 1 35 70" gives legacyToc set and opcodes 23h and 46h
  // refused.
  if (numbers.size() < 2 || numbers[0] > 1 || numbers[1] > 1) return false;
  out.noDefaultCaps = numbers[0] == 1;
  out.legacyToc = numbers[1] == 1;
  out.refused.assign(numbers.begin() + 2, numbers.end());
  return true;
}

}  // namespace

bool Deserialize(const std::string& text, DriveState& s, std::vector<std::string>* problems) {
  std::istringstream in(text);
  std::string line;
  // Only this header decides the return value; on a mismatch s is left as it was.
  if (!std::getline(in, line) || line != "orvenna-vdrive 1") return false;
  s = DriveState{};
  Disc& d = s.disc;
  auto bad = [&](const std::string& what) {
    if (problems) problems->push_back(what);
  };
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      bad("a line without a value");
      continue;
    }
    // Splits at the first equals sign, so a vendor or product text may itself contain one.
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    Fields v(value);
    bool ok = true;
    if (key == "vendor") {
      s.vendor = value;
    } else if (key == "product") {
      s.product = value;
    } else if (key == "revision") {
      s.revision = value;
    } else if (key == "timescale") {
      ok = (v >> s.timeScale).Whole();
    } else if (key == "speeds") {
      ok = (v >> s.readSpeedRequest >> s.writeSpeedRequest).Whole();
    } else if (key == "writeparams") {
      ok = FromHex(value, s.writeParams);
    } else if (key == "tray") {
      ok = (v >> s.trayOpen >> s.locked).Whole();
    } else if (key == "generation") {
      ok = (v >> s.generation).Whole();
    } else if (key == "busy") {
      int busy = 0;
      // Flush is the last enumerator and serves as the upper bound; one added after it must
      // replace it here. Reading into an int lets the range be checked before the cast.
      ok = (v >> busy >> s.busyStart >> s.busyEnd).Whole() && busy >= 0 && busy <= int(Busy::Flush);
      s.busy = ok ? Busy(busy) : Busy::None;
    } else if (key == "buffer") {
      ok = (v >> s.bufferFill >> s.bufferTime).Whole();
    } else if (key == "bufferfull") {
      ok = BufferFullStyleByName(value, s.bufferFull);
    } else if (key == "model") {
      ok = ModelByName(value, s.model);
    } else if (key == "quirks") {
      ok = ReadQuirks(value, s.quirks);
    } else if (key == "cue") {
      // The lead-out, the pregap blocks written, then start and pregap of each track.
      std::vector<uint32_t> n(size_t(std::count(value.begin(), value.end(), ' ') + 1));
      // The count of blanks plus one fixes how many numbers are read, so a doubled blank asks for
      // one too many and fails the line.
      for (uint32_t& x : n) v >> x;
      // Two leading numbers and at least one pair make four, and whole pairs keep the count even.
      // "1000 0 0 150 500 0" gives lead-out 1000, no pregap written, and tracks at 0 and 500 with
      // pregaps 150 and 0.
      ok = v.Whole() && n.size() >= 4 && n.size() % 2 == 0;
      if (ok) {
        d.cue.leadOut = n[0];
        d.cue.pregapWritten = n[1];
        for (size_t i = 2; i < n.size(); i += 2) d.cue.tracks.push_back({n[i], n[i + 1]});
      }
    } else if (key == "testwritten") {
      ok = (v >> d.testWritten).Whole();
    } else if (key == "faults") {
      ok =
          (v >> s.faults.busyCommands >> s.faults.mediumErrorLba >> s.faults.notReadyUntil).Whole();
    } else if (key == "mediafaults") {
      ok = (v >> s.faults.readErrorLba >> s.faults.corruptLba).Whole();
    } else if (key == "maxtransfer") {
      ok = (v >> s.faults.maxTransfer).Whole();
    } else if (key == "armed") {
      int strike = 0, opcode = 0;
      Faults& f = s.faults;
      ok = (v >> strike >> opcode >> f.armedCount >> f.armedValue >> f.holdUntil).Whole() &&
           strike >= 0 && strike <= int(Strike::Hold) && opcode >= 0 && opcode <= 0xFF;
      // The strike and its opcode are taken only from a line that is sound as a whole.
      if (ok) {
        f.armed = Strike(strike);
        f.armedOpcode = uint8_t(opcode);
      }
    } else if (key == "medium") {
      std::string name = value.substr(0, value.find(' '));
      // What remains starts with the blank after the name, which Fields skips. With no blank at
      // all the name is the whole value, and the missing numbers fail the line.
      Fields rest(value.substr(name.size()));
      auto kind = KindByName(name);
      ok = kind && (rest >> d.capacity >> d.openWritten >> d.closed >> d.highWater).Whole();
      // A known kind is kept even if its numbers fail, because Repair picks the replacement disc
      // by kind.
      if (kind) d.kind = *kind;
    } else if (key == "format") {
      ok = (v >> d.formatted >> d.formatStart >> d.formatForegroundEnd >> d.formatEnd >>
            d.formatStopped >> d.roIntermediate >> d.minimalBlank)
               .Whole();
    } else if (key == "track") {
      Track t;
      int state = 0;
      // Only these two states are accepted from text; the cast below is harmless for others, as
      // such a track is not added.
      ok = (v >> t.start >> t.written >> t.reserved >> t.session >> state).Whole() &&
           (state == int(TrackState::Reserved) || state == int(TrackState::Closed));
      t.state = TrackState(state);
      if (ok) d.tracks.push_back(t);
    } else if (key == "leadout") {
      uint32_t l = 0;
      ok = (v >> l).Whole();
      // Repair expects lead-outs in rising order and uses their number to bound the session a
      // track may belong to.
      if (ok) d.leadouts.push_back(l);
    } else if (key == "stamp") {
      // While the id is 0, Runtime::Fresh opens the image again on each call.
      ok = (v >> s.stamp.id >> s.stamp.serial).Whole();
    }
    // A key that matches no branch leaves ok true, so unknown lines are passed over without being
    // named.
    if (!ok) bad("unreadable " + key);
  }
  return true;
}

}  // namespace vdrive
