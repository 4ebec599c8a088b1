// The drive half of the add-files page (the free space of the disc, its colours, a disc changed
// under the page), the read-only disc items of task 1, the texts task 1 carries on, and the
// drive claim that recording and erasing hold against other programs.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "erase_options.h"
#include "record_suite.h"
#include "vdrive_control.h"

namespace fs = std::filesystem;
using namespace apptest;

namespace {

constexpr char kInUse[] = "Устройство используется другой программой";
constexpr QRgb kGreen = 0xff008000, kRed = 0xffff0000, kBlack = 0xff000000;

QRgb ColorOf(const QLabel* Label) {
  return Label->palette().color(QPalette::Active, QPalette::WindowText).rgba();
}

// The whole text is seen: a line edit keeps a few pixels of frame and margin on either side.
bool Fits(const QWidget* Field, const QString& Text) {
  const int frame = qobject_cast<const QLineEdit*>(Field) ? 8 : 0;
  return Field->fontMetrics().horizontalAdvance(Text) + frame <= Field->width();
}

// A file of Bytes that takes no room: the page only asks for its size.
void SparseFile(const fs::path& Path, uintmax_t Bytes) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path).close();
  fs::resize_file(Path, Bytes);
}

// The other program: claims drive 0 of the state folder in the environment, says "held" (or
// "in use" when it may not), and keeps the claim until its input ends.
int HoldClaim() {
  TZenloCDBurner burner;
  if (!burner.InitASPI(true, ORVENNA_BIN_DIR "/libwnaspi32.so") || burner.Devices.empty()) return 2;
  burner.SetDeviceID(burner.Devices[0]);
  const bool held = burner.ReserveUnit();
  std::cout << (held ? "held" : burner.ReservationConflict ? "in use" : "no claim") << std::endl;
  if (!held) return 1;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}

// The other program, started on the writer's state folder; its first line read.
class TClaimHolder {
 public:
  explicit TClaimHolder(const TEmulatedWriter& Writer) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVENNA_VDRIVE_STATE", Writer.StateDir());
    Process.setProcessEnvironment(env);
    Process.start(QCoreApplication::applicationFilePath(), {"--hold-claim"});
    Process.waitForStarted();
    while (!Process.canReadLine() && Process.waitForReadyRead(60000)) {
    }
    Said = QString::fromUtf8(Process.readLine()).trimmed();
  }
  ~TClaimHolder() {
    Process.closeWriteChannel();
    if (!Process.waitForFinished(60000)) Process.kill();
  }
  QString Said;

 private:
  QProcess Process;
};

}  // namespace

class RecordFieldsTest : public TRecordSuite {
  Q_OBJECT

  QTemporaryDir Discs;  // recorded discs, kept for the whole suite

  fs::path Path(const QString& Name) const {
    return fs::path(Scratch.filePath(Name).toStdString());
  }

  bool Drop(TForm3* Add, const fs::path& Source) {
    const int64_t before = Add->Root()->Data.Size;
    Add->DropPaths({Source.string()});
    return QTest::qWaitFor([&] { return !WizardBusy() && Add->Root()->Data.Size != before; },
                           kPageWaitMs);
  }

  // The free space orvenna-cli sees, as the page shows it (on these media the rule of every task
  // is capacity less used space).
  QString CliFreeText() const {
    const QString out = Writer->Cli({"disc", "--drive", "0"}, -1);
    const QRegularExpression free("\nfree: *(\\d+) blocks");
    const QRegularExpressionMatch m = free.match(out);
    if (!m.hasMatch()) return "no free space in: " + out;
    const int64_t megabytes = m.captured(1).toLongLong() * 2048 / 1048576;
    return QString("%1 Мб (%2 байт)").arg(megabytes).arg(GroupThousands(megabytes * 1048576));
  }

  // Writer's drive 0 holds what was saved as Name.
  void UseDisc(const QString& Name) { Writer->LoadDrive(0, Discs.filePath(Name)); }

