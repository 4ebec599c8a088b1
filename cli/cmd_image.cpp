// orvenna-cli image: saves files and folders as an ISO image file.
#include <cstdio>
#include <string>

#include "cli.h"
#include "cmdline.h"
#include "os/dispatcher.h"
#include "progress.h"
#include "project_walk.h"
#include "zenloCDBC.h"
#include "zenloStreamEx.h"

namespace {

// Filled by the parser through Define and read by Run. volumeIdGiven tells an empty --volume-id
// from none at all, which volumeId alone could not.
struct Options {
  std::string output;
  std::string volumeId;
  bool volumeIdGiven = false;
  bool noJoliet = false;
  std::string boot;
  int cacheMb = 32;
  std::vector<std::string> paths;
} o;

void Define(CLI::App& sub) {
  sub.add_option("-o", o.output, "the image file to save")->type_name("OUT.iso");
  sub.add_option_function<std::string>(
         "--volume-id",
         [](const std::string& id) {
           o.volumeId = id;
           o.volumeIdGiven = true;
         },
         "the volume's name")
      ->type_name("TEXT");
  sub.add_flag("--no-joliet", o.noJoliet, "ISO 9660 names only");
  sub.add_option("--boot", o.boot, "a floppy image to boot from (El Torito)")
      ->type_name("FLOPPY.img");
  // The upper limit keeps the byte count in Run within an int: 2047 * 1048576 is 2146435072, while
  // 2048 would give 2147483648, one past the largest signed 32-bit value.
  cmdline::AddWhole(sub, "--cache-mb", o.cacheMb, 2, 2047,
                    "--cache-mb takes a whole number of megabytes from 2 to 2047",
                    "the read-ahead cache in MB (default 32)");
  sub.add_option("PATH", o.paths, "files and folders, each at the top level of the image");
  // Runs once the arguments are parsed, so both checks see the final values, before Run does any
  // work.
  sub.callback([] {
    if (o.output.empty()) cmdline::UsageError("-o OUT.iso is required");
    if (o.paths.empty()) cmdline::UsageError("no PATH to put into the image");
  });
}

int Run() {
  os::TMainThreadQueue mainThread;  // events of the engine run on this thread
  mainThread.Install();
  TZenloCDBurner burner;
  burner.SetCacheSize(o.cacheMb * 1048576);
  burner.JolietFileSystem = !o.noJoliet;
  cli::SetVolumeDefaults(burner);
  // Follows SetVolumeDefaults so that no default can replace the name the user gave, an empty one
  // included.
  if (o.volumeIdGiven) burner.IdVolume = o.volumeId;
  if (!o.boot.empty()) {
    // The layout leaves out a boot image it cannot find; asked for one, that is a failure.
    try {
      // The temporary opens the file and is gone at the end of the statement; only the exception
      // of a failed open matters here.
      TFileStreamEx(o.boot, TFileStreamEx::fmShareDenyNone);
    } catch (const std::exception&) {
      std::fprintf(stderr, "orvenna-cli: \"%s\": cannot read the boot image\n", o.boot.c_str());
      return 1;
    }
    burner.BootImageEnabled = true;
    burner.BootImageFile = o.boot;
  }
  if (!cli::AddPaths(burner, o.paths)) return 1;

  // The lambda starts the image; RunRecording then serves mainThread until OnWriteDone brings the
  // result, showing progress meanwhile on a terminal. Its text is empty when no error was
  // reported.
  const std::string error =
      cli::RunRecording(burner, mainThread, [&] { return burner.CreateImageFile(o.output); });
  if (!error.empty()) {
    std::fprintf(stderr, "orvenna-cli: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "image of %.1f MB saved to %s\n", burner.BytesWritten / 1048576.0,
               o.output.c_str());
  return 0;
}

const cli::Registration kReg{
    {"image",
     "image -o OUT.iso [--volume-id TEXT] [--no-joliet] [--boot FLOPPY.img] [--cache-mb N] PATH...",
     "saves files and folders as an ISO image file", &Define, &Run}};

}  // namespace
