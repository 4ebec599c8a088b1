// Task 3 through the wizard: files dropped on the add-files page, volume texts and a boot
// image on the burn options page, the image written by the progress page and read back by
// readers nobody here wrote; Stop and failures while saving.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "add_files.h"
#include "app_fixture.h"
#include "burn_options.h"
#include "choose_task.h"
#include "process.h"

namespace fs = std::filesystem;
using namespace apptest;

namespace {

// Runs a reader of an image and gives its standard output; fails the test on an error.
QString Run(const QString& Program, const QStringList& Arguments) {
  QProcess p;
  p.start(Program, Arguments);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    qWarning("%s %s: %s", qPrintable(Program), qPrintable(Arguments.join(' ')),
             p.readAllStandardError().constData());
    return "FAILED";
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Every file below Source equals the file of the same relative path below Copy.
void CompareTrees(const fs::path& Source, const fs::path& Copy, const QString& Reader) {
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(Source)) {
    if (!e.is_regular_file()) continue;
    fs::path copy = Copy / fs::relative(e.path(), Source);
    // The burner records a name without a dot as "name." (as the format's base name and
    // extension); bsdtar keeps that dot.
    if (!fs::exists(copy) && copy.filename().string().find('.') == std::string::npos) copy += ".";
    QVERIFY2(fs::exists(copy), qPrintable(Reader + ": missing " + QString::fromStdString(copy)));
    QVERIFY2(ReadFile(e.path()) == ReadFile(copy),
             qPrintable(Reader + ": differs " + QString::fromStdString(copy)));
    ++files;
  }
  QVERIFY(files > 0);
}

// Reads a FIFO slowly on a thread, so that a save into it runs as long as the test wants;
// Release lets the rest through at full speed.
class TSlowReader {
 public:
  explicit TSlowReader(const fs::path& Fifo) : Path(Fifo) {
    ::mkfifo(Path.c_str(), 0600);
    Thread = std::thread([this] {
      const int fd = ::open(Path.c_str(), O_RDONLY);
      if (fd < 0) return;
      std::vector<char> buffer(65536);
      for (ssize_t n; (n = ::read(fd, buffer.data(), Fast ? buffer.size() : 4096)) > 0;) {
        Bytes += n;
        if (!Fast) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::close(fd);
    });
  }
  ~TSlowReader() {
    Fast = true;
    // A save that never opened the FIFO leaves the reader waiting in open: a writer ends it.
    const int fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    Thread.join();
  }
  void Release() { Fast = true; }
  std::atomic<int64_t> Bytes{0};

 private:
  fs::path Path;
  std::atomic<bool> Fast{false};
  std::thread Thread;
};

}  // namespace

class ImageTaskTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TEmulatedWriter> Writer;
  std::unique_ptr<TScriptedDialogs> Dialogs;
  std::unique_ptr<TForm1> Frame;
  QTemporaryDir Scratch;
  fs::path Tree;

  QString Title() const { return Frame->CurrentPage() ? Frame->CurrentPage()->PageTitle() : ""; }
  template <class Page>
  Page* Current() const {
    return CurrentPage<Page>(*Frame);
  }

  // The task page, task 3 chosen, then Next to the add-files page.
  TForm3* OpenAddFiles() {
    Frame = std::make_unique<TForm1>(EmulatedSetup());
    Frame->show();
    QTest::mouseClick(Current<TForm2>()->Rows()[3], Qt::LeftButton);
    Frame->PngSpeedButton1Click();
    return Current<TForm3>();
  }

  // The add-files page with Paths added, Next (answering the save dialog with Iso), and Next
  // on the burn options page: the progress page runs.
  TForm5* SaveTo(const std::vector<std::string>& Paths, const QString& Iso) {
    TForm3* page = OpenAddFiles();
    if (!page) return nullptr;
    page->DropPaths(Paths);
    Dialogs->AnswerDialog(Iso);
    Frame->PngSpeedButton1Click();
    if (!Current<TForm4>()) return nullptr;
    Frame->PngSpeedButton1Click();
    return Current<TForm5>();
  }

  QStringList Boxes() const { return Dialogs->BoxTexts(); }