 private slots:
  void initTestCase() {
    WriteFile(Path("small/readme.txt"), "hello\n");
    WriteFile(Path("old/docs/a.txt"), Pattern(5000, 1));
    WriteFile(Path("other/b.txt"), Pattern(7000, 2));
    WriteFile(Path("added/c.txt"), Pattern(9000, 3));
    // 2 x 3 GB: a DVD-sized project whose files the page only looks at.
    SparseFile(Path("big/part1.bin"), 3000000000u);
    SparseFile(Path("big/part2.bin"), 3000000000u);
    // Discs recorded once: a CD-R and a DVD+R with a session each, a closed CD-R.
    TEmulatedWriter writer(1);
    const auto record = [&](const char* kind, const QString& source, const QString& name,
                            QStringList extra) {
      writer.Insert(0, kind);
      writer.Cli(QStringList{"burn", "--drive", "0"} + extra + QStringList{source});
      writer.SaveDrive(0, Discs.filePath(name));
    };
    record("cd-r", Scratch.filePath("old"), "cd-r-old", {});
    record("dvd+r", Scratch.filePath("other"), "dvd+r-other", {});
    record("cd-r", Scratch.filePath("other"), "cd-r-closed", {"--finalize"});
  }

  void init() { BeginCase(); }
  void cleanup() { EndCase(); }

