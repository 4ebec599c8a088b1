// What the suites of tasks 0, 1 and 4 share: the wizard on one emulated drive led to its burn
// options page, the task run, and the disc read back afterwards.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "add_files.h"
#include "app_fixture.h"
#include "burn_options.h"
#include "choose_task.h"
#include "process.h"
#include "pump.h"
#include "vdrive_control.h"

namespace apptest {

// Runs a program; true on exit status 0, else warns with its standard error.
inline bool Run(const QString& Program, const QStringList& Arguments) {
  QProcess p;
  p.start(Program, Arguments);
  if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
    return true;
  qWarning("%s %s: %s", qPrintable(Program), qPrintable(Arguments.join(' ')),
           p.readAllStandardError().constData());
  return false;
}

class TRecordSuite : public QObject {
 protected:
  // How long a page may take to read the drive or build its tree: only a bound against a hang,
  // however busy the machine.
  static constexpr int kPageWaitMs = 60000;

  std::unique_ptr<TEmulatedWriter> Writer;
  std::unique_ptr<TScriptedDialogs> Dialogs;
  std::unique_ptr<TForm1> Frame;
  QTemporaryDir Scratch;

  // Each case on one emulated drive of its own, every box scripted; at its end no fault is
  // left armed and every scripted answer was used.
  void BeginCase() {
    Writer = std::make_unique<TEmulatedWriter>(1);
    Dialogs = std::make_unique<TScriptedDialogs>();
  }
  void EndCase() {
    vdrive_fault_clear(0);
    Frame.reset();
    Dialogs->Check();
    Dialogs.reset();
    Writer.reset();
  }

  template <class Page>
  Page* Current() const {
    return CurrentPage<Page>(*Frame);
  }

  QStringList Boxes() const { return Dialogs->BoxTexts(); }

  // The output of orvenna-vdrive on this writer's state folder.
  QString Tool(const QStringList& Arguments) const {
    QProcess tool;
    tool.start(ORVENNA_BIN_DIR "/orvenna-vdrive",
               QStringList{"--state", Writer->StateDir()} + Arguments);
    tool.waitForFinished();
    return QString::fromUtf8(tool.readAllStandardOutput());
  }

  // The burn options page of task 4 for Image, once the drive has been read.
  TForm4* OpenImageOptions(const QString& Image) {
    Frame = std::make_unique<TForm1>(EmulatedSetup());
    Frame->show();
    auto* tasks = Current<TForm2>();
    if (!tasks) return nullptr;
    QTest::mouseClick(tasks->Rows()[4], Qt::LeftButton);
    Dialogs->AnswerDialog(Image);
    return NextToOptions();
  }

  // The add-files page of task 0 or 1 once it has read the drive.
  TForm3* OpenAddFiles(int Task) {
    Frame = std::make_unique<TForm1>(EmulatedSetup());
    Frame->show();
    auto* tasks = Current<TForm2>();
    if (!tasks) return nullptr;
    QTest::mouseClick(tasks->Rows()[Task], Qt::LeftButton);
    Frame->PngSpeedButton1Click();
    auto* add = Current<TForm3>();
    if (!add) return nullptr;
    QTest::qWait(20);  // the drive is read on the first turn after the page shows
    return QTest::qWaitFor([] { return !WizardBusy(); }, kPageWaitMs) ? add : nullptr;
  }

  // The same with Paths dropped, once it has built the tree.
  TForm3* OpenAddFiles(int Task, const std::vector<std::string>& Paths) {
    auto* add = OpenAddFiles(Task);
    if (!add) return nullptr;
    add->DropPaths(Paths);
    if (!QTest::qWaitFor([&] { return !WizardBusy() && add->Root()->Data.Size > 0; }, kPageWaitMs))
      return nullptr;
    return add;
  }

  // The same, then Next: the burn options page once it has read the drive (none when the page
  // stayed).
  TForm4* OpenDiscOptions(int Task, const std::vector<std::string>& Paths) {
    return OpenAddFiles(Task, Paths) ? NextToOptions() : nullptr;
  }

  // Next, and the burn options page once it has read the drive (none when another page shows).
  TForm4* NextToOptions() {
    Frame->PngSpeedButton1Click();
    auto* page = Current<TForm4>();
    if (!page) return nullptr;
    QTest::qWait(20);  // the drive is read on the first turn after the page shows
    return QTest::qWaitFor([] { return !WizardBusy(); }, kPageWaitMs) ? page : nullptr;
  }

  // Next on the burn options page: the progress page, its task started.
  TForm5* Start() {
    Frame->PngSpeedButton1Click();
    return Current<TForm5>();
  }

  // Next on the burn options page, the task run to its end (WhileRunning called once it has
  // started): the progress page.
  TForm5* RunToTheEnd(const std::function<void(TForm5&)>& WhileRunning = {}) {
    auto* process = Start();
    if (!process) return nullptr;
    if (WhileRunning) WhileRunning(*process);
    return QTest::qWaitFor([&] { return process->Finished(); }, 120000) ? process : nullptr;
  }

  // Every file below Source is on the disc, in the last session, below Folder.
  void DiscHoldsFiles(const std::filesystem::path& Source, const QString& Folder) {
    namespace fs = std::filesystem;
    const QString out = Scratch.filePath("export.img");
    QVERIFY(Run(ORVENNA_BIN_DIR "/orvenna-vdrive",
                {"--state", Writer->StateDir(), "export", "0", out}));
    const fs::path copy = fs::path(Scratch.path().toStdString()) / "copy";
    fs::remove_all(copy);
    fs::create_directories(copy);
    // The last session's start: xorriso reads the volume there, as a drive would mount it.
    QVERIFY(Run("xorriso", {"-indev", out, "-load", "sbsector", LastSessionStart(), "-osirrox",
                            "on", "-extract", "/", QString::fromStdString(copy.string())}));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(Source)) {
      if (!e.is_regular_file()) continue;
      const fs::path on = copy / Folder.toStdString() / fs::relative(e.path(), Source);
      QVERIFY2(ReadFile(e.path()) == ReadFile(on), qPrintable(QString::fromStdString(on)));
      ++files;
    }
    QVERIFY(files > 0);
  }

  // The first sector of the disc's last track.
  QString LastSessionStart() const {
    QString start = "0";
    const QRegularExpression track("track \\d+: session \\d+, start (\\d+), size \\d+, closed");
    for (auto it = track.globalMatch(Tool({"show", "0"})); it.hasNext();)
      start = it.next().captured(1);
    return start;
  }

  // The disc's first sectors equal the file.
  void DiscHolds(const QString& Image) {
    const QString out = Scratch.filePath("export.img");
    QVERIFY(Run(ORVENNA_BIN_DIR "/orvenna-vdrive",
                {"--state", Writer->StateDir(), "export", "0", out}));
    const std::string image = ReadFile(Image.toStdString());
    const std::string disc = ReadFile(out.toStdString());
    QVERIFY2(disc.size() >= image.size(), qPrintable(QString::number(disc.size())));
    QVERIFY(disc.compare(0, image.size(), image) == 0);
  }
};

}  // namespace apptest
