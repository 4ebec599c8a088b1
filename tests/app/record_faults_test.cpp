// Tasks 0, 1 and 4 when things go wrong: the writer's faults during a recording, Stop and
// closing the window at each step of the task, a power-off that the login manager refuses.
// Each step is caught by holding the emulated drive at one of its commands, so that what the
// page shows there is looked at while the step lasts, however slow the machine.
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <filesystem>

#include "record_suite.h"
#include "vdrive_control.h"

namespace fs = std::filesystem;
using namespace apptest;

namespace {

constexpr uint8_t kBlank = 0xA1, kWrite = 0x2A, kClose = 0x5B;
const char kAbortQuestion[] =
    "Подтверждение отмены: Вы действительно хотите прервать текущую операцию?";
const char kForcedQuestion[] =
    "Подтверждение отмены: Корректное завершение программы в данный момент невозможно.\rВсе "
    "равно завершить?";

}  // namespace

class RecordFaultsTest : public TRecordSuite {
  Q_OBJECT

  fs::path Tree;
  QString Iso;

  // The burn options page of Task on a disc of Kind; Used: a session recorded before, to be
  // erased first in tasks 0 and 4 (task 1 always continues one).
  TForm4* Options(int Task, const QString& Kind, bool Used) {
    Writer->Insert(0, Kind.toLatin1().constData());
    if (Used || Task == 1)
      Writer->Cli({"burn", QString::fromStdString((Tree / "readme.txt").string())});
    TForm4* options = Task == 4
                          ? OpenImageOptions(Iso)
                          : OpenDiscOptions(Task, {(Task == 1 ? Tree / "data" : Tree).string()});
    if (options && Used && Task == 0) QTest::mouseClick(options->CheckBox1, Qt::LeftButton);
    return options;
  }

  // The disc holds what Task recorded.
  void DiscHoldsTheTask(int Task) {
    if (Task == 4) return DiscHolds(Iso);
    DiscHoldsFiles(Tree / "data", Task == 1 ? "data" : "tree/data");
  }

  // The drive answers and its door is open to the user (after the frame has gone).
  void DriveUsable() {
    QVERIFY2(!Tool({"show", "0"}).contains("locked"), qPrintable(Tool({"show", "0"})));
    QVERIFY(Writer->Cli({"disc"}).contains("CD-R"));
  }

  static QString TaskName(int Task) { return QString("task %1").arg(Task); }

  // Task started and held in Step: "erase" (a used CD-RW erased first), "write" (its fifth
  // write) or "close" (the session's close); none when it did not get there.
  TForm5* HeldAt(int Task, const QString& Step) {
    const bool erase = Step == "erase";
    if (!Options(Task, erase ? "cd-rw" : "cd-r", erase)) return nullptr;
    const uint8_t opcode = erase ? kBlank : Step == "write" ? kWrite : kClose;
    if (vdrive_fault_arm(0, opcode, Step == "write" ? 5 : 1, "hold", 0) != 0) return nullptr;
    TForm5* process = Start();
    if (!process || !QTest::qWaitFor([] { return vdrive_fault_state(0) == 2; }, 120000))
      return nullptr;
    return process;
  }

