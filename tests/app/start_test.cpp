// Program start and the task page: the access layer, the drive list and the default drive,
// the run's state, choosing tasks and drives.
#include <QtTest>
#include <memory>

#include "app_fixture.h"
#include "choose_task.h"
#include "emulated_sg_io.h"
#include "fake_passthrough.h"
#include "vdrive_control.h"
#include "zenloASPI.h"
#include "zenloSPTI.h"

using namespace apptest;

// Every case builds its own TForm1, but the access layer, the SPTI system calls and values such as
// TaskType, DriveIndex and DriveNames live outside the form and outlast it. init and cleanup
// therefore put the layer and the system calls back around each case.
class StartTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TScriptedDialogs> dialogs;

  // Null when the current page is of another class.
  static TForm2* TaskPage(TForm1& Frame) { return qobject_cast<TForm2*>(Frame.CurrentPage()); }

 private slots:
  void init() {
    // A layer left open by an earlier case would otherwise serve the next form, whatever fake or
    // library that case sets up.
    zenloASPI::CloseASPILayer();
    dialogs = std::make_unique<TScriptedDialogs>();
  }
  void cleanup() {
    dialogs->Check();
    dialogs.reset();
    zenloASPI::CloseASPILayer();
    // The fake is a local of the test function, gone once that returns, so the pointer to it must
    // not reach the next case.
    zenloSPTI::SetSysCalls(nullptr);
  }

  void NoAccessLayer() {
    // Neither a drive for the built-in layer nor a library to load.
    FakePassThrough none;
    // This has to precede the form, whose constructor already looks for a layer.
    zenloSPTI::SetSysCalls(&none);
    // The box opens inside the constructor, so its answer must be queued beforehand.
    dialogs->AnswerBox(TMsgAnswer::Ok);
    TForm1 frame({"/nonexistent/libwnaspi32.so", {}});
    QVERIFY(!frame.Initialized());
    QCOMPARE(dialogs->Calls.size(), size_t{1});
    QCOMPARE(dialogs->Calls[0].Text, QString("ASPI initialization error"));
    QCOMPARE(dialogs->Calls[0].Caption, QString("ASPI ERROR"));
    QVERIFY(dialogs->Calls[0].Icon == TMsgIcon::Error);
  }

  void EmulatedDrives_data() {
    QTest::addColumn<int>("drives");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selected");
    QTest::newRow("none") << 0 << QStringList{} << 0;
    QTest::newRow("one") << 1 << QStringList{"C: ORVENNA VIRTUAL DVD-RW 1.00"} << 0;
    QTest::newRow("two writers: the later")
        << 2 << QStringList{"C: ORVENNA VIRTUAL DVD-RW 1.00", "D: ORVENNA VIRTUAL DVD-RW 1.00"}
        << 1;
  }
  void EmulatedDrives() {
    QFETCH(int, drives);
    QFETCH(QStringList, names);
    QFETCH(int, selected);
    FakePassThrough none;  // a real drive of this machine must not take part
    zenloSPTI::SetSysCalls(&none);
    // Declared before the frame and so destroyed after it: the form never outlives the drives it
    // uses.
    TEmulatedWriter writer(drives);
    TForm1 frame(EmulatedSetup());
    QVERIFY(frame.Initialized());
    QCOMPARE(DriveNames, names);
    QCOMPARE(DriveIndex, selected);
    QCOMPARE(int(TaskType), 0);
    QCOMPARE(LastFolder, QDir::homePath());
    TZenloCDBurner& burner = frame.Burner();
    if (drives > 0) {
      QCOMPARE(burner.DeviceID, burner.Devices.at(selected));
      QCOMPARE(burner.UnderrunProtection, burner.HasCapability(BufferUnderrunFree));
    } else {
      QVERIFY(burner.DeviceID.empty());
    }
    frame.show();
    TForm2* page = TaskPage(frame);
    QVERIFY(page);
    QCOMPARE(page->ComboBox1->count(), drives);
    // With no drives DriveIndex is still 0, while an empty combo box reports -1.
    QCOMPARE(page->ComboBox1->currentIndex(), drives ? selected : -1);
    Grab(frame, QString("task-page-%1-drives").arg(drives));
    // A task can be chosen with no drive at all.
    QTest::mouseClick(page->Rows()[5], Qt::LeftButton);
    QCOMPARE(int(TaskType), 5);
  }

  void RealDrivesShowTheirDeviceNode() {
    TEmulatedWriter writer(2);
    FakePassThrough sys;
    const std::string host = "../../devices/pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/";
    // The two links differ only in the target number, 2:0:0:0 against 2:0:1:0, which makes them
    // two drives on one host.
    sys.Drives = {{"sr0", host + "2:0:0:0"}, {"sr1", host + "2:0:1:0"}};
    // Commands sent to these nodes are answered by the emulated writer, so the names match those
    // of EmulatedDrives except for the device node after the letter.
    sys.Execute = &EmulatedSgIo;
    zenloSPTI::SetSysCalls(&sys);
    TForm1 frame(EmulatedSetup());
    QCOMPARE(DriveNames, (QStringList{"C: (/dev/sr0) ORVENNA VIRTUAL DVD-RW 1.00",
                                      "D: (/dev/sr1) ORVENNA VIRTUAL DVD-RW 1.00"}));
    frame.show();
    Grab(frame, "task-page-real-drives");
  }

  void DefaultDrive_data() {
    QTest::addColumn<QString>("drives");  // w = passes DriveCheck, r = reads only
    QTest::addColumn<int>("chosen");
    QTest::newRow("none") << "" << -1;
    QTest::newRow("one reader") << "r" << 0;
    QTest::newRow("two writers") << "ww" << 1;
    QTest::newRow("only readers: the last") << "rrr" << 2;
    QTest::newRow("writer before readers") << "wrr" << 0;
    QTest::newRow("writer between readers") << "rwr" << 1;
  }
  // The last writer wins, and without a writer the last reader: "rwr" becomes {false, true, false}
  // and gives 1, "rrr" gives 2. An empty list gives -1.
  void DefaultDrive() {
    QFETCH(QString, drives);
    QFETCH(int, chosen);
    std::vector<bool> writers;
    for (QChar c : drives) writers.push_back(c == 'w');
    QCOMPARE(TForm1::DefaultDrive(writers), chosen);
  }

  void TaskPageResetsTheRun() {
    TEmulatedWriter writer(2);
    TForm1 frame(EmulatedSetup());
    frame.show();
    // Leftovers of a finished run, set to values a reset must change; with the defaults the checks
    // below would prove nothing.
    EraseFirst = EraseError = true;
    WriteError = "OLD";
    frame.Burner().FinalizeDisc = true;
    frame.PngSpeedButton2Click();  // Start: a new task page
    QVERIFY(!EraseFirst && !EraseError && WriteError.isEmpty());
    QVERIFY(!frame.Burner().FinalizeDisc);
  }

  void ChoosingADriveSelectsItAtOnce() {
    TEmulatedWriter writer(2);
    TForm1 frame(EmulatedSetup());
    frame.show();
    TForm2* page = TaskPage(frame);
    // Emits the signal of a user's pick directly, which leaves the box's own index alone. With two
    // writers the default is drive 1, so 0 is a real change.
    page->ComboBox1->activated(0);
    TZenloCDBurner& burner = frame.Burner();
    QCOMPARE(DriveIndex, 0);
    QCOMPARE(burner.DeviceID, burner.Devices.at(0));
    QCOMPARE(burner.UnderrunProtection, burner.HasCapability(BufferUnderrunFree));
    // A drive that answers BUSY for a while is waited for: the selection reads its own answers.
    const uint32_t capabilities = burner.DeviceCapabilities;
    // Moving to drive 1 first makes the next pick of drive 0 a fresh selection, made while that
    // drive is busy. Its capabilities, saved above, must come out the same.
    page->ComboBox1->activated(1);
    QCOMPARE(vdrive_fault_busy(0, 30), 0);
    page->ComboBox1->activated(0);
    QCOMPARE(burner.DeviceID, burner.Devices.at(0));
    QCOMPARE(burner.DeviceCapabilities, capabilities);
    // Start shows the same choices again.
    QTest::mouseClick(page->Rows()[2], Qt::LeftButton);
    frame.PngSpeedButton2Click();
    // Start replaced the page, so the old pointer must not be used any more. The index 0 checked
    // next comes from the new page.
    page = TaskPage(frame);
    QCOMPARE(page->ComboBox1->currentIndex(), 0);
    QCOMPARE(int(TaskType), 2);
  }

  void RowsAreChosenByTheirIconCaptionOrBody_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QPoint>("at");
    // Six rows with three points each make 18 cases; the points differ only in x, relative to the
    // row's frame.
    for (int row = 0; row < 6; ++row) {
      QTest::addRow("row %d icon", row) << row << QPoint(20, 16);
      QTest::addRow("row %d caption", row) << row << QPoint(80, 16);
      QTest::addRow("row %d body", row) << row << QPoint(200, 16);
    }
  }
  void RowsAreChosenByTheirIconCaptionOrBody() {
    QFETCH(int, row);
    QFETCH(QPoint, at);
    TEmulatedWriter writer(1);
    TForm1 frame(EmulatedSetup());
    frame.show();
    TForm2* page = TaskPage(frame);
    QFrame* target = page->Rows()[row];
    // childAt is null where the point hits the bare frame, and then the frame itself is clicked.
    // Otherwise the child gets the click, with the point mapped into its own coordinates, which
    // mouseClick expects.
    QTest::mouseClick(target->childAt(at) ? target->childAt(at) : target, Qt::LeftButton, {},
                      target->childAt(at) ? target->childAt(at)->mapFrom(target, at) : at);
    QCOMPARE(int(TaskType), row);
    for (int other = 0; other < 6; ++other)
      QCOMPARE(page->Caption(other)->font().bold(), other == row);
    // One image is shared by the rows and moves into the chosen one.
    QCOMPARE(page->Image8->parentWidget(), target);
    // Only Next depends on the task; Start carries its minus in both cases.
    QCOMPARE(StripState(frame),
             TForm1::TaskAvailable(row) ? QString("Next Start-") : QString("Next- Start-"));
    // Only the body point takes a picture, one per row instead of three.
    if (at.x() == 200) Grab(frame, QString("task-page-row%1").arg(row));
  }

  void ArrowKeysMoveTheChoice() {
    TEmulatedWriter writer(1);
    TForm1 frame(EmulatedSetup());
    frame.show();
    TForm2* page = TaskPage(frame);
    // The numbers rely on the page opening with row 0 chosen: two steps down reach 2, one up
    // returns to 1.
    QTest::keyClick(page, Qt::Key_Down);
    QTest::keyClick(page, Qt::Key_Down);
    QCOMPARE(int(TaskType), 2);
    QTest::keyClick(page, Qt::Key_Up);
    QCOMPARE(int(TaskType), 1);
  }
};

QTEST_MAIN(StartTest)
#include "start_test.moc"
