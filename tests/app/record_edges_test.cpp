// Tasks 0, 1 and 4 at their edges: the disc closed when it would be nearly full, a drive that
// reports no write speed, the finalizing step of a cut recording, a run in drive time with the
// progress page's clocks and buffer bars moving, and discs continued session after session.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <filesystem>
#include <fstream>

#include "record_suite.h"
#include "vdrive_control.h"

namespace fs = std::filesystem;
using namespace apptest;

namespace {

constexpr uint8_t kWrite = 0x2A, kFlush = 0x35, kClose = 0x5B;

// The seconds of a time label, "hh:mm:ss".
int Seconds(const QLabel& Label) {
  const QStringList parts = Label.text().split(':');
  return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt()
                           : -1;
}

}  // namespace

class RecordEdgesTest : public TRecordSuite {
  Q_OBJECT

  fs::path Tree;

  // A sparse file of Bytes: a project of any size without the disk space.
  fs::path Sparse(int64_t Bytes) {
    const fs::path file = Tree.parent_path() / "sparse" / "big.bin";
    fs::create_directories(file.parent_path());
    { std::ofstream(file, std::ios::binary | std::ios::trunc); }
    fs::resize_file(file, static_cast<uintmax_t>(Bytes));
    return file;
  }

 private slots:
  void initTestCase() {
    Tree = fs::path(Scratch.path().toStdString()) / "tree";
    WriteFile(Tree / "readme.txt", "hello\n");
    WriteFile(Tree / "data" / "block.bin", Pattern(6 << 20, 1));
  }

  void init() { BeginCase(); }
  void cleanup() { EndCase(); }

  // A project that leaves less than 2 MB free on the disc closes it; shown checked and locked
  // on the burn options page.
  void FinalizeWhenNearlyFull_data() {
    QTest::addColumn<int>("spare");  // sectors left free
    QTest::addColumn<bool>("finalize");
    QTest::newRow("1.5 MB to spare") << 768 << true;
    QTest::newRow("just under 2 MB") << 1023 << true;
    QTest::newRow("2 MB to spare") << 1024 << false;
    QTest::newRow("3 MB to spare") << 1536 << false;
  }
  void FinalizeWhenNearlyFull() {
    QFETCH(int, spare);
    QFETCH(bool, finalize);
    Writer->Insert(0, "cd-r");
    // What the volume takes besides the file's own sectors, seen once.
    const int64_t probe = int64_t(100) << 20;
    QVERIFY(OpenDiscOptions(0, {Sparse(probe).string()}));
    const int64_t overhead = Frame->Burner().GetImageSize() - probe / 2048;
    const int64_t free = Frame->Burner().FreeSectors(TZenloCDBurner::TDiscTask::NewDisc);
    Frame.reset();
    TForm4* options = OpenDiscOptions(0, {Sparse((free - overhead - spare) * 2048).string()});
    QVERIFY(options);
    QCOMPARE(free - Frame->Burner().GetImageSize(), int64_t(spare));
    QCOMPARE(Frame->Burner().FinalizeDisc, finalize);
    QCOMPARE(options->CheckBox2->isChecked(), finalize);
    QCOMPARE(options->CheckBox2->isEnabled(), !finalize);
  }

  // A drive that reports no write speed: no speed to choose, and no speed text.
  void DriveWithoutWriteSpeeds() {
    Writer->Insert(0, "cd-r");
    QCOMPARE(vdrive_set_model(0, "rom"), 0);
    TForm4* options = OpenDiscOptions(0, {(Tree / "readme.txt").string()});
    if (!options) {
      // The add-files check refused the disc of a drive that writes nothing: fine, but then
      // the page of the speeds is the one of task 4.
      QSKIP("no burn options page for a reading drive");
    }
    QCOMPARE(Frame->Burner().GetMaxWriteSpeed(), 0);
    QCOMPARE(options->ComboBox1->count(), 0);
    QCOMPARE(WriteSpeedText, QString());
  }

