// The medium's recorded structure: sessions, tracks, next writable address, format state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/media.h"

namespace vdrive {

enum class TrackState : uint8_t { Reserved, Closed };

struct Track {
  uint32_t start = 0;
  uint32_t written = 0;
  uint32_t reserved = 0;  // 0 unless made by RESERVE TRACK
  int session = 1;
  TrackState state = TrackState::Closed;

  uint32_t Size() const { return reserved ? reserved : written; }
  uint32_t End() const { return start + Size(); }
};

// What READ TRACK INFORMATION reports for one track.
struct TrackView {
  int number = 0;
  int session = 0;
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t free = 0;
  uint32_t nwa = 0;
  bool nwaValid = false;
  bool blank = false;
  bool reservedTrack = false;
  bool fixedPacket = false;
  uint8_t trackMode = 4;
  uint8_t dataMode = 1;
};

// DVD±R: blocks between the end of a closed session and the next one (the drives' border
// sizes are not documented; any value must do for the engine).
inline constexpr uint32_t kDvdSessionGap = 4096;
inline constexpr uint32_t kCdFirstSessionOverhead = 11400;  // lead-out 6750, lead-in 4500, pregap
inline constexpr uint32_t kCdLaterSessionOverhead = 6900;   // lead-out 2250, lead-in 4500, pregap
inline constexpr uint32_t kCdPregap = 150;
inline constexpr size_t kCdMaxTracks = 99;  // track numbers 1 to 99, over all sessions

// Session at once on CD: the tracks a cue sheet laid out for the session being written.
struct CueSheet {
  struct Entry {
    uint32_t start = 0;   // index 01
    uint32_t pregap = 0;  // blocks from index 00 to index 01
  };
  std::vector<Entry> tracks;
  uint32_t leadOut = 0;
  uint32_t pregapWritten = 0;  // of the first track
  bool Active() const { return !tracks.empty(); }
};

struct Disc {
  Kind kind = Kind::None;
  uint32_t capacity = 0;
  std::vector<Track> tracks;       // reserved and closed tracks, in disc order
  std::vector<uint32_t> leadouts;  // lead-out LBA of each complete session
  uint32_t openWritten = 0;        // blocks in the incomplete (invisible) track
  bool closed = false;
  uint32_t highWater = 0;  // overwritable media: end of the highest block written
  bool formatted = false;  // DVD+RW: format started; DVD-RW RO: formatted
  double formatStart = 0;  // real seconds; DVD+RW foreground/background format window
  double formatForegroundEnd = 0;
  double formatEnd = 0;
  bool formatStopped = false;
  bool roIntermediate = false;  // DVD-RW after a quick format, until CLOSE SESSION
  bool minimalBlank = false;    // DVD-RW minimally blanked: no incremental writes
  uint32_t testWritten = 0;     // blocks a test write simulated past the write position
  CueSheet cue;                 // writes run from the first pregap to the lead-out

  const KindInfo& Info() const { return vdrive::Info(kind); }
  bool Present() const { return kind != Kind::None; }
  bool Sequential() const { return Info().sequential; }

  int CurrentSession() const { return int(leadouts.size()) + 1; }
  int SessionCount() const { return closed ? int(leadouts.size()) : CurrentSession(); }
  int TrackCount() const { return int(tracks.size()) + (closed ? 0 : 1); }
  int FirstTrackOfSession(int session) const;
  uint32_t SessionStart(int session) const;
  uint32_t InvisibleStart() const;
  // Where the next write goes; with a cue sheet and nothing written, its first pregap (an
  // address below 0 on a blank CD comes as its 32-bit two's complement).
  uint32_t InvisibleNwa() const;
  bool CurrentSessionEmpty() const;
  // State of the last session in disc information: 0 empty, 1 incomplete, 3 complete.
  int LastSessionState() const;
  // Disc status in disc information: 0 blank, 1 appendable, 2 complete, 3 random access.
  int DiscStatus() const;
  int BackgroundFormatStatus(double now) const;
  // Lead-in of the session being written (CD), for disc information.
  int32_t CurrentLeadIn() const;
  uint32_t LastCompleteLeadOut() const { return leadouts.empty() ? 0 : leadouts.back(); }
  // End of everything written, for export.
  uint32_t RecordedEnd() const;
  bool Readable(uint32_t lba, uint32_t count) const;
  bool ViewTrack(int number, TrackView& out) const;  // false when there is no such track
  int TrackAt(uint32_t lba) const;                   // track number holding lba, 0 when none

  // Sequential media: closes the incomplete track; false when it holds nothing.
  bool CloseOpenTrack();
  // Session at once: every block up to the lead-out written; the tracks take their places.
  bool CueSheetFilled() const;
  void LayOutCueSheet();
  // Closes the current session; appendable keeps room for another one.
  void CloseSession(bool appendable);
  void Blank();
};

Disc NewDisc(Kind kind, uint32_t pressedBlocks = 0);
uint32_t AlignUp16(uint32_t v);

}  // namespace vdrive
