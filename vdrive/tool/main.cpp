// orvenna-vdrive: lists, loads, ejects, shows and exports the emulated drives' media.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "cmdline.h"
#include "core/runtime.h"
#include "core/timing.h"
#include "tool/describe.h"
#include "tool/exec.h"
#include "tool/export.h"
#include "vdrive_control.h"

using namespace vdrive;

namespace {

// "usage:" and each command's synopsis lines, as the commands were declared.
std::string gUsage = "usage: orvenna-vdrive [--state DIR] COMMAND\n";

// Returns the exit status 1, so a handler can report and leave with a single return.
int Fail(const std::string& message) {
  std::cerr << "orvenna-vdrive: " << message << "\n";
  return 1;
}

// %g drops trailing zeros: 0.1 prints as "0.1" and 100 as "100", where std::to_string would give
// six decimals.
std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Turns a control call's result into an exit status: negative values are reported as failures, and
// 0 or more becomes 0.
int Checked(int rc, const std::string& what) {
  return rc < 0 ? Fail(what + " failed") : 0;
}

// The commands: each declares its arguments on its own subcommand and says what runs when the
// command line chose it.
struct Command {
  // Points to a subcommand owned by the app object in main, so it is valid only while that object
  // lives.
  const CLI::App* Sub;
  std::function<int()> Run;
};
std::vector<Command> gCommands;
// One variable serves every command that takes a drive, which works because a command line selects
// exactly one command.
int gDrive = 0;      // N of the command chosen
std::string gState;  // --state as given

// Usage is the synopsis, a line for each form ("insert N KIND\ninsert N --pressed IMAGE.iso").
CLI::App& Add(CLI::App& app, const char* name, const std::string& usage, const char* about,
              std::function<int()> run) {
  CLI::App* sub = app.add_subcommand(name, about);
  std::string lines;
  // Cuts usage at its newlines and indents each piece. On the last line find returns npos, which
  // min turns into the text's length; at then passes the end and the loop stops.
  for (size_t at = 0; at < usage.size();) {
    const size_t end = std::min(usage.find('\n', at), usage.size());
    lines += "  " + usage.substr(at, end - at) + "\n";
    at = end + 1;
  }
  gUsage += lines;
  sub->footer("usage:\n" + lines);
  gCommands.push_back({sub, std::move(run)});
  return *sub;
}

// A command on drive N, which comes first; N must be one of the drives of the state folder.
CLI::App& AddOnDrive(CLI::App& app, const char* name, const std::string& usage, const char* about,
                     std::function<int(int)> run) {
  // The drive count is asked for when the command runs, after main has set the state folder, and
  // not during parsing. A negative count also ends in this message, since gDrive is at least 0.
  // run is captured by value because the lambda outlives this call.
  CLI::App& sub = Add(app, name, usage, about, [run] {
    if (gDrive >= vdrive_drive_count()) return Fail("no drive " + std::to_string(gDrive));
    return run(gDrive);
  });
  cmdline::AddWhole(sub, "N", gDrive, 0, 255, "N must be a drive number from 0 to 255",
                    "the drive, from 0")
      ->required();
  return sub;
}

void DefineList(CLI::App& app) {
  Add(app, "list", "list", "one line for each drive: its medium", [] {
    int count = vdrive_drive_count();
    if (count < 0) return Fail("state folder not usable");
    // The callback prints while Inspect lends it the state, so no reference to the state is kept
    // afterwards.
    for (int n = 0; n < count; ++n)
      Runtime::Instance().Inspect(n, [&](const DriveState& s, int) {
        std::cout << n << ": " << MediumSummary(s) << "\n";
        return 0;
      });
    return 0;
  });
}

void DefineInsert(CLI::App& app) {
  // Static because the parser stores into these after this function has returned, and the handlers
  // read them later still. The other commands keep their arguments the same way.
  static std::string kind, pressed;
  CLI::App& sub =
      AddOnDrive(app, "insert",
                 "insert N KIND        (cd-r cd-rw dvd-r dvd-rw-ro dvd-rw-seq dvd+r dvd+rw "
                 "dvd-ram)\ninsert N --pressed IMAGE.iso",
                 "loads a blank disc of KIND, or a pressed disc", [](int n) {
                   if (!pressed.empty())
                     return Checked(vdrive_insert_pressed(n, pressed.c_str()), "insert " + pressed);
                   return Checked(vdrive_insert_blank(n, kind.c_str()), "insert " + kind);
                 });
  CLI::Option* blank =
      sub.add_option("KIND", kind, "cd-r cd-rw dvd-r dvd-rw-ro dvd-rw-seq dvd+r dvd+rw dvd-ram");
  sub.add_option("--pressed", pressed, "an ISO image as a pressed CD-ROM or DVD-ROM")
      ->type_name("IMAGE.iso")
      ->excludes(blank);
  // Equal emptiness means both or neither was given. excludes already rules out both, so this
  // mainly catches a command line with neither; an empty --pressed value counts as not given.
  sub.callback([] {
    if (kind.empty() == pressed.empty()) cmdline::UsageError("give KIND or --pressed IMAGE.iso");
  });
}

void DefineEject(CLI::App& app) {
  AddOnDrive(app, "eject", "eject N", "takes the medium out",
             [](int n) { return Checked(vdrive_eject(n), "eject"); });
}

void DefineShow(CLI::App& app) {
  AddOnDrive(app, "show", "show N", "the medium's sessions, tracks and next writable address",
             [](int n) {
               // RealNow is called inside the callback, so the report uses the time at which the
               // state is being read.
               return Checked(Runtime::Instance().Inspect(n,
                                                          [](const DriveState& s, int) {
                                                            std::cout << DriveReport(s, RealNow());
                                                            return 0;
                                                          }),
                              "show");
             });
}

void DefineExport(CLI::App& app) {
  static std::string out;
  // 0 stands for the whole disc. The option accepts 1 and up, so 0 arises only when --session is
  // left out.
  static int session = 0;
  CLI::App& sub = AddOnDrive(
      app, "export", "export N OUT.img [--session K]",
      "copies the disc, or one session, to an image file", [](int n) {
        // Carries the text out of the callback, which can itself return only a number. If rc is
        // negative and error is still empty, the failure came from Inspect and not from the
        // export.
        std::string error;
        int rc = Runtime::Instance().Inspect(n, [&](const DriveState& s, int image) {
          error = ExportImage(s, image, out, session);
          return error.empty() ? 0 : -1;
        });
        return rc < 0 ? Fail("export: " + (error.empty() ? "state not readable" : error)) : 0;
      });
  sub.add_option("OUT", out, "the image file")->type_name("OUT.img")->required();
  cmdline::AddWhole(sub, "--session", session, 1, 9999,
                    "--session takes a session number from 1 to 9999",
                    "only this session (default: the whole disc)");
}

// Works in two stages. The parse callback checks that kind, value and --at fit together and fills
// count, seconds, opcode and nth; the handler then only picks the control call. A new kind needs a
// place in both, or it is refused as a bad fault.
void DefineFault(CLI::App& app) {
  static std::string kind, value, at;
  static uint32_t count = 0, opcode = 0, nth = 0;
  static double seconds = 0;
  static const char kUsage[] =
      "fault N busy COUNT | medium-error LBA | read-error LBA | corrupt-sector LBA | "
      "max-transfer BYTES | open-tray | not-ready SECONDS | hold | release | clear "
      "[--at OPCODE:NTH]";
  CLI::App& sub =
      AddOnDrive(app, "fault", kUsage, "makes the drive fail as real drives do", [](int n) {
        // Starts as a failure, so a kind without a branch below is reported and does not pass
        // silently.
        int rc = -1;
        if (!at.empty()) {
          // One number carries the argument: the count for busy, the seconds for other kinds.
          // Those that take no value send 0.
          rc = vdrive_fault_arm(n, opcode, int(nth), kind.c_str(),
                                kind == "busy" ? double(count) : seconds);
        } else {
          // hold has no branch here, because the parse callback accepts it only together with
          // --at.
          if (kind == "busy") rc = vdrive_fault_busy(n, int(count));
          if (kind == "medium-error") rc = vdrive_fault_medium_error(n, count);
          if (kind == "read-error") rc = vdrive_fault_read_error(n, count);
          if (kind == "corrupt-sector") rc = vdrive_fault_corrupt_sector(n, count);
          if (kind == "max-transfer") rc = vdrive_fault_max_transfer(n, count);
          if (kind == "open-tray") rc = vdrive_fault_open_tray(n);
          if (kind == "not-ready") rc = vdrive_fault_not_ready(n, seconds);
          if (kind == "release") rc = vdrive_fault_release(n);
          if (kind == "clear") rc = vdrive_fault_clear(n);
        }
        return Checked(rc, "fault");
      });
  sub.add_option("KIND", kind,
                 "busy COUNT | medium-error LBA | read-error LBA | corrupt-sector LBA | "
                 "max-transfer BYTES | open-tray | not-ready SECONDS | hold | release | clear")
      ->required();
  sub.add_option("VALUE", value, "COUNT commands, the LBA, the BYTES or the SECONDS");
  sub.add_option("--at", at,
                 "arms the fault for the NTH command of OPCODE from now (0x2a:5: the fifth WRITE "
                 "(10)); a medium error then strikes that command's block, a hold keeps the "
                 "drive from answering until release or clear");
  sub.callback([] {
    const bool none = value.empty();
    const bool armed = !at.empty();
    // The upper limits keep the later narrowing harmless: busy stops at 1000000, which fits an
    // int, and the rest at the largest uint32_t.
    const std::optional<uint64_t> number =
        cmdline::WholeNumber(value, 0, kind == "busy" ? 1000000 : 0xFFFFFFFFu);
    const std::optional<double> real = cmdline::RealNumber(value);
    // Stays false for an unknown kind, so the same message covers misspelt kinds and wrong values.
    bool good = false;
    if (kind == "busy") good = number.has_value();
    if (kind == "medium-error") good = armed ? none : number.has_value();  // armed: its block
    if (kind == "read-error" || kind == "corrupt-sector") good = number && !armed;
    // The number is dereferenced only after the test that it exists; the order of the conditions
    // matters.
    if (kind == "max-transfer") good = number && !armed && MaxTransferAccepted(uint32_t(*number));
    if (kind == "not-ready") good = real && *real >= 0;
    if (kind == "open-tray") good = none;
    if (kind == "hold") good = none && armed;
    if (kind == "release" || kind == "clear") good = none && !armed;
    if (!good) cmdline::UsageError("bad fault " + kind + (none ? "" : " " + value));
    count = number ? uint32_t(*number) : 0;
    seconds = real ? *real : 0;
    if (!armed) return;
    // For "0x2a:5" the colon is at 4, giving the code "0x2a", opcode 42 and nth 5. Without a
    // colon, the whole text is taken as the code and which stays empty, which is a usage error.
    const size_t colon = at.find(':');
    const std::string code = at.substr(0, colon);
    const bool hex = code.rfind("0x", 0) == 0 || code.rfind("0X", 0) == 0;
    std::optional<uint64_t> op;
    // The opcode may be hexadecimal with a 0x prefix or plain decimal, so 0x2a and 42 mean the
    // same.
    if (hex) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(code.c_str() + 2, &end, 16);
      // Refuses a bare "0x", trailing characters and values above one byte; op then stays empty.
      if (code.size() > 2 && end && *end == 0 && v <= 0xFF) op = v;
    } else {
      op = cmdline::WholeNumber(code, 0, 0xFF);
    }
    const std::optional<uint64_t> which =
        colon == std::string::npos ? std::nullopt
                                   : cmdline::WholeNumber(at.substr(colon + 1), 1, 1000000000);
    // The dereferences below depend on UsageError not returning.
    if (!op || !which) cmdline::UsageError("--at takes OPCODE:NTH, such as 0x2a:5");
    opcode = uint32_t(*op);
    nth = uint32_t(*which);
  });
}

