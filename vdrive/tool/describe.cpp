/*
 * Turns a drive's state into text for people, either one line about the medium or a full report.
 * The report takes its medium line from the summary, so the two agree, and adds lines only for
 * settings and disc properties that apply. Nothing here changes the state; the time is passed in
 * because the background format status depends on it.
 */
#include "tool/describe.h"

#include <sstream>

namespace vdrive {

namespace {

// Words the disc status. Codes outside the listed cases share the default, where sequential and
// pressed discs are "complete" and rewritable-in-place ones "formatted".
const char* StatusWord(const Disc& d) {
  switch (d.DiscStatus()) {
    case 0:
      return d.kind == Kind::DvdPlusRw ? "unformatted" : "blank";
    case 1:
      return "appendable";
    case 3:
      return "random access";
    default:
      return d.Sequential() || d.Info().pressed ? "complete" : "formatted";
  }
}

}  // namespace

std::string MediumSummary(const DriveState& s) {
  const Disc& d = s.disc;
  std::ostringstream o;
  if (s.trayOpen) o << "tray open, ";
  if (!d.Present()) {
    o << "no medium";
    return o.str();
  }
  o << Info(d.kind).name << " (" << StatusWord(d) << ")";
  return o.str();
}

std::string DriveReport(const DriveState& s, double now) {
  const Disc& d = s.disc;
  std::ostringstream o;
  o << "identity: " << s.vendor << " | " << s.product << " | " << s.revision << "\n"
    << "medium: " << MediumSummary(s) << "\n"
    << "time scale: " << s.timeScale << "\n"
    << "buffer full: " << BufferFullStyleName(s.bufferFull) << "\n"
    << "model: " << ModelName(s.model) << "\n";
  if (s.quirks.noDefaultCaps) o << "quirk: no-default-caps\n";
  if (s.quirks.legacyToc) o << "quirk: legacy-toc\n";
  // The cast to int is needed because a uint8_t would print as a character; 42 prints as 2A.
  // std::dec then restores the base for the numbers that follow.
  for (uint8_t opcode : s.quirks.refused)
    o << "quirk: refuse " << std::hex << std::uppercase << int(opcode) << std::dec << "\n";
  if (s.faults.maxTransfer) o << "max transfer: " << s.faults.maxTransfer << " bytes\n";
  if (s.locked) o << "locked\n";
  if (!d.Present()) return o.str();
  o << "capacity: " << d.capacity << " blocks\n";
  if (d.kind == Kind::DvdPlusRw)
    o << "background format: " << d.BackgroundFormatStatus(now) << "\n";
  // Discs that are not written sequentially end here with their high-water mark; the session and
  // track lists below are for sequential ones.
  if (!d.Sequential()) {
    o << "written up to: " << d.highWater << "\n";
    return o.str();
  }
  for (int n = 1; n <= d.SessionCount(); ++n) {
    // A session is complete once it has a lead-out. With two lead-outs and three sessions, 1 and 2
    // are complete and 3 is open or empty.
    bool complete = n <= int(d.leadouts.size());
    const char* state = complete ? "complete" : d.CurrentSessionEmpty() ? "empty" : "open";
    o << "session " << n << ": " << state;
    if (complete) o << ", lead-out " << d.leadouts[size_t(n) - 1];
    o << "\n";
  }
  for (int n = 1; n <= d.TrackCount(); ++n) {
    TrackView v;
    if (!d.ViewTrack(n, v)) continue;
    o << "track " << n << ": session " << v.session << ", start " << v.start << ", size " << v.size
      << (v.nwaValid ? "" : ", closed") << (v.reservedTrack ? ", reserved" : "") << "\n";
  }
  if (!d.closed) o << "next writable address: " << d.InvisibleNwa() << "\n";
  return o.str();
}

}  // namespace vdrive
