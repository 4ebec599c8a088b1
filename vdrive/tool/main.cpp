// orvenna-vdrive: lists, loads, ejects, shows and exports the emulated drives' media.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "core/timing.h"
#include "tool/describe.h"
#include "tool/export.h"
#include "vdrive_control.h"

using namespace vdrive;

namespace {

constexpr const char* kUsage =
    "usage: orvenna-vdrive [--state DIR] COMMAND\n"
    "  list\n"
    "  insert N KIND        (cd-r cd-rw dvd-r dvd-rw-ro dvd-rw-seq dvd+r dvd+rw dvd-ram)\n"
    "  insert N --pressed IMAGE.iso\n"
    "  eject N\n"
    "  show N\n"
    "  export N OUT.img [--session K]\n"
    "  fault N busy COUNT | medium-error LBA | open-tray | not-ready SECONDS | clear\n"
    "  timescale N SCALE\n"
    "  quirk N buffer-full stall|busy\n";

int Fail(const std::string& message) {
  std::cerr << "orvenna-vdrive: " << message << "\n";
  return 1;
}

bool ParseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == 0;
}

bool ParseUnsigned(const std::string& text, unsigned long& out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  out = std::strtoul(text.c_str(), &end, 10);
  return *end == 0;
}

std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

int Checked(int rc, const std::string& what) {
  return rc < 0 ? Fail(what + " failed") : 0;
}

int List() {
  int count = vdrive_drive_count();
  if (count < 0) return Fail("state folder not usable");
  for (int n = 0; n < count; ++n)
    Runtime::Instance().Inspect(n, [&](const DriveState& s, int) {
      std::cout << n << ": " << MediumSummary(s) << "\n";
      return 0;
    });
  return 0;
}

int Fault(int drive, const std::vector<std::string>& a) {
  const std::string& kind = a[0];
  unsigned long n = 0;
  double seconds = 0;
  if (kind == "busy" && a.size() == 2 && ParseUnsigned(a[1], n) && n <= 1000000)
    return Checked(vdrive_fault_busy(drive, int(n)), "fault");
  if (kind == "medium-error" && a.size() == 2 && ParseUnsigned(a[1], n) && n <= 0xFFFFFFFFul)
    return Checked(vdrive_fault_medium_error(drive, uint32_t(n)), "fault");
  if (kind == "open-tray" && a.size() == 1) return Checked(vdrive_fault_open_tray(drive), "fault");
  if (kind == "not-ready" && a.size() == 2 && ParseNumber(a[1], seconds))
    return Checked(vdrive_fault_not_ready(drive, seconds), "fault");
  if (kind == "clear" && a.size() == 1) return Checked(vdrive_fault_clear(drive), "fault");
  return Fail(std::string("bad fault\n") + kUsage);
}

int Run(const std::vector<std::string>& a) {
  if (a.empty()) return Fail(kUsage);
  const std::string& cmd = a[0];
  if (cmd == "list" && a.size() == 1) return List();
  unsigned long drive = 0;
  if (a.size() < 2 || !ParseUnsigned(a[1], drive) || drive > 255) return Fail(kUsage);
  int n = int(drive);
  if (n >= vdrive_drive_count()) return Fail("no drive " + a[1]);
  if (cmd == "insert" && a.size() == 3)
    return Checked(vdrive_insert_blank(n, a[2].c_str()), "insert " + a[2]);
  if (cmd == "insert" && a.size() == 4 && a[2] == "--pressed")
    return Checked(vdrive_insert_pressed(n, a[3].c_str()), "insert " + a[3]);
  if (cmd == "eject" && a.size() == 2) return Checked(vdrive_eject(n), "eject");
  if (cmd == "show" && a.size() == 2)
    return Checked(Runtime::Instance().Inspect(n,
                                               [](const DriveState& s, int) {
                                                 std::cout << DriveReport(s, RealNow());
                                                 return 0;
                                               }),
                   "show");
  if (cmd == "export" && (a.size() == 3 || (a.size() == 5 && a[3] == "--session"))) {
    unsigned long session = 0;
    if (a.size() == 5 && (!ParseUnsigned(a[4], session) || session == 0 || session > 9999))
      return Fail("bad session " + a[4]);
    std::string error;
    int rc = Runtime::Instance().Inspect(n, [&](const DriveState& s, int image) {
      error = ExportImage(s, image, a[2], int(session));
      return error.empty() ? 0 : -1;
    });
    return rc < 0 ? Fail("export: " + (error.empty() ? "state not readable" : error)) : 0;
  }
  if (cmd == "fault" && a.size() >= 3) return Fault(n, {a.begin() + 2, a.end()});
  double scale = 0;
  if (cmd == "timescale" && a.size() == 3) {
    if (!ParseNumber(a[2], scale) || !TimeScaleAccepted(scale))
      return Fail("time scale " + a[2] + ": takes 0 (instant) or " + Number(kMinTimeScale) +
                  " to " + Number(kMaxTimeScale) + " (1 is real time)");
    return Checked(vdrive_set_time_scale(n, scale), "timescale");
  }
  if (cmd == "quirk" && a.size() == 4 && a[2] == "buffer-full")
    return Checked(vdrive_set_buffer_full_style(n, a[3].c_str()), "quirk buffer-full " + a[3]);
  return Fail(kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--state") {
      if (i + 1 >= argc) return Fail(kUsage);
      vdrive_set_state_dir(argv[++i]);
    } else {
      args.push_back(arg);
    }
  }
  return Run(args);
}
