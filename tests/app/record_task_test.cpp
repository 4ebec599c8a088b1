// Tasks 0, 1 and 4 through the wizard on the emulated writer: the disc checks of the burn
// options page, the recording on the progress page, and the disc read back afterwards.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

#include "record_suite.h"
#include "vdrive_control.h"

namespace fs = std::filesystem;
using namespace apptest;

class RecordTaskTest : public TRecordSuite {
  Q_OBJECT

  QString Iso;  // a small ISO image made by a peer tool

 private slots:
  void initTestCase() {
    const fs::path tree = fs::path(Scratch.path().toStdString()) / "tree";
    WriteFile(tree / "readme.txt", "hello\n");
    WriteFile(tree / "data" / "block.bin", Pattern(3 << 20, 1));
    WriteFile(tree / "only-readme" / "readme.txt", "hello\n");
    Iso = Scratch.filePath("peer.iso");
    QVERIFY(Run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-V", "PEER", "-o", Iso,
                            QString::fromStdString(tree.string())}));
  }

  void init() { BeginCase(); }
  void cleanup() { EndCase(); }

  // An image recorded to a blank disc of each kind: the page's state, success, and the disc
  // then holds the image from its first sector.
  void ImageToDisc_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("speed");
    QTest::newRow("CD-R") << "cd-r"
                          << "48x (8 467 Кб/с)";
    QTest::newRow("DVD+RW") << "dvd+rw"
                            << "16x (22 160 Кб/с)";
    QTest::newRow("DVD+R") << "dvd+r"
                           << "16x (22 160 Кб/с)";
  }
  void ImageToDisc() {
    QFETCH(QString, kind);
    QFETCH(QString, speed);
    Writer->Insert(0, kind.toLatin1().constData());
    TForm4* options = OpenImageOptions(Iso);
    QVERIFY(options);
    QCOMPARE(options->ComboBox1->itemText(0), speed);
    QCOMPARE(WriteSpeedText, speed);
    QVERIFY(!options->CheckBox1->isEnabled());
    QVERIFY(!options->CheckBox1->isChecked());
    QVERIFY(!options->CheckBox2->isChecked() && options->CheckBox2->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{options->CheckBox5, options->Edit2,
                                                      options->Edit7, options->Label6})
      QVERIFY(!w->isEnabled());
    QVERIFY(options->Edit7->text().isEmpty());
    if (kind == "cd-r") Grab(*Frame, "image-task4-burn-options");
    TForm5* process = RunToTheEnd();
    QVERIFY(process);
    QCOMPARE(Boxes(), QStringList{});
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QCOMPARE(process->Label8->text(), QString("100%"));
    const int64_t sectors = (QFileInfo(Iso).size() + 2047) / 2048;
    QCOMPARE(int64_t(process->ProgressBar2->maximum()), sectors);
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    if (kind == "cd-r") Grab(*Frame, "image-task4-done");
    Frame.reset();
    DiscHolds(Iso);
  }

  // A new disc of each kind from the wizard: a rewritable one that holds data is erased first
  // when asked; the disc then holds the project's files.
  void NewDisc_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("used");  // recorded before, erased first
    for (const char* kind : {"cd-r", "dvd-r", "dvd+r", "dvd+rw", "dvd-ram", "dvd-rw-seq"})
      QTest::newRow(kind) << kind << false;
    QTest::newRow("used cd-rw, erased first") << "cd-rw" << true;
    QTest::newRow("used dvd-rw, erased first") << "dvd-rw-ro" << true;
  }
  void NewDisc() {
    QFETCH(QString, kind);
    QFETCH(bool, used);
    Writer->Insert(0, kind.toLatin1().constData());
    if (used) Writer->Cli({"burn", Scratch.filePath("tree/readme.txt")});
    const fs::path tree = fs::path(Scratch.path().toStdString()) / "tree";
    TForm4* options = OpenDiscOptions(0, {tree.string()});
    QVERIFY(options);
    QCOMPARE(options->CheckBox1->isEnabled(), kind.contains("rw") || kind.contains("ram"));
    if (used) QTest::mouseClick(options->CheckBox1, Qt::LeftButton);
    QCOMPARE(EraseFirst, used);
    if (kind == "cd-r") Grab(*Frame, "record-task0-burn-options");
    TForm5* process = RunToTheEnd();
    QVERIFY(process);
    QCOMPARE(Boxes(), QStringList{});
    QCOMPARE(process->ErasePanel->isVisible(), used);
    if (used) QCOMPARE(process->Label4->text(), QString("Очистка успешно завершена"));
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QCOMPARE(process->Label8->text(), QString("100%"));
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    if (kind == "cd-r" || used) Grab(*Frame, "record-task0-done-" + kind);
    Frame.reset();
    DiscHoldsFiles(tree, "tree");
  }

  // Continuing a disc: its last session shown read-only in the tree under its label, the new
  // files beside it; the new session then holds both.
  void ContinueDisc_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("CD-R") << "cd-r";
    QTest::newRow("DVD+R") << "dvd+r";
  }
  void ContinueDisc() {
    QFETCH(QString, kind);
    Writer->Insert(0, kind.toLatin1().constData());
    Writer->Cli({"burn", Scratch.filePath("tree/readme.txt")});
    const fs::path added = fs::path(Scratch.path().toStdString()) / "tree" / "data";
    TForm4* options = OpenDiscOptions(1, {added.string()});
    QVERIFY(options);
    QVERIFY(!options->CheckBox1->isEnabled() && !options->CheckBox5->isEnabled());
    TForm5* process = RunToTheEnd();
    QVERIFY(process);
    QCOMPARE(Boxes(), QStringList{});
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    Frame.reset();
    DiscHoldsFiles(added, "data");
    DiscHoldsFiles(added.parent_path() / "only-readme", "");
  }

  // The tree of task 1 before anything is added: the disc's items as disc kinds.
  void ContinueShowsTheLastSession() {
    Writer->Insert(0, "cd-r");
    Writer->Cli({"burn", Scratch.filePath("tree/readme.txt")});
    Frame = std::make_unique<TForm1>(EmulatedSetup());
    Frame->show();
    QTest::mouseClick(Current<TForm2>()->Rows()[1], Qt::LeftButton);
    Frame->PngSpeedButton1Click();
    auto* add = Current<TForm3>();
    QVERIFY(add);
    QTRY_COMPARE(add->Root()->childCount(), 1);
    QVERIFY(!WizardBusy());
    QVERIFY(add->Root()->text(0) != "New");
    QCOMPARE(add->Root()->ChildNode(0)->text(0), QString("readme.txt"));
    QCOMPARE(add->Root()->ChildNode(0)->Kind(), int(kDiscFile));
    QCOMPARE(add->Root()->Data.Size, int64_t(0));
    Grab(*Frame, "record-task1-add-files");
  }

  // The disc checks of task 4: each refusal with its text, the disc ejected where it cannot be
  // used; an image larger than the disc is refused before anything is written.
  void ImageRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("ejected");
    QTest::newRow("no disc") << ""
                             << "peer"
                             << "Запись не возможна: Устройство не готово" << false;
    QTest::newRow("pressed") << "pressed"
                             << "peer"
                             << "Запись невозможна: Запись на носитель CD-ROM не возможна" << true;
    QTest::newRow("used CD-R") << "used cd-r"
                               << "peer"
                               << "Запись невозможна: Запись на носитель CD-R не возможна" << true;
    QTest::newRow("larger than the disc")
        << "cd-r"
        << "huge"
        << "Запись невозможна: Размер проекта превышает объем свободного места на диске" << false;
    QTest::newRow("image gone") << "cd-r"
                                << "missing"
                                << "Запись невозможна: CAN'T OPEN FILE" << false;
  }
  void ImageRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, image);
    QFETCH(QString, box);
    QFETCH(bool, ejected);
    if (kind.isEmpty()) QCOMPARE(vdrive_eject(0), 0);
    if (kind == "pressed") Writer->InsertPressed(0, Iso);
    if (kind.endsWith("cd-r")) Writer->Insert(0, "cd-r");
    if (kind == "used cd-r") Writer->Cli({"burn", Scratch.filePath("tree/readme.txt")});
    QString file = Iso;
    if (image == "huge") {
      // Sparse: larger than a CD, nothing on the disk.
      file = Scratch.filePath("huge.iso");
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(900) << 20));
    }
    if (image == "missing") file = Scratch.filePath("copy.iso");
    if (image == "missing") QVERIFY(QFile::copy(Iso, file));
    TForm4* options = OpenImageOptions(file);
    QVERIFY(options);
    if (image == "missing") QVERIFY(QFile::remove(file));
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    Frame->PngSpeedButton1Click();
    QCOMPARE(Frame->CurrentPage()->PageTitle(), QString("Burn Options"));
    QCOMPARE(Boxes().size(), 1);
    QVERIFY2(Boxes()[0].startsWith(box), qPrintable(Boxes()[0]));
    const QString list = Tool({"list"});
    if (!kind.isEmpty()) QCOMPARE(list.startsWith("0: tray open"), ejected);
  }
};

QTEST_MAIN(RecordTaskTest)
#include "record_task_test.moc"