  // The timer's free-space value and colours for each state of the drive, in tasks 0 and 1.
  void FreeSpace_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("disc");     // a blank kind, a saved disc, or "" for none
    QTest::addColumn<QString>("project");  // folder dropped
    QTest::addColumn<QString>("free");     // "cli": as orvenna-cli's rule for the task
    QTest::addColumn<QRgb>("freeColor");
    QTest::addColumn<QRgb>("projectColor");
    QTest::addColumn<QString>("png");
    QTest::newRow("0 no disc") << 0 << ""
                               << "small"
                               << "нет носителя" << kBlack << kGreen << "fields-task0-no-disc";
    QTest::newRow("0 blank CD-R") << 0 << "cd-r"
                                  << "small"
                                  << "cli" << kBlack << kGreen << "fields-task0-blank-cd-r";
    QTest::newRow("0 blank CD-R, 6 GB project")
        << 0 << "cd-r"
        << "big"
        << "cli" << kBlack << kRed << "fields-task0-too-large";
    QTest::newRow("0 blank DVD+R, 6 GB project")
        << 0 << "dvd+r"
        << "big"
        << "cli" << kBlack << kRed << "fields-task0-dvd+r-too-large";
    QTest::newRow("0 closed CD-R") << 0 << "=cd-r-closed"
                                   << "small"
                                   << "диск закрыт" << kRed << kGreen << "fields-task0-closed";
    QTest::newRow("1 no disc") << 1 << ""
                               << "small"
                               << "нет носителя" << kBlack << kGreen << "fields-task1-no-disc";
    QTest::newRow("1 CD-R with a session") << 1 << "=cd-r-old"
                                           << "small"
                                           << "cli" << kBlack << kGreen << "fields-task1-cd-r";
    QTest::newRow("1 DVD+R with a session")
        << 1 << "=dvd+r-other"
        << "big"
        << "cli" << kBlack << kRed << "fields-task1-dvd+r-too-large";
    QTest::newRow("1 closed CD-R") << 1 << "=cd-r-closed"
                                   << "small"
                                   << "диск закрыт" << kRed << kGreen << "fields-task1-closed";
  }
  void FreeSpace() {
    QFETCH(int, task);
    QFETCH(QString, disc);
    QFETCH(QString, project);
    QFETCH(QString, free);
    QFETCH(QRgb, freeColor);
    QFETCH(QRgb, projectColor);
    QFETCH(QString, png);
    if (disc.isEmpty())
      QCOMPARE(vdrive_eject(0), 0);
    else if (disc.startsWith('='))
      UseDisc(disc.mid(1));
    else
      Writer->Insert(0, disc.toLatin1().constData());
    if (free == "cli") free = CliFreeText();
    TForm3* add = OpenAddFiles(task);
    QVERIFY(add);
    QVERIFY(Drop(add, Path(project)));
    // The next ticks show the drive's state.
    QTRY_COMPARE(add->FreeSpaceValue->text(), free);
    QTRY_COMPARE(ColorOf(add->FreeSpaceValue), freeColor);
    QTRY_COMPARE(ColorOf(add->ProjectSizeValue), projectColor);
    QVERIFY(add->FreeSpaceValue->isEnabled());
    // Sizes of a DVD fit the side panel.
    QVERIFY(Fits(add->InfoEdit2, add->InfoEdit2->text()));
    for (QLabel* value : {add->ProjectSizeValue, add->FreeSpaceValue})
      QVERIFY2(Fits(value, value->text()), qPrintable(value->text()));
    add->TreeView1->expandAll();
    Grab(*Frame, png);
  }

  // The page follows a disc changed under it: the free space at once, and in task 1 the tree,
  // which then shows the new disc's last session beside what the user added.
  void DiscChanged() {
    UseDisc("cd-r-old");
    TForm3* add = OpenAddFiles(1);
    QVERIFY(add);
    TNodeItem* root = add->Root();
    QCOMPARE(root->childCount(), 1);
    TNodeItem* old = root->ChildNode(0);
    QCOMPARE(old->Kind(), int(kDiscFolder));
    // A file of the user's inside a folder of the disc, and one at the top.
    add->TreeView1->setCurrentItem(old->ChildNode(0));  // old/docs
    QVERIFY(Drop(add, Path("added/c.txt")));
    add->TreeView1->setCurrentItem(root);
    QVERIFY(Drop(add, Path("small/readme.txt")));
    const int64_t size = root->Data.Size;
    QCOMPARE(size, int64_t(9000 + 6));
    QTRY_COMPARE(add->FreeSpaceValue->text(), CliFreeText());

    // Another disc, recorded by another program (this process's copy of the emulated drive
    // would keep reading the image file a copied state replaces).
    Writer->Insert(0, "dvd+r");
    Writer->Cli({"burn", "--drive", "0", Scratch.filePath("other")});
    const QString dvdFree = CliFreeText();
    QTRY_COMPARE(add->FreeSpaceValue->text(), dvdFree);
    QTRY_VERIFY(add->FindChild(root, "other") >= 0);
    QVERIFY(!WizardBusy());
    // The new disc's session, the user's items kept: the old disc's folder that holds one of
    // them is now a folder of the page, its other items gone.
    QStringList top;
    for (int i = 0; i < root->childCount(); ++i)
      top << root->ChildNode(i)->text(0) + ":" + QString::number(root->ChildNode(i)->Kind());
    QCOMPARE(top, (QStringList{"old:1", "other:4", "readme.txt:3"}));
    TNodeItem* kept = root->ChildNode(0);
    QCOMPARE(kept->Data.Size, int64_t(9000));
    QCOMPARE(kept->childCount(), 1);
    QCOMPARE(kept->ChildNode(0)->text(0), QString("docs"));
    QCOMPARE(kept->ChildNode(0)->Kind(), int(kFolder));
    QCOMPARE(kept->ChildNode(0)->childCount(), 1);  // a.txt went with its disc
    QCOMPARE(kept->ChildNode(0)->ChildNode(0)->text(0), QString("c.txt"));
    QCOMPARE(root->Data.Size, size);
    add->TreeView1->expandAll();
    Grab(*Frame, "fields-task1-disc-changed");

    // Taken out: the value says so and the tree stays. A blank disc then: the DVD's items go.
    const auto tool = [&](const QStringList& args) {
      QProcess vdrive;
      vdrive.start(ORVENNA_BIN_DIR "/orvenna-vdrive",
                   QStringList{"--state", Writer->StateDir()} + args);
      return vdrive.waitForFinished(60000) && vdrive.exitCode() == 0;
    };
    QVERIFY(tool({"eject", "0"}));
    QTRY_COMPARE(add->FreeSpaceValue->text(), QString("нет носителя"));
    QCOMPARE(root->childCount(), 3);
    QVERIFY(tool({"insert", "0", "dvd+r"}));
    QTRY_COMPARE(root->childCount(), 2);
    QCOMPARE(root->ChildNode(0)->text(0), QString("old"));
    QCOMPARE(root->ChildNode(1)->text(0), QString("readme.txt"));
    QTRY_COMPARE(add->FreeSpaceValue->text(), CliFreeText());
    QCOMPARE(root->Data.Size, size);

    // Next takes what the tree shows.
    QVERIFY2(NextToOptions(), qPrintable(Boxes().join(" | ")));
  }

  // Disc items take no new name, cannot be deleted or dragged; local items can be dropped
  // into a disc folder, and count in the project there.
  void DiscItemsAreReadOnly() {
    UseDisc("cd-r-old");
    TForm3* add = OpenAddFiles(1);
    QVERIFY(add);
    TNodeItem* folder = add->Root()->ChildNode(0);  // old
    TNodeItem* sub = folder->ChildNode(0);          // old/docs
    TNodeItem* file = sub->ChildNode(0);            // old/docs/a.txt
    QCOMPARE(file->Kind(), int(kDiscFile));
    QVERIFY(!file->icon(0).isNull());
    QVERIFY(file->icon(0).cacheKey() != QIcon(":/icons/file.svg").cacheKey());
    for (TNodeItem* node : {folder, sub, file}) {
      const QString name = node->text(0);
      add->TreeView1->setFocus();
      add->TreeView1->clearSelection();
      add->TreeView1->setCurrentItem(node);
      node->setSelected(true);
      add->UpdateMenuState();
      QVERIFY(!add->N1->isEnabled());
      QVERIFY(!add->N2->isEnabled());
      add->N1Click();
      QVERIFY(!add->TreeView1->isPersistentEditorOpen(node));
      QVERIFY(!(node->flags() & Qt::ItemIsEditable));
      add->N2Click();
      QCOMPARE(node->text(0), name);
      QVERIFY(add->FindChild(node->ParentNode(), name) >= 0);
      // Dragged anywhere: refused.
      for (TNodeItem* over : {add->Root(), folder, sub}) QVERIFY(!add->CanMove(node, over));
    }
    // A local file dropped into the disc's folder lives there, the folder still the disc's.
    add->TreeView1->setCurrentItem(sub);
    QVERIFY(Drop(add, Path("added/c.txt")));
    QCOMPARE(sub->childCount(), 2);
    QCOMPARE(add->Root()->Data.Size, int64_t(9000));
    TNodeItem* added = sub->ChildNode(add->FindChild(sub, "c.txt"));
    QCOMPARE(added->Kind(), int(kFile));
    QVERIFY(add->CanMove(added, add->Root()));
    add->TreeView1->expandAll();
    add->TreeView1->setCurrentItem(file);
    QVERIFY(!add->InfoEdit3->text().isEmpty());  // the date recorded on the disc
    QTRY_COMPARE(add->ProjectSizeValue->text(), QString("0 Мб (9 000 байт)"));
    QTRY_COMPARE(add->FreeSpaceValue->text(), CliFreeText());
    Grab(*Frame, "fields-task1-disc-items");
  }

  // Task 1 shows the texts of the session it continues, as the user wrote them (from the Joliet
  // copy: the primary descriptor holds a-characters only), and the new session carries them on.
  void ContinuedTexts() {
    Writer->Insert(0, "dvd+r");
    TForm3* add = OpenAddFiles(0);
    QVERIFY(add);
    QVERIFY(Drop(add, Path("small")));
    TForm4* options = NextToOptions();
    QVERIFY(options);
    options->Edit3->setText("Составитель Иван");
    options->Edit4->setText("Издатель & Co");
    options->Edit5->setText("copy.txt");
    Frame->PngSpeedButton1Click();
    auto* process = Current<TForm5>();
    QVERIFY(process);
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    // The primary descriptor holds a-characters only (xorriso reads it); the texts as written
    // are in the Joliet copy, which is what the CLI and the information page show.
    TVolumeDescriptors volume;
    QVERIFY(Frame->Burner().ReadLastVolume(volume));
    QCOMPARE(DescriptorText(volume.Primary.data() + 446, 128), std::string("___________ ____"));
    QCOMPARE(DescriptorText(volume.Primary.data() + 318, 128), std::string("________ & CO"));
    const QString disc = Writer->Cli({"disc", "--drive", "0"});
    QVERIFY2(disc.contains("preparer:     Составитель Иван\n"), qPrintable(disc));
    QVERIFY2(disc.contains("publisher:    Издатель & Co\n"), qPrintable(disc));
    Frame.reset();

    add = OpenAddFiles(1);
    QVERIFY(add);
    QVERIFY(Drop(add, Path("added")));
    options = NextToOptions();
    QVERIFY(options);
    QCOMPARE(options->Edit3->text(), QString("Составитель Иван"));
    QCOMPARE(options->Edit4->text(), QString("Издатель & Co"));
    QCOMPARE(options->Edit5->text(), QString("copy.txt"));
    QCOMPARE(options->Edit6->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    QCOMPARE(options->Edit7->text(), QString("Orvenna"));
    for (QLineEdit* e :
         {options->Edit3, options->Edit4, options->Edit5, options->Edit6, options->Edit7})
      QVERIFY(!e->isEnabled());
    Grab(*Frame, "fields-task1-burn-options");
    Frame->PngSpeedButton1Click();
    auto* second = Current<TForm5>();
    QVERIFY(second);
    QVERIFY(QTest::qWaitFor([&] { return second->Finished(); }, 120000));
    QCOMPARE(second->Label6->text(), QString("Запись успешно завершена"));
    QCOMPARE(Frame->Burner().IdPreparer, std::string("Составитель Иван"));
    QVERIFY(Writer->Cli({"disc", "--drive", "0"}).contains("preparer:     Составитель Иван\n"));
  }

  // Another program holds the drive: the first disc check says so, the page stays and nothing
  // is written; once it lets go, the task runs, and after it the other program gets the drive
  // while the wizard is still open.
  void DriveClaim_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("kind");
    QTest::newRow("new disc") << 0 << "cd-r";
    QTest::newRow("erase") << 2 << "cd-rw";
  }
  void DriveClaim() {
    QFETCH(int, task);
    QFETCH(QString, kind);
    Writer->Insert(0, kind.toLatin1().constData());
    if (task == 2) Writer->Cli({"burn", "--drive", "0", Scratch.filePath("small")});
    const QString status = Writer->Cli({"disc", "--drive", "0"}).section('\n', 1, 1);
    // The page whose Next checks the disc: add-files for a new disc, the erase options.
    QWidget* gate = nullptr;
    if (task == 2) {
      Frame = std::make_unique<TForm1>(EmulatedSetup());
      Frame->show();
      QTest::mouseClick(Current<TForm2>()->Rows()[2], Qt::LeftButton);
      Frame->PngSpeedButton1Click();
      QTest::qWait(20);
      QVERIFY(QTest::qWaitFor([] { return !WizardBusy(); }, kPageWaitMs));
      gate = Current<TForm7>();
    } else {
      TForm3* add = OpenAddFiles(task);
      QVERIFY(add && Drop(add, Path("small")));
      gate = add;
    }
    QVERIFY(gate);
    const QString caption = task == 2 ? "Очистка не возможна" : "Запись невозможна";
    {
      TClaimHolder other(*Writer);
      QCOMPARE(other.Said, QString("held"));
      Dialogs->AnswerBox(TMsgAnswer::Ok);
      Frame->PngSpeedButton1Click();
      QCOMPARE(Boxes(), QStringList{caption + ": " + kInUse});
      QCOMPARE(Frame->CurrentPage(), gate);
      Grab(*Frame, QString("fields-claim-refused-task%1").arg(task));
    }
    QCOMPARE(Writer->Cli({"disc", "--drive", "0"}).section('\n', 1, 1), status);
    Dialogs->Calls.clear();
    Frame->PngSpeedButton1Click();
    if (task == 0) {
      QVERIFY(Current<TForm4>());
      QTest::qWait(20);
      QVERIFY(QTest::qWaitFor([] { return !WizardBusy(); }, kPageWaitMs));
      Frame->PngSpeedButton1Click();
    }
    auto* process = Current<TForm5>();
    QVERIFY2(process, qPrintable(Boxes().join(" | ")));
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    QCOMPARE(Boxes(), QStringList{});
    QCOMPARE(StripState(*Frame), QString("Start Done"));
    TClaimHolder after(*Writer);
    QCOMPARE(after.Said, QString("held"));
  }

  // The claim taken between the check and the start (the other program was quicker): one
  // message on the progress page, nothing started, and the drive left to the other program.
  void DriveClaimedAtTheStart() {
    Writer->Insert(0, "cd-r");
    TForm3* add = OpenAddFiles(0);
    QVERIFY(add && Drop(add, Path("small")));
    QVERIFY(NextToOptions());
    TClaimHolder other(*Writer);
    QCOMPARE(other.Said, QString("held"));
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    auto* process = new TForm5(*Frame);
    process->FormCreate();
    QVERIFY(process->Finished());
    QCOMPARE(Boxes(), QStringList{QString("Запись невозможна: ") + kInUse});
    QCOMPARE(process->Label6->text(), QString(kInUse));
    QVERIFY(!Frame->Burner().WriteInProgress);
    delete process;
    QVERIFY(Writer->Cli({"disc", "--drive", "0"}).contains("status:       empty"));
  }
};

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--hold-claim") return HoldClaim();
  QApplication app(argc, argv);
  RecordFieldsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "record_fields_test.moc"
