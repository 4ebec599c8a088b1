// The verify phase of the progress page: the box on the burn options page, the recording read
// back once the session is closed, one message when the disc differs or cannot be read, and
// Stop while it reads.
#include <QCheckBox>
#include <QLabel>
#include <filesystem>

#include "layout_check.h"
#include "record_suite.h"
#include "vdrive_control.h"

namespace fs = std::filesystem;
using namespace apptest;

class VerifyTest : public TRecordSuite {
  Q_OBJECT

  fs::path File;  // one.bin, the project: its data starts at sector 150 of a new disc
  QString Iso;    // an image made by a peer tool

  // The burn options page of task 0 (File dropped) or task 4 (Iso chosen).
  TForm4* OpenOptions(int Task) {
    return Task == 4 ? OpenImageOptions(Iso) : OpenDiscOptions(Task, {File.string()});
  }

 private slots:
  void initTestCase() {
    const fs::path tree = fs::path(Scratch.path().toStdString()) / "tree";
    File = tree / "one.bin";
    WriteFile(File, Pattern(200000, 7));
    Iso = Scratch.filePath("peer.iso");
    QProcess p;
    p.start("xorriso",
            {"-as", "mkisofs", "-quiet", "-J", "-o", Iso, QString::fromStdString(tree.string())});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
  }

  void init() { BeginCase(); }
  void cleanup() { EndCase(); }

  // Checked by default on the tasks that record a disc; a clean disc ends with the page's
  // message and no box.
  void CleanDiscIsVerified_data() {
    QTest::addColumn<int>("task");
    QTest::newRow("new disc") << 0;
    QTest::newRow("image") << 4;
  }
  void CleanDiscIsVerified() {
    QFETCH(int, task);
    Writer->Insert(0, "dvd+r");
    TForm4* options = OpenOptions(task);
    QVERIFY(options);
    QCOMPARE(options->VerifyBox->text(), QString("Проверить записанные данные"));
    QVERIFY(options->VerifyBox->isChecked() && options->VerifyBox->isEnabled());
    if (task == 0) Grab(*Frame, "verify-burn-options");
    TForm5* process = RunToTheEnd();
    QVERIFY(process);
    QCOMPARE(Boxes(), QStringList{});
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QVERIFY(process->BufferHealth->isVisible());
    QVERIFY2(QRegularExpression("^Буфер привода(: мин\\. \\d+%, опустошений: \\d+; ср\\.| не "
                                "измерялся; в среднем) [\\d ]+ Кб/с$")
                 .match(process->BufferHealth->text())
                 .hasMatch(),
             qPrintable(process->BufferHealth->text()));
    QVERIFY(process->VerifyPanel->isVisible());
    QCOMPARE(process->VerifyLabel->text(),
             QString("Проверка завершена: данные совпадают с исходными"));
    QCOMPARE(process->VerifyPercent->text(), QString("100%"));
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    if (task == 0) Grab(*Frame, "verify-done");
  }