 private slots:
  void initTestCase() {
    Tree = fs::path(Scratch.path().toStdString()) / "Проект";
    WriteFile(Tree / "readme.txt", "hello\n");
    WriteFile(Tree / "Документы" / "отчёт 2026.odt", Pattern(70001, 1));
    WriteFile(Tree / "Документы" / "Mixed Case Name.Data", Pattern(4096, 2));
    WriteFile(Tree / "photos" / "deep" / "img_0001.jpg", Pattern(1 << 20, 3));
    WriteFile(Tree / "photos" / "empty.bin", "");
    WriteFile(Tree / "noext", Pattern(3000, 4));
  }

  void init() {
    Writer = std::make_unique<TEmulatedWriter>();
    Dialogs = std::make_unique<TScriptedDialogs>();
  }

  void cleanup() {
    Frame.reset();
    Dialogs->Check();
    Dialogs.reset();
    Writer.reset();
  }

  // The whole task, with a boot floppy and the volume texts; the image is read by xorriso,
  // isoinfo, 7z and bsdtar and every file compared with its source.
  void ImageReadBackByOtherReaders() {
    TForm3* add = OpenAddFiles();
    QVERIFY(add);
    QVERIFY(Frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // "Поверх всех окон"
    // A drop from the file manager: a text/uri-list of file URLs, added on the next turn.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Tree.string()))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(add->TreeView1->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(add->TreeView1->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(add->Root()->childCount(), 1);
    add->Root()->setText(0, "Backup 2026");
    add->TreeView1->expandAll();
    add->TreeView1->setCurrentItem(add->Root()->ChildNode(0)->ChildNode(0));
    // The next refresh tick shows the project size.
    QTRY_COMPARE_WITH_TIMEOUT(
        add->ProjectSizeValue->text(),
        QString("1 Мб (%1 байт)").arg(GroupThousands(6 + 70001 + 4096 + (1 << 20) + 3000)), 60000);
    Grab(*Frame, "image-task-add-files");

    const QString iso = Writer->Scratch("backup.iso");
    Dialogs->AnswerDialog(iso);
    Frame->PngSpeedButton1Click();
    auto* options = Current<TForm4>();
    QVERIFY(options);
    QVERIFY(!Frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(Frame->Burner().IdVolume, std::string("Backup 2026"));
    QCOMPARE(options->Edit2->text(), QString("Backup 2026"));
    for (QWidget* w : std::initializer_list<QWidget*>{options->ComboBox1, options->CheckBox1,
                                                      options->CheckBox2, options->TrackBar1})
      QVERIFY(!w->isEnabled());
    QCOMPARE(Frame->Burner().CacheSize(), 33554432);
    options->Edit3->setText("Preparer Name");
    options->Edit4->setText("Publisher Name");
    options->Edit5->setText("COPYING.TXT");
    const fs::path floppy = fs::path(Scratch.path().toStdString()) / "boot.img";
    WriteFile(floppy, Pattern(1474560, 9));
    Dialogs->AnswerDialog(QString::fromStdString(floppy.string()));
    QTest::mouseClick(options->CheckBox5, Qt::LeftButton);
    QCOMPARE(options->Edit1->text(), QString::fromStdString(floppy.string()));
    QVERIFY(Frame->Burner().BootImageEnabled);
    Grab(*Frame, "image-task-burn-options");

    Frame->PngSpeedButton1Click();
    auto* process = Current<TForm5>();
    QVERIFY(process);
    QTRY_COMPARE_WITH_TIMEOUT(StripState(*Frame), QString("Start Done"), 60000);
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QCOMPARE(process->Label8->text(), QString("100%"));
    QVERIFY(!process->CheckBox1->isEnabled());
    QVERIFY(process->Label13->isHidden() && process->ProgressBar3->isHidden() &&
            process->ProgressBar4->isHidden());
    // The totals are those of the image with its boot floppy.
    const int64_t bytes = static_cast<int64_t>(fs::file_size(iso.toStdString()));
    QCOMPARE(bytes, Frame->Burner().GetImageSize() * 2048);
    const QString mb = GroupedNumber(bytes / 1048576.0, 2);
    QCOMPARE(process->Label14->text(), mb + "/" + mb + " Мб");
    QCOMPARE(process->ProgressBar2->value(), process->ProgressBar2->maximum());
    QCOMPARE(int64_t(process->ProgressBar2->maximum()), bytes / 2048);

    const QString descriptor = Run("isoinfo", {"-d", "-i", iso});
    for (const char* line : {"Volume id: BACKUP 2026", "Publisher id: PUBLISHER NAME",
                             "Data preparer id: PREPARER NAME", "Application id: ORVENNA",
                             "Copyright File id: COPYING.TXT", "El Torito VD version 1 found",
                             "Joliet with UCS level"})
      QVERIFY2(descriptor.contains(line), qPrintable(descriptor));
    // isoinfo has no UTF-8 output: the Cyrillic names are checked by the extractions below.
    const QString listing = Run("isoinfo", {"-l", "-J", "-i", iso});
    for (const char* name : {"Mixed Case Name.Data;1", "img_0001.jpg;1", "readme.txt;1"})
      QVERIFY2(listing.contains(QString::fromUtf8(name)), qPrintable(listing));

    // The boot image's sectors hold the floppy as it was chosen.
    const QString torito = Run("xorriso", {"-indev", iso, "-report_el_torito", "plain"});
    QVERIFY2(torito.contains("El Torito boot img"), qPrintable(torito));
    const int64_t bootSector = Frame->Burner().BootImageLocation;
    std::ifstream image(iso.toStdString(), std::ios::binary);
    image.seekg(bootSector * 2048);
    std::string boot(1474560, '\0');
    image.read(boot.data(), static_cast<std::streamsize>(boot.size()));
    QVERIFY(boot == ReadFile(floppy));

    const fs::path out = fs::path(Scratch.path().toStdString()) / "read";
    const auto extracted = [&](const char* reader) { return out / reader / "Проект"; };
    fs::create_directories(out / "xorriso");
    QVERIFY(Run("xorriso", {"-osirrox", "on", "-indev", iso, "-extract", "/",
                            QString::fromStdString((out / "xorriso").string())}) != "FAILED");
    CompareTrees(Tree, extracted("xorriso"), "xorriso");
    QVERIFY(Run("7z", {"x", "-y", "-o" + QString::fromStdString((out / "7z").string()), iso}) !=
            "FAILED");
    CompareTrees(Tree, extracted("7z"), "7z");
    fs::create_directories(out / "bsdtar");
    QVERIFY(Run("bsdtar", {"-xf", iso, "-C", QString::fromStdString((out / "bsdtar").string())}) !=
            "FAILED");
    CompareTrees(Tree, extracted("bsdtar"), "bsdtar");
  }

  // Stop while the image is written: one question, the engine's message once, Done only when
  // the engine has ended; nothing claims the image as written.
  void StopDuringASave() {
    const fs::path big = fs::path(Scratch.path().toStdString()) / "big.bin";
    WriteFile(big, Pattern(24 << 20, 5));
    const fs::path fifo = fs::path(Scratch.path().toStdString()) / "slow.iso";
    TSlowReader reader(fifo);
    TForm5* process = SaveTo({big.string()}, QString::fromStdString(fifo.string()));
    QVERIFY(process);
    QTRY_VERIFY(process->ProgressBar2->value() > 0);
    QCOMPARE(process->Label6->text(), QString("Подготовка ISO-образа"));
    QVERIFY(Frame->windowTitle().endsWith("% - Подготовка ISO-образа"));
    QCOMPARE(StripState(*Frame), QString("Start- Stop"));
    Grab(*Frame, "image-task-saving");
    // The reader holds the save back: it runs at least this long.
    QTest::qWait(2200);
    Dialogs->AnswerBox(TMsgAnswer::Yes);  // the question of Stop
    Dialogs->AnswerBox(TMsgAnswer::Ok);   // the engine's message
    Frame->PngSpeedButton4Click();
    QCOMPARE(StripState(*Frame), QString("Start- Stop-"));
    reader.Release();
    QTRY_COMPARE_WITH_TIMEOUT(StripState(*Frame), QString("Start Done"), 30000);
    // The part already saved stays, and the message says that it is not the whole image.
    QCOMPARE(Boxes().mid(Boxes().size() - 1),
             QStringList{"Ошибка записи: Запись завершена с ошибкой: OPERATION ABORTED BY "
                         "USER\rФайл образа \"" +
                         QString::fromStdString(fifo.string()) + "\" записан не полностью."});
    QCOMPARE(process->Label6->text(), QString("Запись завершена с ошибкой"));
    QVERIFY(process->Label8->text() != "100%");
    QVERIFY(!Frame->Burner().WriteInProgress);
    // The elapsed time counts the whole run, not the timer's ticks.
    const QStringList elapsed = process->Label11->text().split(':');
    QCOMPARE(elapsed.size(), 3);
    QVERIFY2(elapsed[0].toInt() * 3600 + elapsed[1].toInt() * 60 + elapsed[2].toInt() >= 2,
             qPrintable(process->Label11->text()));
  }

  // The save ends while the close question is open: "Да" still closes the window.
  void SaveEndingUnderTheCloseQuestion() {
    const fs::path big = fs::path(Scratch.path().toStdString()) / "big.bin";
    WriteFile(big, Pattern(8 << 20, 7));
    const fs::path fifo = fs::path(Scratch.path().toStdString()) / "slow.iso";
    TSlowReader reader(fifo);
    TForm5* process = SaveTo({big.string()}, QString::fromStdString(fifo.string()));
    QVERIFY(process);
    QTRY_VERIFY(process->ProgressBar2->value() > 0);
    QSignalSpy finished(process, &TForm5::TaskFinished);
    Dialogs->WhileAsking = [&] {
      reader.Release();
      QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 30000));
    };
    Dialogs->AnswerBox(TMsgAnswer::Yes);
    Frame->close();
    QVERIFY(Frame->Closed());
    QVERIFY(!Frame->isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toBool(), true);
    QCOMPARE(Boxes(), QStringList{"Подтверждение отмены: Вы действительно хотите прервать текущую "
                                  "операцию?"});
  }