void DefineTimescale(CLI::App& app) {
  static double scale = 0;
  CLI::App& sub = AddOnDrive(
      app, "timescale", "timescale N SCALE", "how fast the drive's time runs", [](int n) {
        // Parsing checks only that SCALE is a number. The range is checked here, where the message
        // can quote the limits.
        if (!TimeScaleAccepted(scale))
          return Fail("time scale " + Number(scale) + ": takes 0 (instant) or " +
                      Number(kMinTimeScale) + " to " + Number(kMaxTimeScale) + " (1 is real time)");
        return Checked(vdrive_set_time_scale(n, scale), "timescale");
      });
  // Takes the text through a function so that RealNumber decides what counts as a number, not the
  // parser's own conversion.
  sub.add_option_function<std::string>(
         "SCALE",
         [](const std::string& text) {
           const std::optional<double> n = cmdline::RealNumber(text);
           if (!n) cmdline::UsageError("SCALE must be a number");
           scale = *n;
         },
         "0 instant, 1 real time, 0.1 ten times faster, up to 100")
      ->required();
}

void DefineQuirk(CLI::App& app) {
  static std::string name, value;
  // Stays 0 unless the quirk is refuse, and is passed to vdrive_set_quirk for the other names as
  // well.
  static unsigned opcode = 0;
  constexpr const char* kForms =
      "quirk N buffer-full stall|busy | refuse OPCODE | no-default-caps | legacy-toc | clear";
  CLI::App& sub = AddOnDrive(app, "quirk", kForms, "a behaviour some drives have", [](int n) {
    // buffer-full takes a word and has its own control call; the remaining quirks go through
    // vdrive_set_quirk by name.
    if (name == "buffer-full")
      return Checked(vdrive_set_buffer_full_style(n, value.c_str()), "quirk buffer-full");
    return Checked(vdrive_set_quirk(n, name.c_str(), opcode), "quirk " + name);
  });
  sub.add_option("QUIRK", name, "buffer-full, refuse, no-default-caps, legacy-toc or clear")
      ->required();
  sub.add_option("VALUE", value, "stall or busy for buffer-full; the OPCODE (hex) for refuse");
  sub.callback([] {
    // The name is checked before the value, so a misspelt quirk is called unknown instead of being
    // blamed on its value.
    if (name != "buffer-full" && name != "refuse" && name != "no-default-caps" &&
        name != "legacy-toc" && name != "clear")
      cmdline::UsageError("unknown quirk " + name);
    const bool none = value.empty();
    bool good = (name == "buffer-full" && (value == "stall" || value == "busy")) ||
                ((name == "no-default-caps" || name == "legacy-toc" || name == "clear") && none);
    if (name == "refuse") {
      char* end = nullptr;
      // Base 16 takes the opcode with or without 0x: "2A" and "0x2A" both give 42. This differs
      // from fault --at, where a code without the prefix is decimal.
      const unsigned long v = std::strtoul(value.c_str(), &end, 16);
      // strtoul would skip a leading space and accept a sign, so those characters are refused
      // separately. The empty value is ruled out first, because it too leaves end at the
      // terminator.
      good = !none && *end == '\0' && value.find_first_of("+- ") == std::string::npos && v <= 0xFF;
      opcode = unsigned(v);
    }
    if (!good) cmdline::UsageError("bad quirk " + name + (none ? "" : " " + value));
  });
}

