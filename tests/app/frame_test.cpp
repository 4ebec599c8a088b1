// The frame: page sequence of every task, button states, help topics, Start, Stop and the
// close query, and the routing of the burner's events.
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "add_files.h"
#include "app_fixture.h"
#include "choose_task.h"
#include "help.h"
#include "os/program_files.h"
#include "process.h"
#include "pump.h"
#include "sessions.h"
#include "vdrive_control.h"

using namespace apptest;

// Walks the main window through the pages of each task and compares page title, help topic and
// button strip with fixed expectations. Cases drive the frame by calling its button handlers and
// the burner's event callbacks directly, so a recording's end or an abort can be staged at a
// chosen moment. A dialog's answer is queued before the call that raises the dialog. Results are
// read from the page, from the burner and from variables shared with the program, such as
// TaskType, WriteError and StopExtraction.
class FrameTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TEmulatedWriter> writer;
  std::unique_ptr<TScriptedDialogs> dialogs;
  std::unique_ptr<TForm1> frame;

  // A frame on the task page with Task chosen.
  void Open(uint8_t Task) {
    // A failed check in this helper returns only from the helper, so by default the calling case
    // runs on after it.
    frame = std::make_unique<TForm1>(EmulatedSetup());
    frame->show();
    auto* page = qobject_cast<TForm2*>(frame->CurrentPage());
    QVERIFY(page);
    QTest::mouseClick(page->Rows()[Task], Qt::LeftButton);
    QCOMPARE(int(TaskType), int(Task));
  }
  // Gives an empty title when there is no page, so a comparison fails with a readable message
  // instead of dereferencing null.
  QString Title() const { return frame->CurrentPage() ? frame->CurrentPage()->PageTitle() : ""; }
  // The add-files page is left only with something in the project (and, in task 3, a file
  // chosen).
  void FillImageProject() {
    // Does nothing on other pages, which lets callers run it before each Next without knowing
    // where they are.
    if (Title() != "Add Files") return;
    QFile file(writer->Scratch("project.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("project");
    file.close();
    static_cast<TForm3*>(frame->CurrentPage())->DropPaths({file.fileName().toStdString()});
    // Only queued here: the file dialog opens during the Next that follows, and in task 3 that
    // Next needs a file name to go on.
    if (TaskType == 3) dialogs->AnswerDialog(writer->Scratch("project.iso"));
  }
  // Next until the page titled Title is current (each step answering what it asks).
  void NextUntil(const QString& Target) {
    // The bound keeps a refused Next from looping for good. Four is enough: the longest way, from
    // Choose Task over Add Files and Burn Options to Process, takes three steps. The comparison
    // after the loop then names the page where it got stuck.
    for (int step = 0; step < 4 && Title() != Target; ++step) {
      if (Title() == "Choose Task" && TaskType == 4)
        dialogs->AnswerDialog(writer->Scratch("a.iso"));
      FillImageProject();
      frame->PngSpeedButton1Click();
    }
    QCOMPARE(Title(), Target);
  }

  // The help button, after closing what earlier cases left open: the window it shows.
  THelpWindow* ClickHelp() {
    // A help window left by an earlier case would otherwise be found by the second loop and taken
    // for the new one.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<THelpWindow*>(w)) w->close();
    frame->PngSpeedButton3Click();
    // The list of top-level widgets also holds hidden ones, so visibility decides. Null means that
    // the button opened no help window.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* h = qobject_cast<THelpWindow*>(w); h && h->isVisible()) return h;
    return nullptr;
  }

 private slots:
  // Qt Test runs this before each data row too, so discs, queued answers and recorded dialog calls
  // don't carry over between rows.
  void init() {
    writer = std::make_unique<TEmulatedWriter>();
    dialogs = std::make_unique<TScriptedDialogs>();
  }
  // The frame goes first because it uses both the dialogs and the drives. Checking the dialogs
  // after that also covers what the frame does while it is destroyed.
  void cleanup() {
    frame.reset();
    dialogs->Check();
    dialogs.reset();
    writer.reset();
  }

  void PageSequence_data() {
    QTest::addColumn<int>("task");
    // Each step: "title|help topic|strip"; the first step is the task page.
    QTest::addColumn<QStringList>("steps");
    // The strip field is left empty on purpose: splitting keeps the empty third part, and the test
    // fills it in according to whether the task is available.
    const QString task = "Choose Task|2|";
    const QString later = "Next Start";
    // Stop is shown disabled until the task's writing has started.
    const QString running = "|Start- Stop-";
    // In the strip text a trailing "-" marks a disabled button. The last entry joins to
    // "Process|13|Start- Stop-".
    QTest::newRow("0 new disc") << 0
                                << QStringList{task, "Add Files|11|" + later,
                                               "Burn Options|12|" + later, "Process|13" + running};
    QTest::newRow("1 continue") << 1
                                << QStringList{task, "Add Files|21|" + later,
                                               "Burn Options|22|" + later, "Process|23" + running};
    QTest::newRow("2 erase") << 2
                             << QStringList{task, "Erase Options|31|" + later,
                                            "Process|32" + running};
    QTest::newRow("3 image file") << 3
                                  << QStringList{task, "Add Files|41|" + later,
                                                 "Burn Options|42|" + later,
                                                 "Process|43" + running};
    // This task has no Add Files page; the image is chosen in a dialog when Next leaves the task
    // page.
    QTest::newRow("4 burn image") << 4
                                  << QStringList{task, "Burn Options|51|" + later,
                                                 "Process|52" + running};
    QTest::newRow("5 information")
        << 5 << QStringList{task, "Info|61|" + later, "Sessions|62|Start Done"};
  }
  void PageSequence() {
    QFETCH(int, task);
    QFETCH(QStringList, steps);
    Open(static_cast<uint8_t>(task));
    // Each page is checked before Next leaves it, and the last one is not left. For task 0 that
    // makes four comparisons and three calls of Next.
    for (int i = 0; i < steps.size(); ++i) {
      QStringList expected = steps[i].split('|');
      if (i == 0)  // Next waits on the task page until the task's pages exist
        expected[2] = TForm1::TaskAvailable(task) ? "Next Start-" : "Next- Start-";
      const QString seen =
          QString("%1|%2|%3").arg(Title()).arg(frame->HelpContextId).arg(StripState(*frame));
      QCOMPARE(seen, expected.join('|'));
      Grab(*frame, QString("frame-task%1-step%2").arg(task).arg(i));
      if (i + 1 < steps.size()) {
        // The answer has to be queued before Next is called below. The same path is compared with
        // IsoFileName after the walk.
        if (task == 4 && i == 0) {
          QFile image(writer->Scratch("image.iso"));
          QVERIFY(image.open(QIODevice::WriteOnly) && image.write(QByteArray(65536, 'i')));
          image.close();
          dialogs->AnswerDialog(image.fileName());
        }
        FillImageProject();
        frame->PngSpeedButton1Click();
      }
    }
    QCOMPARE(int(TaskType), task);
    if (task == 4) {
      QCOMPARE(IsoFileName, writer->Scratch("image.iso"));
      // The image choice is the first dialog of this row, hence index 0. For a file dialog the
      // recorded caption holds the file filter.
      QCOMPARE(dialogs->Calls.at(0).Text, QString("Укажите ISO-образ для записи"));
      QCOMPARE(dialogs->Calls.at(0).Caption, QString("Файлы ISO-образов (*.iso)"));
    }
  }

  void CancelledImageChoiceGivesANewTaskPage() {
    Open(4);
    // A guarded pointer turns null when the old page is deleted. A plain pointer could equal the
    // new page's address if the memory were reused, and the comparison would fail wrongly.
    QPointer<TPage> first = frame->CurrentPage();
    // An empty file name stands for a cancelled dialog.
    dialogs->AnswerDialog("");
    frame->PngSpeedButton1Click();
    QCOMPARE(Title(), QString("Choose Task"));
    QVERIFY(frame->CurrentPage() != first.data());
    QCOMPARE(int(TaskType), 4);
    QCOMPARE(IsoFileName, QString());
  }

  void ImageFileTaskSkipsTheDiscChecks() {
    // No disc in the drive: a disc check would refuse; task 3 goes on regardless.
    QCOMPARE(vdrive_eject(0), 0);
    Open(3);
    // The check is inside the helper: it fails unless the Process page is reached, and it also
    // supplies the project file and the image name.
    NextUntil("Process");
  }

  void StartClearsTheVolumeTexts_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("page");
    QTest::newRow("add files") << 0 << "Add Files";
    QTest::newRow("burn options") << 4 << "Burn Options";
    QTest::newRow("process") << 2 << "Process";
    QTest::newRow("sessions") << 5 << "Sessions";
  }
  void StartClearsTheVolumeTexts() {
    QFETCH(int, task);
    QFETCH(QString, page);
    Open(static_cast<uint8_t>(task));
    NextUntil(page);
    // Start is disabled while the task runs, so the page is told that the task has ended before
    // Start is used.
    if (page == "Process") static_cast<TForm5*>(frame->CurrentPage())->Finish(true);
    TZenloCDBurner& b = frame->Burner();
    b.IdVolume = b.IdPreparer = b.IdPublisher = b.FileCopyright = "X";
    // The counterexample: Start clears the four texts above but must leave the application text
    // alone.
    b.IdApplication = "kept";
    frame->PngSpeedButton2Click();
    QCOMPARE(Title(), QString("Choose Task"));
    QCOMPARE(int(TaskType), task);
    QVERIFY(b.IdVolume.empty() && b.IdPreparer.empty() && b.IdPublisher.empty() &&
            b.FileCopyright.empty());
    QCOMPARE(b.IdApplication, std::string("kept"));
    QCOMPARE(frame->HelpContextId, 2);
  }

  void NextNamesTheVolumeAfterTheProjectRoot() {
    Open(0);
    NextUntil("Add Files");
    auto* page = static_cast<TForm3*>(frame->CurrentPage());
    // The root is renamed before Next because leaving the page is what copies its text into the
    // volume name.
    page->TreeView1->topLevelItem(0)->setText(0, "Мой диск");
    // Next may delete the page together with its timer. The guarded pointer lets the last check
    // accept both outcomes, a timer that is gone or one that is stopped, but not one still running
    // for a page that was left.
    QPointer<QTimer> timer = page->RefreshTimer;
    FillImageProject();
    frame->PngSpeedButton1Click();
    QCOMPARE(frame->Burner().IdVolume, std::string("Мой диск"));
    QVERIFY(!timer || !timer->isActive());
  }

  // The close query: page, state, answer -> the question asked and whether the window closed.
  void CloseQuery_data() {
    // On the Process page the question depends on the Stop button: enabled asks whether to abort
    // the operation, disabled warns that a proper end is not possible now. A finished task asks
    // nothing.
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("answer");  // 1 Yes, 0 No, -1 no question expected
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("closes");
    const QString abort = "Вы действительно хотите прервать текущую операцию?";
    const QString forced =
        "Корректное завершение программы в данный момент невозможно.\rВсе равно завершить?";
    const QString extraction =
        "В данный момент выполняется извлечение ветки.\rВы уверены, что хотите прервать его?";
    QTest::newRow("task page") << 0 << "Choose Task"
                               << "" << -1 << "" << true;
    QTest::newRow("add files") << 0 << "Add Files"
                               << "" << -1 << "" << true;
    QTest::newRow("info") << 5 << "Info"
                          << "" << -1 << "" << true;
    QTest::newRow("sessions idle") << 5 << "Sessions"
                                   << "" << -1 << "" << true;
    QTest::newRow("extracting, yes") << 5 << "Sessions"
                                     << "extracting" << 1 << extraction << true;
    QTest::newRow("extracting, no") << 5 << "Sessions"
                                    << "extracting" << 0 << extraction << false;
    QTest::newRow("finished") << 0 << "Process"
                              << "finished" << -1 << "" << true;
    QTest::newRow("writing, yes") << 0 << "Process"
                                  << "stop enabled" << 1 << abort << true;
    QTest::newRow("writing, no") << 0 << "Process"
                                 << "stop enabled" << 0 << abort << false;
    QTest::newRow("erasing, yes") << 2 << "Process"
                                  << "stop disabled" << 1 << forced << true;
    QTest::newRow("erasing, no") << 2 << "Process"
                                 << "stop disabled" << 0 << forced << false;
  }
  void CloseQuery() {
    QFETCH(int, task);
    QFETCH(QString, page);
    QFETCH(QString, state);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, closes);
    Open(static_cast<uint8_t>(task));
    NextUntil(page);
    // Showing the label is all that stages an extraction here; none is started.
    if (state == "extracting") static_cast<TForm8*>(frame->CurrentPage())->ExtractionLabel->show();
    if (state == "finished") static_cast<TForm5*>(frame->CurrentPage())->Finish(true);
    if (state == "stop disabled") frame->ShowStopButton(false);
    if (state == "stop enabled") frame->ShowStopButton(true);  // as once the writing runs
    if (answer >= 0) dialogs->AnswerBox(answer ? TMsgAnswer::Yes : TMsgAnswer::No);
    // Counted just before closing, so that dialogs from the way to the page don't matter. A row
    // with answer -1 expects no new call, the others exactly one.
    const size_t before = dialogs->Calls.size();
    QCOMPARE(frame->close(), closes);
    QCOMPARE(frame->isVisible(), !closes);
    QCOMPARE(dialogs->Calls.size(), before + (answer >= 0 ? 1 : 0));
    if (answer >= 0) {
      const TDialogCall& asked = dialogs->Calls.back();
      QCOMPARE(asked.Text, question);
      QCOMPARE(asked.Caption, QString("Подтверждение отмены"));
      QVERIFY(asked.Icon == TMsgIcon::Question && asked.Buttons == TMsgButtons::YesNo);
    }
    if (state == "extracting" && closes) QVERIFY(StopExtraction);
  }

  void ClosingDuringARecordingWaitsForItsEnd() {
    Open(0);
    NextUntil("Process");
    frame->ShowStopButton(true);             // as once the writing runs
    frame->Burner().WriteInProgress = true;  // the recording thread still flushes
    dialogs->AnswerBox(TMsgAnswer::Yes);
    // Yes was answered, yet the close is refused: the window is hidden and the frame lives on
    // until the recording reports its end.
    QVERIFY(!frame->close());
    QVERIFY(frame->Burner().AbortRequested);
    QVERIFY(!frame->isVisible());  // gone from the screen at once
    // The flag is cleared before the event is sent, as the event is what lets the waiting window
    // close.
    frame->Burner().WriteInProgress = false;
    frame->Burner().OnWriteDone(&frame->Burner(), "OPERATION ABORTED BY USER");
    // No error box then: the window just closes.
    QTRY_VERIFY(frame->Closed());
    QCOMPARE(WriteError, QString("OPERATION ABORTED BY USER"));
  }

  void StopKeepsTheTaskRunningUntilTheEngineReports() {
    Open(0);
    NextUntil("Process");
    frame->ShowStopButton(true);  // as once the writing runs
    dialogs->AnswerBox(TMsgAnswer::Yes);
    frame->PngSpeedButton4Click();
    // Stop only requests the abort. Page and strip stay as they are until the engine's event
    // arrives, and only then does Start become usable.
    QVERIFY(frame->Burner().AbortRequested);
    QCOMPARE(Title(), QString("Process"));
    QCOMPARE(StripState(*frame), QString("Start- Stop-"));
    // Queued before the event because the page shows the message within that call. When the window
    // is closing, as in the case above, no such box appears.
    dialogs->AnswerBox(TMsgAnswer::Ok);  // the page shows the engine's message
    frame->Burner().OnWriteDone(&frame->Burner(), "OPERATION ABORTED BY USER");
    QCOMPARE(StripState(*frame), QString("Start Done"));
    QCOMPARE(WriteError, QString("OPERATION ABORTED BY USER"));
  }

  void StopOnTheSessionsPageEndsTheExtraction() {
    Open(5);
    NextUntil("Sessions");
    auto* page = static_cast<TForm8*>(frame->CurrentPage());
    // These three calls stage a running extraction. Unlike a recording, it is ended by Stop at
    // once, with no engine event to wait for.
    page->ExtractionLabel->show();
    frame->SetStartEnabled(false);
    frame->ShowStopButton(true);
    dialogs->AnswerBox(TMsgAnswer::Yes);
    frame->PngSpeedButton4Click();
    QVERIFY(StopExtraction);
    QVERIFY(page->ExtractionLabel->isHidden());
    QCOMPARE(StripState(*frame), QString("Start Done"));
  }

  void EventsOnAnotherPageAreOnlyKept() {
    Open(5);
    NextUntil("Info");
    // No dialog answer is queued, since these events must not open an error box on a page that
    // isn't Process. They only set WriteError and EraseError.
    frame->Burner().OnWriteDone(&frame->Burner(), "LATE");
    frame->Burner().OnEraseDone(&frame->Burner(), true);
    frame->Burner().OnFinalizingTrack(&frame->Burner());
    QCOMPARE(WriteError, QString("LATE"));
    QVERIFY(EraseError);
    QCOMPARE(Title(), QString("Info"));
    QCOMPARE(StripState(*frame), QString("Next Start"));
  }

  void BusyPageWorkHoldsNavigationAndClosing() {
    Open(5);
    NextUntil("Info");
    {
      // The block sets how long the work counts as busy. Here a refused close leaves the window
      // visible, unlike a close during a recording.
      TBusyScope busy;
      QCOMPARE(StripState(*frame), QString("Next- Start-"));
      QVERIFY(!frame->close());
      QVERIFY(frame->isVisible());
    }
    // The close request comes back once the operation has returned.
    QTRY_VERIFY(!frame->isVisible());
  }

  void HelpOpensAtThePageTopic() {
    Open(5);
    NextUntil("Info");
    THelpWindow* help = ClickHelp();
    QVERIFY(help);
    QVERIFY(help->verticalScrollBar()->value() > 0);  // scrolled down to the page's section
    Grab(*help, "help-topic-61");
  }

  // Installed, the help sits in the data folder beside the program's folder, not in it.
  void HelpFromTheInstalledLayout() {
    QTemporaryDir prefix;
    const QString bin = prefix.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    // The last candidate is taken as the installed place. The check below makes sure that it lies
    // inside the temporary folder before anything is written there.
    const QString installed = QString::fromStdString(
        os::ProgramFileCandidates(bin.toStdString(), os::ProgramFileKind::Data, "Orvenna.html")
            .back());
    QVERIFY(installed.startsWith(prefix.path() + "/"));
    QVERIFY(QDir().mkpath(QFileInfo(installed).path()));
    QVERIFY(QFile::copy(ORVENNA_BIN_DIR "/Orvenna.html", installed));
    // The second field names the empty bin folder as the program's own, so the help can't be found
    // beside the program and must come from the data folder.
    frame = std::make_unique<TForm1>(TFrameSetup{ORVENNA_BIN_DIR "/libwnaspi32.so", bin});
    frame->show();
    THelpWindow* help = ClickHelp();
    QVERIFY(help);
    QCOMPARE(help->source().toLocalFile(), installed);
  }

  void HelpFileMissing() {
    frame = std::make_unique<TForm1>(EmulatedSetup(false));
    frame->show();
    dialogs->AnswerBox(TMsgAnswer::Ok);
    frame->PngSpeedButton3Click();
    QCOMPARE(dialogs->Calls.back().Text, QString("Файл справки не найден в каталоге программы."));
    QCOMPARE(dialogs->Calls.back().Caption, QString("Справка не найдена"));
    QVERIFY(dialogs->Calls.back().Icon == TMsgIcon::Information);
  }

  void EveryTopicHasASection() {
    QFile file(ORVENNA_BIN_DIR "/Orvenna.html");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // These are the topics that the page sequences above expect. A page with a new topic needs an
    // entry in both places and a section in the help file. The message names the first anchor that
    // is missing.
    for (int topic : {2, 11, 12, 13, 21, 22, 23, 31, 32, 41, 42, 43, 51, 52, 61, 62})
      QVERIFY2(html.contains("id=\"" + HelpAnchor(topic) + "\""), qPrintable(HelpAnchor(topic)));
  }
};

// Creates the application object and runs the private slots as test cases. The moc file has to be
// included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