  // Closing while the image is written: the window goes at once, and once the engine has ended
  // the program quits (a hidden window's close alone would leave it running for good).
  void ClosingDuringASaveEndsTheProgram() {
    const fs::path big = fs::path(Scratch.path().toStdString()) / "big.bin";
    WriteFile(big, Pattern(24 << 20, 6));
    const fs::path fifo = fs::path(Scratch.path().toStdString()) / "slow.iso";
    TSlowReader reader(fifo);
    TForm5* process = SaveTo({big.string()}, QString::fromStdString(fifo.string()));
    QVERIFY(process);
    QTRY_VERIFY(process->ProgressBar2->value() > 0);
    Dialogs->AnswerBox(TMsgAnswer::Yes);
    QVERIFY(!Frame->close());
    QVERIFY(!Frame->isVisible());
    QVERIFY(Frame->Burner().AbortRequested);
    reader.Release();
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
    guard.start(30000);
    QCoreApplication::exec();
    QVERIFY2(guard.isActive(), "the program did not quit after the engine had ended");
    QCOMPARE(quitting.count(), 1);
    QVERIFY(Frame->Closed());
    QVERIFY(!Frame->Burner().WriteInProgress);
    QCOMPARE(WriteError, QString("OPERATION ABORTED BY USER"));
  }

