// The add-files page with large folders: time per file, the longest pause of the event loop
// and the memory the tree takes while a folder is added, and an image saved from the page
// against orvenna-cli image of the same tree.
//
//   build/release/bin/add_files_bench [--work DIR] [--runs N]
//
// Trees are generated under DIR (default: a folder in $TMPDIR) and kept for later runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "add_files.h"
#include "global.h"
#include "main.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

// Resident memory of this process in MB, now (VmRSS) or at its peak (VmHWM).
double ResidentMb(const char* Key = "VmRSS:") {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == Key) {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
  }
  return 0;
}

// Folders of Files files in total, Folders folders with an equal share each (1: one folder).
fs::path Generate(const fs::path& Work, const std::string& Name, int Files, int Folders,
                  int FileBytes) {
  const fs::path root = Work / Name;
  if (fs::exists(root / ".done")) return root / "tree";
  fs::remove_all(root);
  const std::string content(static_cast<size_t>(FileBytes), 'o');
  for (int f = 0; f < Files; ++f) {
    const fs::path dir =
        Folders == 1 ? root / "tree" : root / "tree" / ("folder " + std::to_string(f % Folders));
    if (f < Folders) fs::create_directories(dir);
    std::ofstream(dir / ("file number " + std::to_string(f) + ".dat"), std::ios::binary) << content;
  }
  std::ofstream(root / ".done") << "";
  return root / "tree";
}

// Answers the save dialog with one file; nothing else may be asked.
class TBenchDialogs : public TDialogService {
 public:
  QString Save;
  TMsgAnswer MessageBox(const QString& Text, const QString&, TMsgIcon, TMsgButtons) override {
    std::fprintf(stderr, "unexpected message: %s\n", qPrintable(Text));
    std::exit(1);
  }
  QString OpenFile(const TFileRequest&) override { return {}; }
  QStringList OpenFiles(const TFileRequest&) override { return {}; }
  QString SaveFile(const TFileRequest&) override { return Save; }
  QString ExistingFolder(const TFileRequest&) override { return {}; }
};

struct TAddFigures {
  double Seconds = 0;
  double LongestGapMs = 0;
  double MemoryMb = 0;
  int64_t Files = 0;
};

// Drops Tree on a new page and waits until the tree holds it, timing the event loop with a
// 10 ms timer meanwhile.
TAddFigures AddTree(TForm1& Frame, const fs::path& Tree, int64_t Files) {
  TaskType = 3;
  TForm3 page(Frame);
  page.show();
  QCoreApplication::processEvents();
  const double before = ResidentMb();
  QElapsedTimer clock, gap;
  double longest = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  });
  clock.start();
  gap.start();
  ticker.start();
  page.DropPaths({Tree.string()});
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  // The last stretch, from the last tick to the end, counts as a pause too.
  longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6);
  ticker.stop();
  TAddFigures figures{seconds, longest, ResidentMb() - before, Files};
  int64_t counted = 0;
  std::vector<QTreeWidgetItem*> pending{page.Root()};
  while (!pending.empty()) {
    QTreeWidgetItem* n = pending.back();
    pending.pop_back();
    for (int i = 0; i < n->childCount(); ++i) {
      if (static_cast<TNodeItem*>(n->child(i))->IsFile()) ++counted;
      pending.push_back(n->child(i));
    }
  }
  if (counted != Files) {
    std::fprintf(stderr, "the tree holds %lld files, not %lld\n", static_cast<long long>(counted),
                 static_cast<long long>(Files));
    std::exit(1);
  }
  return figures;
}

// Seconds from Next on the add-files page to the image's end, through the progress page.
double SaveFromWizard(TForm1& Frame, TBenchDialogs& Dialogs, const fs::path& Tree,
                      const QString& Iso) {
  TaskType = 3;
  TForm3 page(Frame);
  page.DropPaths({Tree.string()});
  Dialogs.Save = Iso;
  QElapsedTimer clock;
  clock.start();
  if (!page.GetIsoFile()) std::exit(1);
  // The progress page's save, with its timers running (the frame routes the end to its
  // current page, not to this one: the end is read from the burner).
  TForm5 process(Frame);
  process.SaveISO();
  TZenloCDBurner& burner = Frame.Burner();
  while (burner.WriteInProgress) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!burner.WriteDoneError.empty()) std::exit(1);
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double SaveWithCli(const QString& Cli, const fs::path& Tree, const QString& Iso) {
  QElapsedTimer clock;
  clock.start();
  QProcess cli;
  cli.start(Cli, {"image", "-o", Iso, QString::fromStdString(Tree.string())});
  cli.waitForFinished(-1);
  if (cli.exitCode() != 0) std::exit(1);
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  fs::path work = fs::temp_directory_path() / "orvenna-add-files-bench";
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--work") work = argv[i + 1];
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  QTemporaryDir state;
  qputenv("ORVENNA_VDRIVE_STATE", state.path().toUtf8());
  ResetWizardState();
  TBenchDialogs dialogs;
  SetDialogService(&dialogs);
  TForm1 frame;

  struct TCase {
    const char* Name;
    int Files, Folders;
  } cases[] = {{"flat-1000", 1000, 1}, {"flat-65000", 65000, 1}, {"dirs-20000", 20000, 400}};
  std::printf("%-12s %8s %9s %10s %12s %10s\n", "tree", "files", "seconds", "us/file",
              "longest gap", "memory");
  double perFileSmall = 0, perFileLarge = 0;
  for (const TCase& c : cases) {
    const fs::path tree = Generate(work, c.Name, c.Files, c.Folders, 1);
    std::vector<double> seconds, gaps, memory;
    for (int r = 0; r < runs; ++r) {
      const TAddFigures f = AddTree(frame, tree, c.Files);
      seconds.push_back(f.Seconds);
      gaps.push_back(f.LongestGapMs);
      memory.push_back(f.MemoryMb);
    }
    const double s = Median(seconds);
    const double perFile = s / c.Files * 1e6;
    if (c.Files == 1000) perFileSmall = perFile;
    if (c.Files == 65000) perFileLarge = perFile;
    std::printf("%-12s %8d %9.3f %10.2f %9.1f ms %7.1f MB\n", c.Name, c.Files, s, perFile,
                *std::max_element(gaps.begin(), gaps.end()),
                *std::max_element(memory.begin(), memory.end()));
  }
  std::printf(
      "cost per file, 65000 against 1000 files: %.2fx; peak memory of the process so far %.1f MB\n",
      perFileLarge / perFileSmall, ResidentMb("VmHWM:"));

  // The image: 20000 files of 16 KB in 400 folders.
  const fs::path tree = Generate(work, "save-20000", 20000, 400, 16384);
  const QString cliPath = QCoreApplication::applicationDirPath() + "/orvenna-cli";
  std::vector<double> wizard, cli;
  for (int r = 0; r < runs; ++r) {
    const QString iso = QString::fromStdString((work / "bench.iso").string());
    wizard.push_back(SaveFromWizard(frame, dialogs, tree, iso));
    cli.push_back(SaveWithCli(cliPath, tree, iso));
    fs::remove(work / "bench.iso");
  }
  std::printf("image of 20000 files (320 MB): wizard %.3f s, orvenna-cli %.3f s, ratio %.2fx\n",
              Median(wizard), Median(cli), Median(wizard) / Median(cli));
  SetDialogService(nullptr);
  return 0;
}
