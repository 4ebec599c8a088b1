/*
 * Works out where tracks and sessions lie on a disc and what may be read or written next.
 * Sequential media keep finished and reserved tracks in a list, while blocks of the incomplete
 * track are only counted in openWritten; its start is derived from the last track or lead-out each
 * time. Closing a track moves that count into the list, and closing a session adds a lead-out,
 * which raises the current session number. Overwritable media use capacity, highWater and the
 * format flags instead.
 */
#include "core/disc.h"

#include <algorithm>

namespace vdrive {

uint32_t AlignUp16(uint32_t v) {
  // 16 stays 16, 17 becomes 32.
  return (v + 15) & ~15u;
}

Disc NewDisc(Kind kind, uint32_t pressedBlocks) {
  Disc d;
  d.kind = kind;
  d.capacity = Info(kind).pressed ? pressedBlocks : Info(kind).capacity;
  if (Info(kind).pressed) {
    d.tracks.push_back({0, pressedBlocks, 0, 1, TrackState::Closed});
    d.leadouts.push_back(pressedBlocks);
    d.closed = true;
    d.highWater = pressedBlocks;
  }
  // These kinds start out formatted; a new DVD+RW does not, and stays unreadable until a format
  // starts.
  if (kind == Kind::DvdRam || kind == Kind::DvdRwRo) d.formatted = true;
  return d;
}

int Disc::FirstTrackOfSession(int session) const {
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].session == session) return int(i) + 1;
  // With no track in the session, this is the number the incomplete track would have.
  return int(tracks.size()) + 1;
}

uint32_t Disc::SessionStart(int session) const {
  int first = FirstTrackOfSession(session);
  return first <= int(tracks.size()) ? tracks[first - 1].start : InvisibleStart();
}

bool Disc::CurrentSessionEmpty() const {
  return openWritten == 0 && (tracks.empty() || tracks.back().session != CurrentSession());
}

uint32_t Disc::InvisibleStart() const {
  bool cd = Info().cd;
  // The current session has no listed track yet, so the place follows from the last lead-out. With
  // one lead-out at 1000, a CD continues at 12400 and a DVD at 5096 rounded up to 5104.
  if (tracks.empty() || tracks.back().session != CurrentSession()) {
    if (leadouts.empty()) return 0;
    if (!cd) return AlignUp16(leadouts.back() + kDvdSessionGap);
    return leadouts.back() +
           (leadouts.size() == 1 ? kCdFirstSessionOverhead : kCdLaterSessionOverhead);
  }
  // After a track ending at 1000, a CD continues at 1150 and a DVD at 1008.
  return cd ? tracks.back().End() + kCdPregap : AlignUp16(tracks.back().End());
}

uint32_t Disc::InvisibleNwa() const {
  uint32_t start = InvisibleStart();
  // The unsigned sum may wrap on purpose: start 0 and pregap 150 give 4294967146, which stands for
  // -150, and once 150 pregap blocks are written it is back at 0.
  if (cue.Active() && openWritten == 0)
    return start - cue.tracks.front().pregap + cue.pregapWritten;
  return start + openWritten;
}

bool Disc::CueSheetFilled() const {
  return cue.Active() && InvisibleStart() + openWritten >= cue.leadOut;
}

void Disc::LayOutCueSheet() {
  const auto& list = cue.tracks;
  for (size_t i = 0; i < list.size(); ++i) {
    // A track ends where the next one's pregap begins: with starts 0 and 5000 and a pregap of 150,
    // the first gets 4850 blocks.
    uint32_t end = i + 1 < list.size() ? list[i + 1].start - list[i + 1].pregap : cue.leadOut;
    tracks.push_back({list[i].start, end - list[i].start, 0, CurrentSession(), TrackState::Closed});
  }
  // The listed tracks now own these blocks; left standing, the count would add them again as an
  // incomplete track.
  openWritten = 0;
  cue = {};
}

int Disc::LastSessionState() const {
  if (kind == Kind::DvdPlusRw && !formatted) return 0;
  if (!Sequential() || closed) return 3;
  return CurrentSessionEmpty() ? 0 : 1;
}

int Disc::DiscStatus() const {
  if (kind == Kind::DvdRam) return 3;
  if (closed || Info().pressed) return 2;
  if (kind == Kind::DvdPlusRw) return formatted ? 2 : 0;
  if (kind == Kind::DvdRwRo) return 2;
  return tracks.empty() && openWritten == 0 ? 0 : 1;
}

int Disc::BackgroundFormatStatus(double now) const {
  if (kind != Kind::DvdPlusRw || !formatted) return 0;
  // A stopped format is reported as such even when its planned end has passed.
  if (formatStopped) return 1;
  return now < formatEnd ? 2 : 3;
}

int32_t Disc::CurrentLeadIn() const {
  if (leadouts.empty()) return kCdLeadInStart;
  return int32_t(leadouts.back() + (leadouts.size() == 1 ? 6750 : 2250));
}

