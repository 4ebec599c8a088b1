// READ TOC/PMA/ATIP, READ DISC INFORMATION, READ TRACK INFORMATION.
#include <algorithm>

#include "core/bytes.h"
#include "core/commands.h"

namespace vdrive {

namespace {

constexpr uint8_t kDataControl = 0x14;

// Takes a signed address; without msf a negative one goes out as its 32-bit two's complement.
void PutAddress(uint8_t* p, int32_t lba, bool msf) {
  Put32(p, msf ? LbaToMsf(lba) : uint32_t(lba));
}

// Tracks of the complete sessions, and the lead-out of the last one.
struct Toc {
  int lastTrack = 0;
  int lastSession = 0;
  uint32_t leadOut = 0;
};

// Returns false when there is nothing to list. Overwritable media appear as one track in one
// session, from block 0 to the capacity. The caller must pass a fresh Toc, since lastTrack is
// counted up from its present value.
bool MakeToc(const Disc& d, Toc& t) {
  if (!d.Sequential()) {
    if (d.kind == Kind::DvdPlusRw && !d.formatted) return false;
    t = {1, 1, d.capacity};
    return true;
  }
  if (d.leadouts.empty()) return false;
  t.lastSession = int(d.leadouts.size());
  // There is one lead-out for each complete session, so tracks of a later, open session are left
  // out. With two lead-outs and tracks in sessions 1, 1, 2 and 3, lastTrack is 3.
  t.leadOut = d.leadouts.back();
  for (const Track& tr : d.tracks)
    if (tr.session <= t.lastSession) ++t.lastTrack;
  return true;
}

// The number is one-based and must exist in d.tracks on sequential media; it is not checked here.
uint32_t TrackStart(const Disc& d, int number) {
  return d.Sequential() ? d.tracks[number - 1].start : 0;
}

void Finish(Ctx& c, std::vector<uint8_t> a, uint32_t allocLen) {
  // The length field does not count its own two bytes, so a 12-byte answer says 10. It is taken
  // from the whole answer, whatever allocLen is.
  Put16(&a[0], uint32_t(a.size() - 2));
  c.Reply(std::move(a), allocLen);
}

// Full TOC (CD): per complete session the A0, A1 and A2 points and its tracks, the disc's
// lead-in in C0 and, while another session may follow, the next program area in B0.
Sense FullToc(Ctx& c, int fromSession, uint32_t allocLen) {
  const Disc& d = c.disc();
  if (!d.Info().cd || d.leadouts.empty()) return sense::kInvalidFieldInCdb;
  int sessions = int(d.leadouts.size());
  if (fromSession > sessions) return sense::kInvalidFieldInCdb;
  std::vector<uint8_t> a(4, 0);
  a[2] = 1;
  a[3] = uint8_t(sessions);
  // Appends one 11-byte entry. Both times are 24-bit values, one byte each for minute, second and
  // frame.
  auto add = [&](int session, uint8_t adrControl, uint8_t point, uint32_t pointMsf,
                 uint32_t atimeMsf = 0, uint8_t zero = 0) {
    size_t at = a.size();
    a.resize(at + 11, 0);
    a[at] = uint8_t(session);
    a[at + 1] = adrControl;
    a[at + 3] = point;
    Put24(&a[at + 4], atimeMsf);
    a[at + 7] = zero;
    Put24(&a[at + 8], pointMsf);
  };
  auto msf = [](int32_t lba) { return LbaToMsf(lba) & 0xFFFFFF; };
  // A starting session of 0 is treated as 1.
  for (int n = std::max(fromSession, 1); n <= sessions; ++n) {
    // As last is one-based, d.tracks[last] is the track after it. With sessions 1, 1, 2 and first
    // 1, the loop moves last to 2 and stops at the third track.
    int first = d.FirstTrackOfSession(n), last = first;
    while (last < int(d.tracks.size()) && d.tracks[last].session == n) ++last;
    // The shift puts the track number in the minute byte: track 1 becomes 0x010000.
    add(n, kDataControl, 0xA0, uint32_t(first) << 16);  // PSEC 00h: CD-ROM mode 1
    add(n, kDataControl, 0xA1, uint32_t(last) << 16);
    add(n, kDataControl, 0xA2, msf(int32_t(d.leadouts[n - 1])));
    for (int t = first; t <= last; ++t)
      add(n, kDataControl, uint8_t(t), msf(int32_t(d.tracks[t - 1].start)));
    // Sessions before the last complete one are always followed by another; the last one is only
    // while the disc is open.
    bool more = n < sessions || !d.closed;
    if (more) {
      // The next program area starts at that session's pregap; the outermost lead-out
      // comes from the ATIP.
      uint32_t next = n < sessions ? d.SessionStart(n + 1) : d.InvisibleStart();
      // The next program area goes in the entry's running time and the outermost lead-out in its
      // point time. The last value is 2 for session 1, which also gets the C0 entry, and 1 for
      // later sessions.
      add(n, 0x54, 0xB0, msf(int32_t(kCdLeadOut)), msf(int32_t(next - kCdPregap)),
          uint8_t(n == 1 ? 2 : 1));
    }
    // Belongs to session 1, so a request starting at session 2 does not get it.
    if (n == 1) add(n, 0x54, 0xC0, msf(kCdLeadInStart), 0xD20000);
  }
  Finish(c, std::move(a), allocLen);
  return sense::kNone;
}

// Needs only the kind of disc, not a complete session, so it also answers for a blank CD-R or
// CD-RW.
Sense Atip(Ctx& c, uint32_t allocLen) {
  const Disc& d = c.disc();
  if (d.kind != Kind::CdR && d.kind != Kind::CdRw) return sense::kInvalidFieldInCdb;
  std::vector<uint8_t> a(28, 0);
  a[4] = 0xD2;  // writing power 5, reference speed 2
  a[5] = 0x40;  // unrestricted use: a data disc, not one for consumer audio recorders
  a[6] = d.kind == Kind::CdRw ? 0xC0 : 0x80;
  // The drive reports the ATIP times as they are; the reader does any conversion.
  uint32_t in = LbaToMsf(kCdLeadInStart), out = LbaToMsf(int32_t(kCdLeadOut));
  Put24(&a[8], in);
  Put24(&a[12], out);
  Finish(c, std::move(a), allocLen);
  return sense::kNone;
}

}  // namespace

Sense ReadToc(Ctx& c) {
  const Disc& d = c.disc();
  bool msf = c.cdb[1] & 0x02;
  // Old ATAPI drives read the format from the top bits of byte 9 and ignore byte 2.
  int format = c.st.quirks.legacyToc ? c.cdb[9] >> 6 : c.cdb[2] & 0x0F;
  // A starting track for format 0 but a starting session for format 2; format 1 does not use it.
  int from = c.cdb[6];
  uint32_t allocLen = Get16(&c.cdb[7]);
  // Handled ahead of MakeToc, which fails on a disc without a complete session.
  if (format == 4) return Atip(c, allocLen);
  if (format == 2) return FullToc(c, from, allocLen);
  if (format == 3 || format == 5) {
    // No PMA entries kept and no CD-TEXT: the header alone.
    if (!d.Info().cd) return sense::kInvalidFieldInCdb;
    Finish(c, std::vector<uint8_t>(4, 0), allocLen);
    return sense::kNone;
  }
  Toc t;
  if ((format != 0 && format != 1) || !MakeToc(d, t)) return sense::kInvalidFieldInCdb;
  std::vector<uint8_t> a(4, 0);
  if (format == 1) {
    a[2] = 1;
    a[3] = uint8_t(t.lastSession);
    // Format 1 describes the last complete session by its first track, not the session still open.
    int first = d.Sequential() ? d.FirstTrackOfSession(t.lastSession) : 1;
    a.resize(12, 0);
    a[5] = kDataControl;
    a[6] = uint8_t(first);
    PutAddress(&a[8], int32_t(TrackStart(d, first)), msf);
    Finish(c, std::move(a), allocLen);
    return sense::kNone;
  }
  if (from == 0) from = 1;
  // 0xAA asks for the lead-out alone. It is larger than any CD track number, so it has to be
  // excepted from the range check.
  if (from != 0xAA && from > t.lastTrack) return sense::kInvalidFieldInCdb;
  a[2] = 1;
  a[3] = uint8_t(t.lastTrack);
  auto add = [&](int number, uint32_t lba) {
    size_t at = a.size();
    a.resize(at + 8, 0);
    a[at + 1] = kDataControl;
    a[at + 2] = uint8_t(number);
    PutAddress(&a[at + 4], int32_t(lba), msf);
  };
  if (from != 0xAA)
    for (int n = from; n <= t.lastTrack; ++n) add(n, TrackStart(d, n));
  // Added for every starting track, so the list always ends with the lead-out.
  add(0xAA, t.leadOut);
  Finish(c, std::move(a), allocLen);
  return sense::kNone;
}

Sense ReadDiscInformation(Ctx& c) {
  const Disc& d = c.disc();
  if (c.cdb[1] & 0x07) return sense::kInvalidFieldInCdb;
  std::vector<uint8_t> a(34, 0);
  // The erasable flag is 0x10, the last session's state starts at bit 2 and the disc status fills
  // the lowest bits. State 3 with status 2 on a disc that is not erasable gives 0x0E.
  a[2] = uint8_t((d.Info().erasable ? 0x10 : 0) | d.LastSessionState() << 2 | d.DiscStatus());
  a[3] = 1;
  // Media that are not sequential report one session holding track 1.
  int sessions = d.Sequential() ? d.SessionCount() : 1;
  int first = d.Sequential() ? d.FirstTrackOfSession(sessions) : 1;
  int last = d.Sequential() ? d.TrackCount() : 1;
  // Each number is split into a low byte and a high byte that are not adjacent: 300 tracks give
  // 0x2C in a[6] and 0x01 in a[11].
  a[4] = uint8_t(sessions);
  a[9] = uint8_t(sessions >> 8);
  a[5] = uint8_t(first);
  a[10] = uint8_t(first >> 8);
  a[6] = uint8_t(last);
  a[11] = uint8_t(last >> 8);
  a[7] = uint8_t(0x20 | d.BackgroundFormatStatus(c.now));
  a[8] = d.Info().cd && d.DiscStatus() == 0 ? 0xFF : 0x00;
  bool cd = d.Info().cd;
  // A closed disc has no next session, so both addresses are all ones. Otherwise a CD gives them
  // as MSF times and other media as block numbers.
  if (d.closed) {
    Put32(&a[16], 0xFFFFFFFF);
    Put32(&a[20], 0xFFFFFFFF);
  } else if (cd) {
    Put32(&a[16], LbaToMsf(d.CurrentLeadIn()));
    Put32(&a[20], LbaToMsf(int32_t(kCdLeadOut)));
  } else {
    Put32(&a[16], d.Sequential() ? d.InvisibleStart() : 0);
    Put32(&a[20], d.capacity);
  }
  Finish(c, std::move(a), Get16(&c.cdb[7]));
  return sense::kNone;
}

Sense ReadTrackInformation(Ctx& c) {
  const Disc& d = c.disc();
  uint32_t number = Get32(&c.cdb[2]);
  // 0 stands for no such track. Each address type below turns its number into a track number or
  // leaves 0, and the check after the switch refuses it.
  int track = 0;
  switch (c.cdb[1] & 0x03) {
    case 0:
      track = d.TrackAt(number);
      break;
    case 1:
      // 0xFF asks for the open track, which closed discs and overwritable media do not have.
      // Numbers above 0xFFFF become 0 before the conversion to int could make them negative.
      if (number == 0xFF)
        track = d.closed || !d.Sequential() ? 0 : d.TrackCount();
      else
        track = number <= 0xFFFF ? int(number) : 0;
      break;
    case 2:
      // A session is answered with its first track; overwritable media have only session 1.
      if (number >= 1 && int(number) <= (d.Sequential() ? d.SessionCount() : 1))
        track = d.Sequential() ? d.FirstTrackOfSession(int(number)) : 1;
      break;
    default:
      return sense::kInvalidFieldInCdb;
  }
  TrackView v;
  // Track 0 is sorted out first, so ViewTrack is not called with it.
  if (track == 0 || !d.ViewTrack(track, v)) return sense::kInvalidFieldInCdb;
  std::vector<uint8_t> a(36, 0);
  a[2] = uint8_t(v.number);
  a[3] = uint8_t(v.session);
  a[32] = uint8_t(v.number >> 8);
  a[33] = uint8_t(v.session >> 8);
  a[5] = v.trackMode;
  a[6] = uint8_t(v.dataMode | (v.fixedPacket ? 0x30 : 0) | (v.blank ? 0x40 : 0) |
                 (v.reservedTrack ? 0x80 : 0));
  a[7] = v.nwaValid ? 0x01 : 0x00;
  Put32(&a[8], v.start);
  // Sent as 0 when there is no valid next writable address; the flag in a[7] tells this from a
  // real address 0.
  Put32(&a[12], v.nwaValid ? v.nwa : 0);
  Put32(&a[16], v.free);
  // The packet size in blocks, given only for fixed packets.
  Put32(&a[20], v.fixedPacket ? 16 : 0);
  Put32(&a[24], v.size);
  Finish(c, std::move(a), Get16(&c.cdb[7]));
  return sense::kNone;
}

}  // namespace vdrive