void DefineModel(CLI::App& app) {
  static std::string model;
  CLI::App& sub = AddOnDrive(
      app, "model", "model N writer|rom", "a writer, or a CD/DVD-ROM drive that writes nothing",
      [](int n) { return Checked(vdrive_set_model(n, model.c_str()), "model"); });
  sub.add_option("MODEL", model, "writer (the default) or rom")->required();
  // Checks the word while parsing, so a wrong model is a usage error and the drive is never asked.
  sub.callback([] {
    if (model != "writer" && model != "rom") cmdline::UsageError("unknown model " + model);
  });
}

void DefineExec(CLI::App& app) {
  static std::string node = "/dev/sr0";
  static std::vector<std::string> command;
  // ExecWithDrive returns only when the command could not start, so whatever comes back is passed
  // to Fail. gState goes along as given, and an empty one makes ExecWithDrive use the default
  // folder.
  CLI::App& sub =
      AddOnDrive(app, "exec", "exec N [--as PATH] -- COMMAND [ARGS...]",
                 "runs COMMAND with drive N as the device node PATH (default /dev/sr0)",
                 [](int n) { return Fail("exec: " + ExecWithDrive(n, node, gState, command)); });
  sub.add_option("--as", node, "the device node's path")->type_name("PATH");
  sub.add_option("COMMAND", command, "the program and its arguments, after --")->required();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("orvenna-vdrive: manages the emulated drives and their media", "orvenna-vdrive");
  app.require_subcommand(1);
  // Lets an option that a subcommand does not know go up to the app, so --state may also follow
  // the command.
  app.fallthrough();
  app.add_option("--state", gState,
                 "the state folder (default: $ORVENNA_VDRIVE_STATE, else "
                 "$XDG_STATE_HOME/orvenna/vdrive)")
      ->type_name("DIR");
  // The order here is the order of the lines in the usage text, and of gCommands.
  for (void (*define)(CLI::App&) :
       {DefineList, DefineInsert, DefineEject, DefineShow, DefineExport, DefineFault,
        DefineTimescale, DefineQuirk, DefineModel, DefineExec})
    define(app);
  // Must come after the loop, since gUsage is complete only once each command has added its lines.
  app.footer(gUsage);
  // A problem with the app itself shows the full usage, one within a command only that command's
  // footer. The last newline is cut because Fail adds its own.
  const auto report = [&app](const CLI::App& where, const std::string& problem) {
    const std::string usage = &where == &app ? gUsage : where.get_footer();
    return Fail(problem + "\n" + usage.substr(0, usage.size() - 1));
  };
  // A value means the run ends here with that status; without one, parsing succeeded and a command
  // can run.
  if (const std::optional<int> status = cmdline::Parse(app, argc, argv, report)) return *status;
  // Set before the command runs, because the handlers reach the drives through this folder.
  if (!gState.empty()) vdrive_set_state_dir(gState.c_str());
  for (const Command& c : gCommands)
    if (c.Sub->parsed()) return c.Run();
  return Fail(gUsage);
}
