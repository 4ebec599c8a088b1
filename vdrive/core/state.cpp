#include "core/state.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vdrive {

WriteParams DefaultWriteParams() {
  WriteParams p{};
  p[0] = 0x05;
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
  return simulates && (s.writeParams[2] & 0x10);
}

const char* BufferFullStyleName(BufferFullStyle style) {
  return style == BufferFullStyle::Busy ? "busy" : "stall";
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
  char b[3];
  for (uint8_t v : p) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

bool FromHex(const std::string& s, WriteParams& p) {
  if (s.size() != p.size() * 2) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    char* end = nullptr;
    std::string byte = s.substr(i * 2, 2);
    p[i] = uint8_t(std::strtoul(byte.c_str(), &end, 16));
    if (*end) return false;
  }
  return true;
}

}  // namespace

std::string Serialize(const DriveState& s) {
  std::ostringstream o;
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
    << "faults=" << s.faults.busyCommands << ' ' << s.faults.mediumErrorLba << ' '
    << s.faults.notReadyUntil << "\n"
    << "medium=" << Info(d.kind).name << ' ' << d.capacity << ' ' << d.openWritten << ' '
    << d.closed << ' ' << d.highWater << "\n"
    << "format=" << d.formatted << ' ' << d.formatStart << ' ' << d.formatForegroundEnd << ' '
    << d.formatEnd << ' ' << d.formatStopped << ' ' << d.roIntermediate << ' ' << d.minimalBlank
    << "\ntestwritten=" << d.testWritten << "\n";
  if (d.cue.Active()) {
    o << "cue=" << d.cue.leadOut << ' ' << d.cue.pregapWritten;
    for (const CueSheet::Entry& e : d.cue.tracks) o << ' ' << e.start << ' ' << e.pregap;
    o << "\n";
  }
  for (const Track& t : d.tracks)
    o << "track=" << t.start << ' ' << t.written << ' ' << t.reserved << ' ' << t.session << ' '
      << int(t.state) << "\n";
  for (uint32_t l : d.leadouts) o << "leadout=" << l << "\n";
  o << "stamp=" << s.stamp.id << ' ' << s.stamp.serial << "\n";
  return o.str();
}

bool Deserialize(const std::string& text, DriveState& s) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "orvenna-vdrive 1") return false;
  s = DriveState{};
  Disc& d = s.disc;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    std::istringstream v(value);
    int busy = 0;
    if (key == "vendor") {
      s.vendor = value;
    } else if (key == "product") {
      s.product = value;
    } else if (key == "revision") {
      s.revision = value;
    } else if (key == "timescale") {
      v >> s.timeScale;
    } else if (key == "speeds") {
      v >> s.readSpeedRequest >> s.writeSpeedRequest;
    } else if (key == "writeparams") {
      if (!FromHex(value, s.writeParams)) return false;
    } else if (key == "tray") {
      v >> s.trayOpen >> s.locked;
    } else if (key == "generation") {
      v >> s.generation;
    } else if (key == "busy") {
      v >> busy >> s.busyStart >> s.busyEnd;
      s.busy = Busy(busy);
    } else if (key == "buffer") {
      v >> s.bufferFill >> s.bufferTime;
    } else if (key == "bufferfull") {
      if (!BufferFullStyleByName(value, s.bufferFull)) return false;
    } else if (key == "cue") {
      v >> d.cue.leadOut >> d.cue.pregapWritten;
      CueSheet::Entry e;
      while (v >> e.start >> e.pregap) d.cue.tracks.push_back(e);
      if (!v.eof()) return false;
      v.clear();
    } else if (key == "testwritten") {
      v >> d.testWritten;
    } else if (key == "faults") {
      v >> s.faults.busyCommands >> s.faults.mediumErrorLba >> s.faults.notReadyUntil;
    } else if (key == "medium") {
      std::string name;
      v >> name >> d.capacity >> d.openWritten >> d.closed >> d.highWater;
      auto kind = KindByName(name);
      if (!kind) return false;
      d.kind = *kind;
    } else if (key == "format") {
      v >> d.formatted >> d.formatStart >> d.formatForegroundEnd >> d.formatEnd >>
          d.formatStopped >> d.roIntermediate >> d.minimalBlank;
    } else if (key == "track") {
      Track t;
      int state = 0;
      v >> t.start >> t.written >> t.reserved >> t.session >> state;
      t.state = TrackState(state);
      d.tracks.push_back(t);
    } else if (key == "leadout") {
      uint32_t l = 0;
      v >> l;
      d.leadouts.push_back(l);
    } else if (key == "stamp") {
      v >> s.stamp.id >> s.stamp.serial;
    }
    if (v.fail()) return false;
  }
  return true;
}

}  // namespace vdrive