 private slots:
  void initTestCase() {
    Tree = fs::path(Scratch.path().toStdString()) / "tree";
    WriteFile(Tree / "readme.txt", "hello\n");
    WriteFile(Tree / "data" / "block.bin", Pattern(3 << 20, 1));
    WriteFile(Tree / "data" / "small.txt", "small\n");
    Iso = Scratch.filePath("peer.iso");
    QVERIFY(Run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-o", Iso,
                            QString::fromStdString(Tree.string())}));
  }

  void init() { BeginCase(); }
  void cleanup() { EndCase(); }

  // A fault striking the fifth write: a drive busy or not ready for a while is waited for and
  // the disc is recorded; a medium error or an opened tray ends the task with the engine's
  // message. One message at most, one end of the task, the drive usable afterwards.
  void WriterFaults_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");  // the start of the engine's message; "" = recorded
    for (const int task : {0, 1, 4}) {
      const QByteArray name = TaskName(task).toLatin1();
      QTest::newRow(name + ", busy") << task << "busy" << 3.0 << "";
      QTest::newRow(name + ", not ready") << task << "not-ready" << 2.0 << "";
      QTest::newRow(name + ", medium error")
          << task << "medium-error" << 0.0 << "WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]";
      QTest::newRow(name + ", tray opened") << task << "open-tray" << 0.0 << "WRITER ERROR [";
    }
  }
  void WriterFaults() {
    QFETCH(int, task);
    QFETCH(QString, fault);
    QFETCH(double, value);
    QFETCH(QString, error);
    QVERIFY(Options(task, "cd-r", false));
    QCOMPARE(vdrive_fault_arm(0, kWrite, 5, fault.toLatin1().constData(), value), 0);
    if (!error.isEmpty()) Dialogs->AnswerBox(TMsgAnswer::Ok);
    TForm5* process = Start();
    QVERIFY(process);
    QSignalSpy finished(process, &TForm5::TaskFinished);
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    QCOMPARE(vdrive_fault_state(0), 0);  // it struck
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toBool(), error.isEmpty());
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    if (error.isEmpty()) {
      QCOMPARE(Boxes(), QStringList{});
      QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    } else {
      QCOMPARE(Boxes().size(), 1);
      QVERIFY2(Boxes()[0].startsWith("Ошибка записи: Запись завершена с ошибкой: " + error),
               qPrintable(Boxes()[0]));
      QCOMPARE(process->Label6->text(), QString("Запись завершена с ошибкой"));
      QVERIFY(process->Label8->text() != "100%");
      if (task == 0 && fault == "medium-error") Grab(*Frame, "record-task0-medium-error");
      if (fault == "open-tray") Frame->Burner().LoadEject(false);  // the user closes it
    }
    vdrive_fault_clear(0);
    Frame.reset();
    DriveUsable();
    if (error.isEmpty()) DiscHoldsTheTask(task);
  }

  // Stop at each step: while a disc is erased first, and while the session is closed, Stop
  // is disabled and the task goes on; while data is written, Stop asks, and "Да" ends the task
  // with the engine's message once the recording thread has stopped.
  void StopAtEachStep_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("yes");
    for (const int task : {0, 1, 4}) {
      const QByteArray name = TaskName(task).toLatin1();
      if (task != 1) QTest::newRow(name + ", erasing first") << task << "erase" << false;
      QTest::newRow(name + ", writing, yes") << task << "write" << true;
      QTest::newRow(name + ", closing the session") << task << "close" << false;
    }
    QTest::newRow("task 0, writing, no") << 0 << "write" << false;
  }
  void StopAtEachStep() {
    QFETCH(int, task);
    QFETCH(QString, step);
    QFETCH(bool, yes);
    const bool erase = step == "erase", write = step == "write";
    TForm5* process = HeldAt(task, step);
    QVERIFY(process);
    QSignalSpy finished(process, &TForm5::TaskFinished);
    if (erase) {
      QVERIFY(process->ErasePanel->isVisible() && !process->BurnPanel->isVisible());
      QCOMPARE(process->Label4->text(), QString("Быстрая очистка диска"));
    } else if (write) {
      QVERIFY(process->Label6->text().startsWith("Запись "));
      QVERIFY(process->Label8->text() != "100%");
    } else {
      QCOMPARE(process->Label6->text(), QString("Завершение сессии..."));
      QCOMPARE(process->Label8->text(), QString("100%"));
      QCOMPARE(process->Label13->text(), QString("00:00:00"));
      QCOMPARE(Frame->windowTitle(), QString("100% - Завершение сессии"));
    }
    QCOMPARE(StripState(*Frame), QString(write ? "Start- Stop" : "Start- Stop-"));
    if (write) Dialogs->AnswerBox(yes ? TMsgAnswer::Yes : TMsgAnswer::No);
    if (yes) Dialogs->AnswerBox(TMsgAnswer::Ok);  // the engine's message
    QTest::mouseClick(Frame->PngSpeedButton4, Qt::LeftButton);
    QCOMPARE(Boxes(), write ? QStringList{kAbortQuestion} : QStringList{});
    if (write) QCOMPARE(StripState(*Frame), QString(yes ? "Start- Stop-" : "Start- Stop"));
    QCOMPARE(finished.count(), 0);  // the task ends when the engine says so
    QCOMPARE(vdrive_fault_release(0), 0);
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toBool(), !yes);
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    if (yes) {
      QCOMPARE(Boxes(), (QStringList{kAbortQuestion,
                                     "Ошибка записи: Запись завершена с ошибкой: "
                                     "OPERATION ABORTED BY USER"}));
      QVERIFY(process->Label8->text() != "100%");
    } else {
      QCOMPARE(Boxes(), write ? QStringList{kAbortQuestion} : QStringList{});
      QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    }
    if (erase) QCOMPARE(process->Label4->text(), QString("Очистка успешно завершена"));
    Frame.reset();
    DriveUsable();
    if (!yes) DiscHoldsTheTask(task);
  }

  // Closing the window at each step: one question; while data is written "Да" stops the
  // recording, while an erase or the session's close runs it cannot be cut short. The window
  // goes at once; the program ends once the engine has ended what it was doing, and no
  // recording follows an erase that the user closed the window on.
  void CloseAtEachStep_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("step");
    for (const int task : {0, 1, 4}) {
      const QByteArray name = TaskName(task).toLatin1();
      if (task != 1) QTest::newRow(name + ", erasing first") << task << "erase";
      QTest::newRow(name + ", writing") << task << "write";
      QTest::newRow(name + ", closing the session") << task << "close";
    }
  }
  void CloseAtEachStep() {
    QFETCH(int, task);
    QFETCH(QString, step);
    const bool erase = step == "erase", write = step == "write";
    TForm5* process = HeldAt(task, step);
    QVERIFY(process);
    QSignalSpy finished(process, &TForm5::TaskFinished);
    Dialogs->AnswerBox(TMsgAnswer::Yes);
    // An erase ends the program at once (the burner's end waits for its thread); a recording
    // first reports.
    QCOMPARE(Frame->close(), erase);
    QVERIFY(!Frame->isVisible());
    QCOMPARE(Boxes(), QStringList{write ? kAbortQuestion : kForcedQuestion});
    QCOMPARE(vdrive_fault_release(0), 0);
    QVERIFY(QTest::qWaitFor([&] { return !Frame->Burner().ThreadsRunning(); }, 120000));
    QVERIFY(QTest::qWaitFor([&] { return Frame->Closed(); }, 30000));
    // What the page would have done after the erase (half a second later) does not come.
    QTest::qWait(700);
    QVERIFY(!Frame->Burner().WriteInProgress);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(Boxes().size(), 1);
    Frame.reset();
    DriveUsable();
    const QString disc = Tool({"show", "0"});
    if (erase) QVERIFY2(disc.contains("medium: cd-rw (blank)"), qPrintable(disc));
    if (step == "close") DiscHoldsTheTask(task);
  }

  // The task has recorded, and the login manager refuses to switch the computer off: one
  // message says so, and the finished task stays as it is.
  void PowerOffRefused_data() {
    QTest::addColumn<int>("task");
    for (const int task : {0, 1, 4}) QTest::newRow(TaskName(task).toLatin1()) << task;
  }
  void PowerOffRefused() {
    QFETCH(int, task);
    TFakeLogind logind;
    QVERIFY(logind.Running());
    logind.Refuse = true;
    QVERIFY(Options(task, "cd-r", false));
    QCOMPARE(vdrive_fault_arm(0, kWrite, 5, "hold", 0), 0);
    TForm5* process = Start();
    QVERIFY(process);
    QSignalSpy finished(process, &TForm5::TaskFinished);
    QVERIFY(QTest::qWaitFor([] { return vdrive_fault_state(0) == 2; }, 120000));
    process->CheckBox2->setChecked(true);  // ticked while the disc is recorded
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    QCOMPARE(vdrive_fault_release(0), 0);
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    QVERIFY(QTest::qWaitFor([&] { return !Boxes().isEmpty(); }, 30000));
    QCOMPARE(logind.Requests, QList<bool>{false});
    QCOMPARE(Boxes(), QStringList{"Выключение компьютера: Не удалось выключить компьютер: "
                                  "Interactive authentication required."});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    QVERIFY(Frame->isVisible());
    Frame.reset();
    DriveUsable();
    DiscHoldsTheTask(task);
  }
};

QTEST_MAIN(RecordFaultsTest)
#include "record_faults_test.moc"