uint32_t Disc::RecordedEnd() const {
  if (!Sequential()) return Info().pressed ? capacity : highWater;
  uint32_t end = tracks.empty() ? 0 : tracks.back().start + tracks.back().written;
  for (const Track& t : tracks) end = std::max(end, t.start + t.written);
  if (!closed && openWritten) end = InvisibleNwa();
  return end;
}

bool Disc::Readable(uint32_t lba, uint32_t count) const {
  // Summed in 64 bits, as block 0xFFFFFFFF plus a count of 1 would otherwise wrap to 0 and look
  // readable.
  uint64_t end = uint64_t(lba) + count;
  if (!Sequential()) {
    if (kind == Kind::DvdPlusRw && !formatted) return false;
    return end <= capacity;
  }
  // The whole range has to lie in the written part of one track; a range that crosses into the
  // next track is not readable, even if both are written.
  for (const Track& t : tracks)
    if (lba >= t.start && end <= uint64_t(t.start) + t.written) return true;
  uint32_t open = InvisibleStart();
  return !closed && lba >= open && end <= uint64_t(open) + openWritten;
}

int Disc::TrackAt(uint32_t lba) const {
  for (size_t i = 0; i < tracks.size(); ++i)
    if (lba >= tracks[i].start && lba < tracks[i].End()) return int(i) + 1;
  // Any block from the incomplete track's start on counts as that track, written or not; a gap
  // between tracks gives 0.
  return closed || lba < InvisibleStart() ? 0 : int(tracks.size()) + 1;
}

bool Disc::ViewTrack(int number, TrackView& v) const {
  if (number < 1 || number > TrackCount()) return false;
  v = {};
  v.number = number;
  bool cd = Info().cd;
  if (!Sequential()) {
    v.session = 1;
    v.size = capacity;
    v.trackMode = Info().pressed ? 4 : 7;  // a pressed data track is uninterrupted
    v.fixedPacket = kind == Kind::DvdRwRo;
    if (kind == Kind::DvdRwRo) {
      v.free = highWater ? capacity - std::min(highWater, capacity) : capacity;
      v.nwaValid = roIntermediate;
      v.nwa = roIntermediate ? AlignUp16(highWater) : 0;
    }
    v.blank = kind == Kind::DvdPlusRw && !formatted;
    return true;
  }
  if (number <= int(tracks.size())) {
    const Track& t = tracks[number - 1];
    v.session = t.session;
    v.start = t.start;
    v.size = t.Size();
    v.reservedTrack = t.reserved != 0;
    // Of the listed tracks, only reserved ones still take writes: start 0, 1000 reserved and 300
    // written give next address 300 and 700 free.
    if (t.state == TrackState::Reserved) {
      v.nwaValid = true;
      v.nwa = t.start + t.written;
      v.free = t.reserved - t.written;
      v.blank = t.written == 0;
    }
  } else {
    v.session = CurrentSession();
    v.start = InvisibleStart();
    v.nwaValid = true;
    v.nwa = InvisibleNwa();
    uint32_t limit = capacity;
    // Tested before subtracting, since an address past the capacity would wrap to a huge free
    // count.
    v.free = v.nwa < limit ? limit - v.nwa : 0;
    v.size = v.start < limit ? limit - v.start : 0;
    v.blank = openWritten == 0;
    if (v.blank) v.dataMode = 0x0F;
  }
  v.trackMode = cd ? 4 : 5;
  v.fixedPacket = kind == Kind::DvdPlusR;
  return true;
}

bool Disc::CloseOpenTrack() {
  if (closed || openWritten == 0) return false;
  tracks.push_back({InvisibleStart(), openWritten, 0, CurrentSession(), TrackState::Closed});
  openWritten = 0;
  return true;
}

void Disc::CloseSession(bool appendable) {
  if (cue.Active()) {
    if (CueSheetFilled()) LayOutCueSheet();
    cue = {};  // an unfinished one ends as a plain track
  }
  CloseOpenTrack();
  if (CurrentSessionEmpty()) {
    // Nothing to close; a finalize still ends an appendable disc.
    if (!appendable && !leadouts.empty()) closed = true;
    return;
  }
  // A reserved track closes at its full size: with 300 of 1000 blocks written it counts as 1000,
  // so the unwritten rest becomes readable too.
  for (Track& t : tracks)
    if (t.state == TrackState::Reserved) {
      t.written = t.reserved;
      t.state = TrackState::Closed;
    }
  leadouts.push_back(tracks.back().End());
  // Needs the new lead-out in the list, because InvisibleStart then gives the start of the next
  // session. If that is past the capacity, the disc closes even when asked to stay appendable.
  closed = !appendable || InvisibleStart() >= capacity;
}

void Disc::Blank() {
  // A restricted-overwrite disc goes back to sequential recording; the other kinds keep theirs.
  // Capacity comes anew from the kind.
  Disc fresh = NewDisc(kind == Kind::DvdRwRo ? Kind::DvdRwSeq : kind);
  *this = fresh;
}

}  // namespace vdrive