  // The finalizing step shows "100%" and "Завершение сессии..." only when every byte was
  // written; a stopped or failed recording keeps its figures through its flush.
  void FinalizingShowsWhatWasWritten_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("all written") << "all";
    QTest::newRow("stopped") << "stopped";
    QTest::newRow("medium error") << "medium error";
  }
  void FinalizingShowsWhatWasWritten() {
    QFETCH(QString, ending);
    Writer->Insert(0, "cd-r");
    QVERIFY(OpenDiscOptions(0, {Tree.string()}));
    if (ending == "stopped") QCOMPARE(vdrive_fault_arm(0, kWrite, 5, "hold", 0), 0);
    if (ending == "all") QCOMPARE(vdrive_fault_arm(0, kFlush, 1, "hold", 0), 0);
    if (ending == "medium error") {
      QCOMPARE(vdrive_fault_medium_error(0, 200), 0);
      QCOMPARE(vdrive_fault_arm(0, kFlush, 1, "hold", 0), 0);
    }
    if (ending == "stopped") Dialogs->AnswerBox(TMsgAnswer::Yes);  // the question of Stop
    if (ending != "all") Dialogs->AnswerBox(TMsgAnswer::Ok);       // the engine's message
    TForm5* process = Start();
    QVERIFY(process);
    QVERIFY(QTest::qWaitFor([] { return vdrive_fault_state(0) == 2; }, 120000));
    if (ending == "stopped") {
      QTest::mouseClick(Frame->PngSpeedButton4, Qt::LeftButton);
      QCOMPARE(vdrive_fault_arm(0, kFlush, 1, "hold", 0), 0);
      QCOMPARE(vdrive_fault_release(0), 0);
      QVERIFY(QTest::qWaitFor([] { return vdrive_fault_state(0) == 2; }, 120000));
    }
    // Held in the flush: the finalizing event has come.
    QCOMPARE(StripState(*Frame), QString("Start- Stop-"));
    if (ending == "all") {
      QCOMPARE(process->Label6->text(), QString("Завершение сессии..."));
      QCOMPARE(process->Label8->text(), QString("100%"));
      QCOMPARE(process->ProgressBar2->value(), process->ProgressBar2->maximum());
      QCOMPARE(Frame->windowTitle(), QString("100% - Завершение сессии"));
    } else {
      QVERIFY2(process->Label6->text().startsWith("Запись на "),
               qPrintable(process->Label6->text()));
      QVERIFY(process->Label8->text() != "100%");
      QVERIFY(process->ProgressBar2->value() < process->ProgressBar2->maximum());
      QVERIFY(Frame->windowTitle() != "100% - Завершение сессии");
    }
    QCOMPARE(vdrive_fault_release(0), 0);
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    QCOMPARE(process->Label8->text() == "100%", ending == "all");
  }

  // A recording in drive time (the drive in real time at its slowest speed, with a small
  // read-ahead cache): while data is written the elapsed time counts up, the remaining
  // time counts down, and both buffer bars show their fill.
  void ClocksAndBuffersMove() {
    Writer->Insert(0, "cd-r");
    TForm4* options = OpenDiscOptions(0, {(Tree / "data").string()});
    QVERIFY(options);
    options->ComboBox1->setCurrentIndex(options->ComboBox1->count() - 1);  // 4x
    options->ComboBox1Change();
    options->TrackBar1->setValue(0);  // 2 MB
    QCOMPARE(vdrive_set_time_scale(0, 1), 0);
    QCOMPARE(vdrive_fault_arm(0, kWrite, 60, "hold", 0), 0);
    TForm5* process = Start();
    QVERIFY(process);
    QVERIFY(QTest::qWaitFor([] { return vdrive_fault_state(0) == 2; }, 120000));
    // The drive holds the 60th write: the page's timers go on showing the engine's figures.
    QVERIFY(QTest::qWaitFor(
        [&] {
          return process->ProgressBar3->value() > 50 && Seconds(*process->Label11) >= 1 &&
                 process->ProgressBar2->value() > 0;
        },
        30000));
    // The drive bar shows the fill the recording thread last read (how full it was depends on
    // how fast this machine fed the drive, so only that it is shown is checked).
    QVERIFY(QTest::qWaitFor([&] {
      const auto progress = Frame->Burner().Progress();
      return process->ProgressBar4->value() ==
             static_cast<int>(progress.DeviceBufferSize - progress.DeviceFreeBufferSize);
    }));
    QCOMPARE(process->ProgressBar4->maximum(),
             static_cast<int>(Frame->Burner().Progress().DeviceBufferSize));
    Grab(*Frame, "record-task0-writing-buffers");
    const int written = process->ProgressBar2->value();
    const int remaining = Seconds(*process->Label13);
    QVERIFY2(remaining > 0, qPrintable(process->Label13->text()));
    // Thirty writes further on.
    QCOMPARE(vdrive_fault_arm(0, kWrite, 30, "hold", 0), 0);
    QCOMPARE(vdrive_fault_release(0), 0);
    QVERIFY(QTest::qWaitFor([] { return vdrive_fault_state(0) == 2; }, 120000));
    QVERIFY(QTest::qWaitFor([&] { return process->ProgressBar2->value() > written; }, 30000));
    QVERIFY2(Seconds(*process->Label13) < remaining, qPrintable(process->Label13->text()));
    const int elapsed = Seconds(*process->Label11);
    QCOMPARE(vdrive_set_time_scale(0, 0), 0);  // the rest, and the session's close, at once
    QCOMPARE(vdrive_fault_release(0), 0);
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QVERIFY(Seconds(*process->Label11) >= elapsed);
    QCOMPARE(process->Label13->text(), QString("00:00:00"));
    Frame.reset();
    DiscHoldsFiles(Tree / "data", "data");
  }

  // The add-files page of a new disc and of a continued one (its last session beside the
  // files added now), as the README shows them.
  void AddFilesPages() {
    for (const int task : {0, 1}) {
      Writer->Insert(0, "cd-r");
      if (task == 1) Writer->Cli({"burn", QString::fromStdString((Tree / "readme.txt").string())});
      TForm3* add = OpenAddFiles(task, {(Tree / "data").string()});
      QVERIFY(add);
      add->TreeView1->expandAll();
      // The side panel follows the tree on the page's next refresh.
      QVERIFY(QTest::qWaitFor([&] { return add->ProjectSizeValue->text().startsWith("6 Мб"); }));
      Grab(*Frame, QString("record-task%1-add-files-project").arg(task));
      Frame.reset();
    }
  }

  // Three sessions: the first a new disc, then twice continued; each session read at its
  // start holds the files of every session so far. Grown-in-place media (DVD-RAM, DVD-RW in
  // restricted overwrite) hold the newest volume at sector 0.
  void ThreeSessions_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"cd-r", "dvd+r", "dvd-rw-seq", "dvd-rw-ro", "dvd-ram"})
      QTest::newRow(kind) << kind;
  }
  void ThreeSessions() {
    QFETCH(QString, kind);
    Writer->Insert(0, kind.toLatin1().constData());
    std::vector<fs::path> folders;
    for (int session = 1; session <= 3; ++session) {
      const fs::path folder = Tree.parent_path() / "sessions" / ("s" + std::to_string(session));
      WriteFile(folder / "file.bin", Pattern(300000 + session * 4096, session));
      WriteFile(folder / "sub" / "note.txt", "session " + std::to_string(session) + "\n");
      folders.push_back(folder);
      QVERIFY(OpenDiscOptions(session == 1 ? 0 : 1, {folder.string()}));
      TForm5* process = RunToTheEnd();
      QVERIFY(process);
      QCOMPARE(Boxes(), QStringList{});
      QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
      Frame.reset();
      for (const fs::path& f : folders)
        DiscHoldsFiles(f, QString::fromStdString(f.filename().string()));
    }
  }
};

QTEST_MAIN(RecordEdgesTest)
#include "record_edges_test.moc"