  // Failures of the save itself end with the engine's message on the progress page.
  void SaveFailures_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder that cannot hold a file") << "/proc/orvenna.iso"
                                                    << "CAN'T CREATE FILE";
    QTest::newRow("full device") << "/dev/full"
                                 << "CAN'T WRITE FILE \"/dev/full\"";
  }
  void SaveFailures() {
    QFETCH(QString, target);
    QFETCH(QString, message);
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    TForm5* process = SaveTo({(Tree / "photos").string()}, target);
    QVERIFY(process);
    QTRY_COMPARE_WITH_TIMEOUT(StripState(*Frame), QString("Start Done"), 30000);
    const QString last = Boxes().value(Boxes().size() - 1);
    QVERIFY2(last.startsWith("Ошибка записи: Запись завершена с ошибкой: " + message),
             qPrintable(last));
    QCOMPARE(process->Label6->text(), QString("Запись завершена с ошибкой"));
  }

  // A sparse file of 4 GiB + 1 byte goes in whole: no refusal, xorriso lists one file of its
  // size, and its last bytes stand where the layout put them (the image keeps the holes, so
  // this is cheap; orvenna-cli's test has the outside readers read such files whole).
  void FileOf4GiBAndMore() {
    const fs::path big = fs::path(Scratch.path().toStdString()) / "big" / "movie.mkv";
    WriteFile(big, "");
    const int64_t size = (int64_t{1} << 32) + 1;
    fs::resize_file(big, static_cast<uintmax_t>(size));
    std::fstream(big, std::ios::in | std::ios::out | std::ios::binary).seekp(size - 4) << "tail";
    const QString iso = Writer->Scratch("big.iso");
    TForm5* process = SaveTo({big.string()}, iso);
    QVERIFY(process);
    QTRY_COMPARE_WITH_TIMEOUT(StripState(*Frame), QString("Start Done"), 60000);
    QCOMPARE(process->Label6->text(), QString("Запись успешно завершена"));
    QVERIFY2(Boxes().isEmpty(), qPrintable(Boxes().join("\n")));
    const QString listing =
        Run("xorriso", {"-indev", iso, "-find", "/", "-type", "f", "-exec", "lsdl", "--"});
    QVERIFY2(listing.contains(QString(" %1 ").arg(size)) && listing.contains("/movie.mkv"),
             qPrintable(listing));
    const TZenloCDBurner& burner = Frame->Burner();
    QCOMPARE(burner.FileCount(), 1);
    std::ifstream image(iso.toStdString(), std::ios::binary);
    image.seekg((burner.FirstFileLocation + int64_t{burner.Files[0]->Location}) * 2048 + size - 4);
    std::string tail(4, '\0');
    image.read(tail.data(), 4);
    QCOMPARE(tail, std::string("tail"));
    fs::remove(iso.toStdString());
    fs::remove(big);
  }

  // A source file cut short while the image is written: the engine names it.
  void SourceChangedDuringTheSave() {
    const fs::path dir = fs::path(Scratch.path().toStdString()) / "changing";
    WriteFile(dir / "a-first.bin", Pattern(40 << 20, 6));
    WriteFile(dir / "z-last.bin", Pattern(1 << 20, 7));
    const fs::path fifo = fs::path(Scratch.path().toStdString()) / "changing.iso";
    TSlowReader reader(fifo);
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    TForm5* process = SaveTo({dir.string()}, QString::fromStdString(fifo.string()));
    QVERIFY(process);
    QTRY_VERIFY(process->ProgressBar2->value() > 0);
    fs::resize_file(dir / "z-last.bin", 10);
    reader.Release();
    QTRY_COMPARE_WITH_TIMEOUT(StripState(*Frame), QString("Start Done"), 30000);
    const QString last = Boxes().value(Boxes().size() - 1);
    QVERIFY2(last.contains("z-last.bin") && last.contains("WAS CHANGED"), qPrintable(last));
  }

  // An unreadable boot image is refused when chosen, and nothing is left enabled.
  void BootImageThatCannotBeRead() {
    TForm3* add = OpenAddFiles();
    add->DropPaths({(Tree / "readme.txt").string()});
    Dialogs->AnswerDialog(Writer->Scratch("x.iso"));
    Frame->PngSpeedButton1Click();
    auto* options = Current<TForm4>();
    QVERIFY(options);
    const fs::path fifo = fs::path(Scratch.path().toStdString()) / "fifo.img";
    ::mkfifo(fifo.c_str(), 0600);
    Dialogs->AnswerDialog(QString::fromStdString(fifo.string()));
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    QTest::mouseClick(options->CheckBox5, Qt::LeftButton);
    QCOMPARE(Boxes().value(Boxes().size() - 1), "Ошибка: CAN'T OPEN FILE \"" +
                                                    QString::fromStdString(fifo.string()) +
                                                    "\" OR FILE IS IN USES BY OTHER SOFTWARE");
    QVERIFY(!options->CheckBox5->isChecked());
    QVERIFY(!Frame->Burner().BootImageEnabled);
    Dialogs->AnswerDialog("");  // cancelled: the boot image stays off
    QTest::mouseClick(options->CheckBox5, Qt::LeftButton);
    QVERIFY(!options->CheckBox5->isChecked());
    QVERIFY(options->Edit1->text().isEmpty());
    // The read buffer's track bar, in the tasks that record a disc.
    options->TrackBar1->setEnabled(true);
    for (const auto& [position, text, bytes] :
         {std::tuple{0, "2 Мб", 2097152}, {15, "32 Мб", 33554432}, {31, "64 Мб", 67108864}}) {
      options->TrackBar1->setValue(position);
      QCOMPARE(options->Label12->text(), QString(text));
      QCOMPARE(Frame->Burner().CacheSize(), bytes);
    }
  }
};

QTEST_MAIN(ImageTaskTest)
#include "image_task_test.moc"