  // A sector the medium changed, or cannot read, after the recording said it was good: one
  // box naming the file and the sector.
  void BadDiscEndsWithOneMessage_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<bool>("corrupt");  // else a read error
    QTest::addColumn<uint>("lba");
    QTest::addColumn<QString>("box");
    QTest::newRow("changed sector in a file")
        << 0 << true << 160u
        << "Ошибка проверки: Данные файла «one.bin» на диске отличаются от исходных (сектор 160).";
    QTest::newRow("unreadable sector in a file")
        << 0 << false << 150u
        << "Ошибка проверки: Не удалось прочитать сектор 150 файла «one.bin».";
    QTest::newRow("changed sector of an image")
        << 4 << true << 16u
        << "Ошибка проверки: Данные файла «%1» на диске отличаются от исходных (сектор 16).";
  }
  void BadDiscEndsWithOneMessage() {
    QFETCH(int, task);
    QFETCH(bool, corrupt);
    QFETCH(uint, lba);
    QFETCH(QString, box);
    Writer->Insert(0, "dvd+r");
    QCOMPARE((corrupt ? vdrive_fault_corrupt_sector : vdrive_fault_read_error)(0, lba), 0);
    QVERIFY(OpenOptions(task));
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    TForm5* process = RunToTheEnd();
    QVERIFY(process);
    QCOMPARE(Boxes(), QStringList{box.contains("%1") ? box.arg(Iso) : box});
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QCOMPARE(process->VerifyLabel->text(), QString("Проверка завершена с ошибкой"));
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    if (task == 0 && corrupt) Grab(*Frame, "verify-differs");
  }

  // Unchecked, the task ends with the recording.
  // Each set of panels the page can end with fits it: the erase panel down to its result line
  // and the verify panel to two rows when all three are there, the recording panel whole.
  void PanelsFit_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<bool>("verify");
    QTest::newRow("erase, record, verify") << "cd-rw" << true << true;
    QTest::newRow("record, verify") << "cd-r" << false << true;
    QTest::newRow("record only") << "cd-r" << false << false;
  }
  void PanelsFit() {
    QFETCH(QString, kind);
    QFETCH(bool, erase);
    QFETCH(bool, verify);
    Writer->Insert(0, kind.toLatin1().constData());
    if (erase) Writer->Cli({"burn", QString::fromStdString(File.string())});
    TForm4* options = OpenOptions(0);
    QVERIFY(options);
    if (erase) QTest::mouseClick(options->CheckBox1, Qt::LeftButton);
    if (!verify) QTest::mouseClick(options->VerifyBox, Qt::LeftButton);
    TForm5* process = RunToTheEnd();
    QVERIFY(process);
    QCOMPARE(Boxes(), QStringList{});
    QCOMPARE(process->ErasePanel->isVisible(), erase);
    QCOMPARE(process->VerifyPanel->isVisible(), verify);
    QVERIFY(process->BufferHealth->isVisible());
    QTest::qWait(0);  // the layout of the last texts
    Grab(*Frame,
         "process-fit-" + QString(QTest::currentDataTag()).replace(", ", "-").replace(' ', '-'));
    QVERIFY2(LayoutFaults(*process->BurnPanel->parentWidget()).isEmpty(),
             qPrintable(LayoutFaults(*process->BurnPanel->parentWidget())));
    // The widest buffer line a recording can end with fits as well.
    process->BufferHealth->setText("Буфер привода: мин. 100%, опустошений: 999; ср. 22 160 Кб/с");
    QTest::qWait(0);
    const QString faults = LayoutFaults(*process->BurnPanel->parentWidget());
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
  }

  void UncheckedBoxRecordsOnly() {
    Writer->Insert(0, "dvd+r");
    QCOMPARE(vdrive_fault_read_error(0, 150), 0);  // a verification would meet it
    TForm4* options = OpenOptions(0);
    QVERIFY(options);
    QTest::mouseClick(options->VerifyBox, Qt::LeftButton);
    QVERIFY(!options->VerifyBox->isChecked());
    TForm5* process = RunToTheEnd();
    QVERIFY(process);
    QCOMPARE(Boxes(), QStringList{});
    QVERIFY(!process->VerifyPanel->isVisible());
  }

  // Stop while the verification waits for the drive: it ends at once with the abort.
  void StopEndsTheVerification() {
    Writer->Insert(0, "dvd+r");
    QVERIFY(OpenOptions(0));
    // The drive reports becoming ready from the end of the recording on, so the verification
    // waits for it (a minute at most) and Stop comes while it does.
    TZenloCDBurner& burner = Frame->Burner();
    const TWriteDoneEvent recorded = burner.OnWriteDone;
    burner.OnWriteDone = [&](TObject* Sender, const std::string& Error) {
      vdrive_fault_not_ready(0, 60);
      recorded(Sender, Error);
    };
    Dialogs->AnswerBox(TMsgAnswer::Yes);  // the question of Stop
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    TForm5* process = RunToTheEnd([&](TForm5& page) {
      QVERIFY(QTest::qWaitFor(
          [&] { return page.VerifyPanel->isVisible() && StripState(*Frame).contains("Stop"); },
          120000));
      Grab(*Frame, "verify-running");
      Frame->PngSpeedButton4Click();
    });
    QVERIFY(process);
    QCOMPARE(Boxes(), (QStringList{"Подтверждение отмены: Вы действительно хотите прервать "
                                   "текущую операцию?",
                                   "Ошибка проверки: Проверка завершена с ошибкой: OPERATION "
                                   "ABORTED BY USER"}));
    QCOMPARE(process->VerifyLabel->text(), QString("Проверка завершена с ошибкой"));
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    vdrive_fault_clear(0);
  }
};

QTEST_MAIN(VerifyTest)
#include "verify_test.moc"
