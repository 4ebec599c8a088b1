// A project of one large file recorded from the wizard (the add-files hand-over and checks,
// then the progress page's recording with its timers running) to the emulated DVD+R at time
// scale 1, against orvenna-cli burn of the same file to the same drive. Prints both times and
// their ratio, the drive buffer's fill as the recording thread last read it (sampled every
// 50 ms from one second after the first data), and the longest pause of the event loop.
//
//   build/release/bin/burn_wizard_bench [--size-mb 1024] [--runs 1] [--work DIR]
//
// The data file is generated under DIR once (default: the folder of bench/burn_bench.sh).
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "add_files.h"
#include "global.h"
#include "main.h"
#include "process.h"
#include "vdrive_control.h"

namespace fs = std::filesystem;

namespace {

// Nothing may be asked on the way.
class TBenchDialogs : public TDialogService {
 public:
  TMsgAnswer MessageBox(const QString& Text, const QString&, TMsgIcon, TMsgButtons) override {
    std::fprintf(stderr, "unexpected message: %s\n", qPrintable(Text));
    std::exit(1);
  }
  QString OpenFile(const TFileRequest&) override { return {}; }
  QStringList OpenFiles(const TFileRequest&) override { return {}; }
  QString SaveFile(const TFileRequest&) override { return {}; }
  QString ExistingFolder(const TFileRequest&) override { return {}; }
};

fs::path DataFile(const fs::path& Work, int SizeMb) {
  const fs::path data = Work / "src" / ("data-" + std::to_string(SizeMb) + ".bin");
  if (fs::exists(data) && fs::file_size(data) == uintmax_t(SizeMb) << 20) return data;
  fs::create_directories(data.parent_path());
  std::ofstream out(data, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(1);
  std::vector<uint64_t> block(1 << 17);
  for (int mb = 0; mb < SizeMb; ++mb) {
    for (uint64_t& v : block) v = random();
    out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
  }
  return data;
}

void BlankDisc() {
  if (vdrive_insert_blank(0, "dvd+r") != 0 || vdrive_set_time_scale(0, 1) != 0) {
    std::fprintf(stderr, "the emulated drive cannot be set up\n");
    std::exit(1);
  }
}

struct TRun {
  double Seconds = 0;
  double LongestGapMs = 0;
  std::vector<double> Fill;  // drive buffer fill in percent, from one second after the data
};

TRun RecordFromWizard(TForm1& Frame, const fs::path& Data) {
  BlankDisc();
  TaskType = 0;
  EraseFirst = false;
  TZenloCDBurner& burner = Frame.Burner();
  TRun run;
  QElapsedTimer clock, gap, data;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    run.LongestGapMs = std::max(run.LongestGapMs, static_cast<double>(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  });
  QTimer sampler;
  sampler.setInterval(50);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const TZenloCDBurner::TProgress p = burner.Progress();
    if (p.BytesWritten > 0 && !data.isValid()) data.start();
    if (!data.isValid() || data.elapsed() < 1000 || p.DeviceBufferSize == 0 || p.DataComplete)
      return;
    run.Fill.push_back(100.0 * (p.DeviceBufferSize - p.DeviceFreeBufferSize) / p.DeviceBufferSize);
  });
  clock.start();
  gap.start();
  ticker.start();
  sampler.start();
  {
    TForm3 page(Frame);
    page.DropPaths({Data.string()});
    if (!page.AddFiles()) std::exit(1);
  }
  // As the burn options page leaves it, and as orvenna-cli burn records: the fastest speed.
  burner.SetWriteSpeed(burner.GetMaxWriteSpeed());
  TForm5 process(Frame);
  process.BurnDisc();
  while (burner.WriteInProgress) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  run.Seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  ticker.stop();
  sampler.stop();
  if (!burner.WriteDoneError.empty()) {
    std::fprintf(stderr, "the wizard's recording failed: %s\n", burner.WriteDoneError.c_str());
    std::exit(1);
  }
  return run;
}

double RecordWithCli(const fs::path& Data) {
  BlankDisc();
  QElapsedTimer clock;
  clock.start();
  QProcess cli;
  cli.start(QCoreApplication::applicationDirPath() + "/orvenna-cli",
            {"burn", QString::fromStdString(Data.string())});
  cli.waitForFinished(-1);
  if (cli.exitCode() != 0) {
    std::fprintf(stderr, "orvenna-cli burn failed: %s\n", cli.readAllStandardError().constData());
    std::exit(1);
  }
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  fs::path work = fs::temp_directory_path() / "orvenna-burn-bench";
  int runs = 1, sizeMb = 1024;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--work") work = argv[i + 1];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--size-mb") sizeMb = std::max(1, std::atoi(argv[i + 1]));
  }
  const fs::path data = DataFile(work, sizeMb);
  const fs::path state = work / "wizard-state";
  fs::remove_all(state);
  qputenv("ORVENNA_VDRIVE_STATE", QByteArray::fromStdString(state.string()));
  vdrive_set_state_dir(state.c_str());
  ResetWizardState();
  TBenchDialogs dialogs;
  SetDialogService(&dialogs);
  TForm1 frame;
  frame.SelectDrive(0);  // the drive orvenna-cli takes by default
  std::vector<double> wizard, cli, fill;
  double longest = 0;
  for (int r = 0; r < runs; ++r) {
    const TRun run = RecordFromWizard(frame, data);
    wizard.push_back(run.Seconds);
    longest = std::max(longest, run.LongestGapMs);
    fill.insert(fill.end(), run.Fill.begin(), run.Fill.end());
    cli.push_back(RecordWithCli(data));
  }
  const auto full = std::count_if(fill.begin(), fill.end(), [](double f) { return f >= 80; });
  const auto empty = std::count_if(fill.begin(), fill.end(), [](double f) { return f <= 0; });
  std::printf("%d MiB to DVD+R at time scale 1: wizard %.2f s, orvenna-cli %.2f s, ratio %.3fx\n",
              sizeMb, Median(wizard), Median(cli), Median(wizard) / Median(cli));
  std::printf(
      "wizard: drive buffer min %.0f%%, median %.0f%%, %.1f%% of %zu samples at 80%% or "
      "more, %lld empty; longest event-loop pause %.1f ms\n",
      fill.empty() ? 0 : *std::min_element(fill.begin(), fill.end()), Median(fill),
      fill.empty() ? 0 : 100.0 * full / fill.size(), fill.size(), static_cast<long long>(empty),
      longest);
  SetDialogService(nullptr);
  return 0;
}
