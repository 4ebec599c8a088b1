// Task 2 on the emulated writer: the erase options page, its check on Next, and the progress
// page erasing each rewritable medium, with eject and power-off only after a success.
#include <QtTest>
#include <memory>

#include "app_fixture.h"
#include "choose_task.h"
#include "erase_options.h"
#include "process.h"
#include "pump.h"
#include "vdrive_control.h"

using namespace apptest;

class EraseTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TEmulatedWriter> writer;
  std::unique_ptr<TScriptedDialogs> dialogs;
  std::unique_ptr<TFakeLogind> logind;
  std::unique_ptr<TForm1> frame;
  QTemporaryDir suite;  // a recorded disc of every rewritable kind, made once

  // The frame on the erase options page, once its speeds are listed.
  TForm7* OpenOptions() {
    frame = std::make_unique<TForm1>(EmulatedSetup());
    frame->show();
    auto* tasks = qobject_cast<TForm2*>(frame->CurrentPage());
    if (!tasks) return nullptr;
    QTest::mouseClick(tasks->Rows()[2], Qt::LeftButton);
    frame->PngSpeedButton1Click();
    auto* page = qobject_cast<TForm7*>(frame->CurrentPage());
    if (!page || !QTest::qWaitFor([&] { return page->ComboBox1->count() > 0 && !WizardBusy(); }))
      return nullptr;
    return page;
  }
  // Next from the options page: the progress page when the check passed.
  TForm5* Next() {
    frame->PngSpeedButton1Click();
    return qobject_cast<TForm5*>(frame->CurrentPage());
  }
  // Whether drive 0's tray holds the disc closed (an eject opens it).
  bool InDrive() const {
    QProcess tool;
    tool.start(ORVENNA_BIN_DIR "/orvenna-vdrive", {"--state", writer->StateDir(), "list"});
    tool.waitForFinished();
    const QString list = QString::fromUtf8(tool.readAllStandardOutput());
    return list.startsWith("0: ") && !list.startsWith("0: tray open") &&
           !list.startsWith("0: no medium");
  }
  bool Blank() const {
    const QString disc = writer->Cli({"disc"});
    return disc.contains(QRegularExpression("used: +0 blocks")) && !disc.contains("application:");
  }
  static constexpr const char* kRewritable[] = {"cd-rw", "dvd-rw-ro", "dvd-rw-seq", "dvd+rw",
                                                "dvd-ram"};
  // Something recorded on a disc of each rewritable kind, so that an erase has something to
  // clear.
  void RecordDiscs() {
    const QString file = suite.filePath("a.txt");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write("recorded\n") == 9);
    out.close();
    TEmulatedWriter recorder(1);
    for (const char* kind : kRewritable) {
      recorder.Insert(0, kind);
      recorder.Cli({"burn", file});
      recorder.SaveDrive(0, suite.filePath(kind));
    }
  }

 private slots:
  void initTestCase() { RecordDiscs(); }
  void init() {
    writer = std::make_unique<TEmulatedWriter>(1);
    dialogs = std::make_unique<TScriptedDialogs>();
    logind = std::make_unique<TFakeLogind>();
    QVERIFY(logind->Running());
  }
  void cleanup() {
    frame.reset();
    dialogs->Check();
    dialogs.reset();
    logind.reset();
    writer.reset();
  }

  // Quick is chosen and the speed is off; full turns it on, quick off again. The speeds are
  // the drive's, each once, the fastest first, and the drive is left at its fastest.
  void OptionsPage_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("speeds");
    QTest::newRow("CD-RW") << "cd-rw"
                           << "48x 40x 32x 24x 16x 10x 4x";
    QTest::newRow("DVD+RW") << "dvd+rw"
                            << "16x 12x 8x 4x 2x";
  }
  void OptionsPage() {
    QFETCH(QString, kind);
    QFETCH(QString, speeds);
    writer->Insert(0, kind.toLatin1().constData());
    TForm7* page = OpenOptions();
    QVERIFY(page);
    QStringList captions;
    for (int i = 0; i < page->ComboBox1->count(); ++i) captions << page->ComboBox1->itemText(i);
    QCOMPARE(captions.join(' '), speeds);
    QCOMPARE(EraseSpeedText, captions.first());
    QCOMPARE(frame->Burner().WriteSpeed(), frame->Burner().GetMaxWriteSpeed());
    QVERIFY(page->RadioButton1->isChecked() && QuickErase);
    QVERIFY(!page->Label6->isEnabled() && !page->ComboBox1->isEnabled());
    Grab(*frame, "erase-options-quick-" + kind);
    page->RadioButton2->click();
    QVERIFY(!QuickErase && page->Label6->isEnabled() && page->ComboBox1->isEnabled());
    Grab(*frame, "erase-options-full-" + kind);
    page->RadioButton1->click();
    QVERIFY(QuickErase && !page->ComboBox1->isEnabled());
    QCOMPARE(frame->HelpContextId, 31);
    QCOMPARE(StripState(*frame), QString("Next Start"));
  }

  // The check on Next: a disc that cannot be erased is ejected with the message; no disc is a
  // drive that is not ready; a disc just inserted (unit attention) passes.
  void CheckErase_data() {
    QTest::addColumn<QString>("kind");  // "" no disc
    QTest::addColumn<bool>("late");     // inserted while the options page is shown
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    const QString notRewritable = "Вставьте перезаписываемый диск для очистки";
    QTest::newRow("CD-R") << "cd-r" << false << notRewritable << "Диск не перезаписываемый";
    QTest::newRow("DVD+R") << "dvd+r" << false << notRewritable << "Диск не перезаписываемый";
    QTest::newRow("no disc") << "" << false << "Устройство не готово"
                             << "Очистка не возможна";
    for (const char* kind : kRewritable)
      QTest::newRow(kind) << kind << false << ""
                          << "";
    QTest::newRow("DVD+RW just inserted") << "dvd+rw" << true << ""
                                          << "";
  }
  void CheckErase() {
    QFETCH(QString, kind);
    QFETCH(bool, late);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    if (kind.isEmpty()) QCOMPARE(vdrive_eject(0), 0);
    if (!late && !kind.isEmpty()) writer->Insert(0, kind.toLatin1().constData());
    QVERIFY(OpenOptions());
    if (late) writer->Insert(0, kind.toLatin1().constData());
    if (!message.isEmpty()) dialogs->AnswerBox(TMsgAnswer::Ok);
    TForm5* process = Next();
    QCOMPARE(process != nullptr, message.isEmpty());
    if (process) {
      QTRY_VERIFY_WITH_TIMEOUT(process->Finished(), 60000);
      return;
    }
    const TDialogCall& box = dialogs->Calls.back();
    QCOMPARE(box.Text, message);
    QCOMPARE(box.Caption, caption);
    QVERIFY(box.Icon == TMsgIcon::Warning);
    QCOMPARE(frame->CurrentPage()->PageTitle(), QString("Erase Options"));
    // A disc that cannot be erased is ejected.
    if (!kind.isEmpty()) QVERIFY(!InDrive());
  }

  // Each rewritable medium, quickly and fully: the page ends with its success texts and the
  // disc is blank for the command-line tool.
  void Erase_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("quick");
    for (const char* kind : kRewritable)
      for (bool quick : {true, false})
        QTest::addRow("%s %s", kind, quick ? "quick" : "full") << QString(kind) << quick;
  }
  void Erase() {
    QFETCH(QString, kind);
    QFETCH(bool, quick);
    writer->LoadDrive(0, suite.filePath(kind));
    QVERIFY(!Blank());
    TForm7* options = OpenOptions();
    QVERIFY(options);
    if (!quick) {
      options->RadioButton2->click();
      // The slowest speed: the erase is asked at the item's speed.
      const int last = options->ComboBox1->count() - 1;
      options->ComboBox1->setCurrentIndex(last);
      emit options->ComboBox1->activated(last);
      QCOMPARE(uint32_t(frame->Burner().WriteSpeed()), options->ComboBox1->itemData(last).toUInt());
    }
    const QString speed = EraseSpeedText;
    TForm5* page = Next();
    QVERIFY(page);
    QCOMPARE(frame->HelpContextId, 32);
    QTRY_VERIFY(page->ErasePanel->isVisible());
    QCOMPARE(page->Label4->text(),
             quick ? QString("Быстрая очистка диска") : "Полная очистка диска на " + speed);
    QCOMPARE(StripState(*frame), QString("Start- Stop-"));
    if (kind == "dvd+rw" && !quick) {
      // A full DVD+RW erase lasts seconds even at time scale 0: the page while it runs.
      QTRY_VERIFY_WITH_TIMEOUT(page->ProgressBar1->value() > 0 || page->Finished(), 60000);
      if (!page->Finished()) Grab(*frame, "process-erasing");
    }
    QTRY_VERIFY_WITH_TIMEOUT(page->Finished(), 120000);
    QCOMPARE(page->Label4->text(), QString("Очистка успешно завершена"));
    QCOMPARE(page->Label5->text(), QString("100%"));
    QCOMPARE(page->ProgressBar1->value(), page->ProgressBar1->maximum());
    QCOMPARE(StripState(*frame), QString("Start Done"));
    QCOMPARE(frame->windowTitle(), QString("Orvenna"));
    QVERIFY(page->BurnPanel->isHidden());
    if (kind == "cd-rw" && quick) Grab(*frame, "process-erase-done");
    QVERIFY(Blank());
  }

  // A failed erase: the error text, nothing ejected, no power-off, although both were asked.
  void EraseError_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("DVD+RW, zero write refused") << "dvd+rw";
    QTest::newRow("DVD-RAM, zero write refused") << "dvd-ram";
  }
  void EraseError() {
    QFETCH(QString, kind);
    writer->Insert(0, kind.toLatin1().constData());
    QVERIFY(OpenOptions());
    QCOMPARE(vdrive_fault_medium_error(0, 0), 0);
    TForm5* page = Next();
    QVERIFY(page);
    page->CheckBox1->setChecked(true);
    page->CheckBox2->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(page->Finished(), 120000);
    QCOMPARE(page->Label4->text(), QString("Очистка завершена с ошибкой"));
    QVERIFY(::EraseError);
    QCOMPARE(StripState(*frame), QString("Start Done"));
    QVERIFY(!page->CheckBox1->isEnabled() && !page->CheckBox2->isEnabled());
    if (kind == "dvd+rw") Grab(*frame, "process-erase-error");
    vdrive_fault_clear(0);
    QVERIFY(InDrive());
    QTest::qWait(200);
    QVERIFY(logind->Requests.isEmpty());
  }

  // After a successful erase the disc is ejected and the computer asked once to switch off
  // (not interactively), however often the page is told that the task ended.
  void EjectAndPowerOffAfterSuccess() {
    writer->Insert(0, "cd-rw");
    QVERIFY(OpenOptions());
    TForm5* page = Next();
    QVERIFY(page);
    page->CheckBox1->setChecked(true);
    page->CheckBox2->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(page->Finished(), 60000);
    QCOMPARE(page->Label4->text(), QString("Очистка успешно завершена"));
    page->EraseDone();
    page->Finish(true);
    QTRY_COMPARE(logind->Requests, QList<bool>{false});
    QTest::qWait(200);
    QCOMPARE(logind->Requests.size(), 1);
    QVERIFY(!InDrive());
    QVERIFY(!page->CheckBox1->isEnabled() && !page->CheckBox2->isEnabled());
  }
};

QTEST_MAIN(EraseTest)
#include "erase_test.moc"
