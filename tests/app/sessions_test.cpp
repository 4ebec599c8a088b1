// The sessions page on the emulated writer: the session tree of discs made by our engine and by
// peer tools, the side panel, and extraction with its failures and Stop.
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

#include "app_fixture.h"
#include "choose_task.h"
#include "pump.h"
#include "read_only_folder.h"
#include "sessions.h"
#include "vdrive_control.h"

using namespace apptest;

namespace {

QByteArray Bytes(int size, quint32 seed) {
  QByteArray bytes((size + 3) / 4 * 4, '\0');
  QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  bytes.truncate(size);
  return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  QVERIFY(process.waitForFinished(60000));
  QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

// Every path below top ("dir/", "dir/file"), sorted.
QStringList PathsBelow(const QString& top) {
  QStringList paths;
  QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    paths << QDir(top).relativeFilePath(info.filePath()) + (info.isDir() ? "/" : "");
  }
  paths.sort();
  return paths;
}

// A node's tree as paths in tree order, folders with "/".
QStringList NodeTree(const QTreeWidgetItem* node, const QString& prefix = "") {
  QStringList out;
  for (int i = 0; i < node->childCount(); ++i) {
    const auto* child = static_cast<const TSessionNode*>(node->child(i));
    const bool folder = child->Kind != TSessionNode::File;
    const QString path = prefix + child->text(0) + (folder ? "/" : "");
    out << path;
    out << NodeTree(child, path);
  }
  return out;
}

QString TopTexts(const QTreeWidget& tree) {
  QStringList texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) texts << tree.topLevelItem(i)->text(0);
  return texts.join('|');
}

}  // namespace

class SessionsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TEmulatedWriter> writer;
  std::unique_ptr<TScriptedDialogs> dialogs;
  std::unique_ptr<TForm1> frame;
  // Sources of every disc, and the drive state of the three-session disc, made once: a
  // recording spends seconds in the engine's fixed waits.
  QTemporaryDir suite;

  QString Src(const QString& name) const { return suite.filePath("src/" + name); }
  QString Dest() const { return writer->Scratch("dest"); }

  // Three sessions recorded by the engine (its command-line tool) on a CD-R: "one" first, then
  // "two", then "three", each session's volume keeping the files of the one before.
  void RecordThreeSessions() {
    WriteFile(Src("one/a.txt"), "alpha\n");
    WriteFile(Src("one/Sub/b.bin"), Bytes(100000, 1));
    WriteFile(Src("two/c.txt"), "gamma\n");
    WriteFile(Src("three/d.bin"), Bytes(300000, 2));
    TEmulatedWriter recorder(1);
    recorder.Insert(0, "cd-r");
    recorder.Cli({"burn", Src("one")});
    recorder.Cli({"continue", Src("two")});
    recorder.Cli({"continue", Src("three")});
    recorder.SaveDrive(0, suite.filePath("three"));
  }
  void ThreeSessions() { writer->LoadDrive(0, suite.filePath("three")); }
  // A volume of src/peer made by a peer tool, pressed into the drive.
  void PeerDisc(const QString& tool) {
    WriteFile(Src("peer/Zeta.txt"), "zeta\n");
    WriteFile(Src("peer/alpha.txt"), "alpha\n");
    WriteFile(Src("peer/Docs/inner.txt"), "inner\n");
    QVERIFY(QDir().mkpath(Src("peer/Docs/Empty")));
    WriteFile(Src("peer/big.bin"), Bytes(200000, 3));
    const QString iso = writer->Scratch(tool + ".iso");
    if (tool == "genisoimage")
      Run("genisoimage", {"-quiet", "-J", "-R", "-o", iso, Src("peer")});
    else
      Run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-o", iso, Src("peer")});
    writer->InsertPressed(0, iso);
  }

  // Names that differ only in case, and one without a dot; hostile: the root directory records
  // of both descriptors point far beyond the volume.
  void NamesDisc(bool hostile) {
    WriteFile(Src("names/Case.txt"), "mixed\n");
    WriteFile(Src("names/CASE.TXT"), "upper\n");
    WriteFile(Src("names/noext"), "none\n");
    const QString iso = writer->Scratch("names.iso");
    Run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-o", iso, Src("names")});
    if (hostile) {
      QFile file(iso);
      QVERIFY(file.open(QIODevice::ReadWrite));
      // The root record's extent, both byte orders, in the primary (16) and Joliet (17)
      // descriptors.
      const char far[8] = {'\0', '\0', '\0', '\x7f', '\x7f', '\0', '\0', '\0'};
      for (int sector : {16, 17}) {
        QVERIFY(file.seek(sector * 2048 + 156 + 2));
        QCOMPARE(file.write(far, 8), qint64(8));
      }
    }
    writer->InsertPressed(0, iso);
  }

  // Four files of 32 MB on a pressed disc.
  void BigFiles() {
    for (int i = 0; i < 4; ++i) WriteFile(Src(QString("big/f%1.bin").arg(i)), Bytes(32 << 20, i));
    const QString iso = writer->Scratch("big.iso");
    Run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-o", iso, Src("big")});
    writer->InsertPressed(0, iso);
  }

  // The frame on the sessions page of task 5, once the listing has ended.
  TForm8* OpenSessions() {
    frame = std::make_unique<TForm1>(EmulatedSetup());
    frame->show();
    auto* tasks = qobject_cast<TForm2*>(frame->CurrentPage());
    if (!tasks) return nullptr;
    QTest::mouseClick(tasks->Rows()[5], Qt::LeftButton);
    frame->PngSpeedButton1Click();
    frame->PngSpeedButton1Click();
    auto* page = qobject_cast<TForm8*>(frame->CurrentPage());
    if (!page) return nullptr;
    // The listing runs on the first loop turn after the page is shown.
    if (!QTest::qWaitFor([&] { return page->TreeView1->topLevelItemCount() > 0 && !WizardBusy(); },
                         30000))
      return nullptr;
    return page;
  }
  TSessionNode* Node(TForm8& page, int session, const QString& path = "") {
    QTreeWidgetItem* node = page.TreeView1->topLevelItem(session);
    for (const QString& name : path.split('/', Qt::SkipEmptyParts)) {
      QTreeWidgetItem* found = nullptr;
      for (int i = 0; node && i < node->childCount() && !found; ++i)
        if (node->child(i)->text(0) == name) found = node->child(i);
      node = found;
    }
    return static_cast<TSessionNode*>(node);
  }
  // Extracts node into folder through the button, the folder picker answered with folder.
  void Extract(TForm8& page, TSessionNode* node, const QString& folder) {
    QVERIFY(node);
    QVERIFY(QDir().mkpath(folder));
    page.TreeView1->setCurrentItem(node);
    dialogs->AnswerDialog(folder);
    page.PngSpeedButton1Click();
  }
  void ExpectIdleAfterExtraction(TForm8& page) {
    QVERIFY(page.ExtractionLabel->isHidden());
    QVERIFY(page.PngSpeedButton1->isEnabled());
    QCOMPARE(StripState(*frame), QString("Start Done"));
    // The door is unlocked again: the emulated writer refuses to eject a locked disc.
    QCOMPARE(vdrive_eject(0), 0);
  }

 private slots:
  void initTestCase() { RecordThreeSessions(); }
  void init() {
    writer = std::make_unique<TEmulatedWriter>(1);
    dialogs = std::make_unique<TScriptedDialogs>();
  }
  void cleanup() {
    frame.reset();
    dialogs->Check();
    dialogs.reset();
    writer.reset();
  }

  void Listing_data() {
    QTest::addColumn<QString>("disc");
    QTest::addColumn<QString>("top");       // the top-level node texts, "|" between
    QTest::addColumn<QStringList>("last");  // the last session's tree
    QTest::newRow("three sessions")
        << "three"
        << "Сессия  001 - 0,59 Мб|Сессия  002 - 0,59 Мб|Сессия  003 - 0,59 Мб"
        << QStringList{"one/",   "one/Sub/",    "one/Sub/b.bin", "one/a.txt",
                       "three/", "three/d.bin", "two/",          "two/c.txt"};
    const QStringList peer{"Docs/",     "Docs/Empty/", "Docs/inner.txt",
                           "alpha.txt", "big.bin",     "Zeta.txt"};
    QTest::newRow("genisoimage") << "genisoimage"
                                 << "Сессия  001 - 0,56 Мб" << peer;
    QTest::newRow("xorriso") << "xorriso"
                             << "Сессия  001 - 0,55 Мб" << peer;
    // Names as they are extracted: no dot added, names differing in case both there.
    QTest::newRow("names") << "names"
                           << "Сессия  001 - 0,36 Мб"
                           << QStringList{"CASE.TXT", "Case.txt", "noext"};
    // A volume whose root directory lies beyond its end: the session stays without contents.
    QTest::newRow("hostile volume") << "hostile"
                                    << "Сессия  001 - 0,36 Мб" << QStringList{};
    QTest::newRow("blank") << "blank"
                           << "Сессии не обнаружены" << QStringList{};
    QTest::newRow("no disc") << "none"
                             << "Ошибка получения сессий" << QStringList{};
  }
  void Listing() {
    QFETCH(QString, disc);
    QFETCH(QString, top);
    QFETCH(QStringList, last);
    if (disc == "three") ThreeSessions();
    if (disc == "genisoimage" || disc == "xorriso") PeerDisc(disc);
    if (disc == "names" || disc == "hostile") NamesDisc(disc == "hostile");
    if (disc == "blank") writer->Insert(0, "cd-r");
    if (disc == "none") QCOMPARE(vdrive_eject(0), 0);
    TForm8* page = OpenSessions();
    QVERIFY(page);
    QCOMPARE(TopTexts(*page->TreeView1), top);
    const int sessions = page->TreeView1->topLevelItemCount();
    const bool listed = !top.startsWith("Ошибка") && !top.startsWith("Сессии не");
    QCOMPARE(page->PngSpeedButton1->isEnabled(), listed);
    QStringList tree = NodeTree(page->TreeView1->topLevelItem(sessions - 1));
    if (disc == "names") tree.sort();  // equal but for case: either may come first
    QCOMPARE(tree, last);
    if (disc == "three") {
      // Each session has its own tree.
      QCOMPARE(NodeTree(Node(*page, 0)),
               QStringList({"one/", "one/Sub/", "one/Sub/b.bin", "one/a.txt"}));
      QCOMPARE(NodeTree(Node(*page, 1)), QStringList({"one/", "one/Sub/", "one/Sub/b.bin",
                                                      "one/a.txt", "two/", "two/c.txt"}));
      for (int i = 0; i < sessions; ++i) page->TreeView1->topLevelItem(i)->setExpanded(true);
      Node(*page, 2, "one")->setExpanded(true);
    }
    Grab(*frame, "sessions-" + QString(QTest::currentDataTag()).replace(' ', '-'));
  }

  void SidePanel_data() {
    QTest::addColumn<QString>("path");       // in the last session; "" the session itself
    QTest::addColumn<QStringList>("shown");  // caption|field|enabled, for the three rows
    QTest::newRow("session") << ""
                             << QStringList{"Номер сессии:|003|1",
                                            "Размер сессии:|0,59 Мб (614 400 байт)|1",
                                            "Время последнего изменения:||0"};
    QTest::newRow("folder") << "one/Sub"
                            << QStringList{"Название каталога:|Sub|1", "Размер содержимого:||0",
                                           "Время последнего изменения:||0"};
    QTest::newRow("file") << "three/d.bin"
                          << QStringList{"Расположение файла:|C:\\THREE\\d.bin|1",
                                         "Размер файла:|0,29 Мб (300 000 байт)|1",
                                         "Время последнего изменения:|date|1"};
  }
  void SidePanel() {
    QFETCH(QString, path);
    QFETCH(QStringList, shown);
    ThreeSessions();
    TForm8* page = OpenSessions();
    QVERIFY(page);
    TSessionNode* node = Node(*page, 2, path);
    QVERIFY(node);
    page->TreeView1->setCurrentItem(node);
    const std::pair<QLabel*, QLineEdit*> rows[] = {{page->Label1Caption, page->Edit1},
                                                   {page->Label2Caption, page->Edit2},
                                                   {page->Label3Caption, page->Edit3}};
    for (int i = 0; i < 3; ++i) {
      QStringList expected = shown[i].split('|');
      if (expected[1] == "date") expected[1] = node->Path->DateText;
      const QString seen = QString("%1|%2|%3")
                               .arg(rows[i].first->text(), rows[i].second->text())
                               .arg(rows[i].second->isEnabled() ? 1 : 0);
      QCOMPARE(seen, expected.join('|'));
    }
    if (path.isEmpty()) return;
    // The drive letter of the display names, then the disc's upper-case folder path.
    QVERIFY(path != "three/d.bin" || !node->Path->DateText.isEmpty());
    Grab(*frame, "sessions-selected-" + QString(QTest::currentDataTag()));
  }

  // A file, a folder and a whole session, each compared byte for byte with its source.
  void Extraction_data() {
    QTest::addColumn<int>("session");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("made");  // what appears in the destination
    QTest::addColumn<QString>("top");       // what each made file's source path lacks
    QTest::addColumn<QString>("disc");
    const QString s2 = "Сессия  002 - 0,59 Мб/";
    QTest::newRow("file") << 0 << "one/Sub/b.bin" << QStringList{"b.bin"} << "one/Sub/"
                          << "three";
    QTest::newRow("folder") << 2 << "one"
                            << QStringList{"one/", "one/Sub/", "one/Sub/b.bin", "one/a.txt"} << ""
                            << "three";
    QTest::newRow("session") << 1 << "" << QStringList{s2,
                                                       s2 + "one/",
                                                       s2 + "one/Sub/",
                                                       s2 + "one/Sub/b.bin",
                                                       s2 + "one/a.txt",
                                                       s2 + "two/",
                                                       s2 + "two/c.txt"}
                             << ""
                             << "three";
    QTest::newRow("folder with an empty one")
        << 0 << "Docs" << QStringList{"Docs/", "Docs/Empty/", "Docs/inner.txt"} << "peer/"
        << "genisoimage";
  }
  void Extraction() {
    QFETCH(int, session);
    QFETCH(QString, path);
    QFETCH(QStringList, made);
    QFETCH(QString, top);
    QFETCH(QString, disc);
    if (disc == "three")
      ThreeSessions();
    else
      PeerDisc(disc);
    TForm8* page = OpenSessions();
    QVERIFY(page);
    Extract(*page, Node(*page, session, path), Dest());
    QCOMPARE(PathsBelow(Dest()), made);
    for (const QString& item : made) {
      if (item.endsWith('/')) continue;
      const QString below = item.startsWith("Сессия") ? item.section('/', 1) : item;
      QCOMPARE(ReadFile(Dest() + "/" + item), ReadFile(Src(top + below)));
    }
    ExpectIdleAfterExtraction(*page);
    QCOMPARE(dialogs->Calls.back().Text, QString("Укажите каталог для сохранения"));
  }

  // Names on the disc that would climb out of the chosen folder or meet on one file.
  void HostileNamesStayInsideTheFolder() {
    WriteFile(Src("hostile/evil_name_.x"), "evil\n");
    WriteFile(Src("hostile/a_b.txt"), "first\n");
    WriteFile(Src("hostile/aXb.txt"), "second\n");
    const QString iso = writer->Scratch("hostile.iso");
    Run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-o", iso, Src("hostile")});
    auto patch = [&](const QString& from, const QString& to) {
      QFile file(iso);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QByteArray bytes = file.readAll();
      auto utf16 = [](const QString& s) {
        QByteArray out;
        for (QChar c : s) out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return out;
      };
      const qsizetype at = bytes.indexOf(utf16(from));
      QVERIFY(at >= 0);
      bytes.replace(at, utf16(to).size(), utf16(to));
      QVERIFY(file.seek(0));
      QCOMPARE(file.write(bytes), bytes.size());
    };
    patch("evil_name_.x", "../../evil.x");
    patch("aXb.txt", "a/b.txt");
    writer->InsertPressed(0, iso);
    TForm8* page = OpenSessions();
    QVERIFY(page);
    QStringList names = NodeTree(Node(*page, 0));
    names.sort();
    QCOMPARE(names, QStringList({"../../evil.x", "a/b.txt", "a_b.txt"}));
    const QString inner = Dest() + "/inner";
    Extract(*page, Node(*page, 0), inner);
    const QString session = Node(*page, 0)->text(0);
    QCOMPARE(PathsBelow(Dest()),
             QStringList({"inner/", "inner/" + session + "/", "inner/" + session + "/.._.._evil.x",
                          "inner/" + session + "/a_b (2).txt", "inner/" + session + "/a_b.txt"}));
    // Both are kept, whichever got the plain name.
    QCOMPARE(QSet<QByteArray>({ReadFile(inner + "/" + session + "/a_b.txt"),
                               ReadFile(inner + "/" + session + "/a_b (2).txt")}),
             QSet<QByteArray>({"first\n", "second\n"}));
    ExpectIdleAfterExtraction(*page);
  }

  // A folder that cannot be made (the chosen folder cannot be written): the message.
  void FolderThatCannotBeMade() {
    ThreeSessions();
    TForm8* page = OpenSessions();
    QVERIFY(page);
    dialogs->AnswerBox(TMsgAnswer::Ok);
    Extract(*page, Node(*page, 1), "/proc");
    const TDialogCall& box = dialogs->Calls.back();
    QCOMPARE(box.Text, QString("Ошибка при создании каталога.\rВозможно диск защищен от записи."));
    QCOMPARE(box.Caption, QString("Ошибка"));
    QVERIFY(box.Icon == TMsgIcon::Warning);
    ExpectIdleAfterExtraction(*page);
  }

  // A subfolder that cannot be made: the message, and its sibling still comes out.
  void SubfolderThatCannotBeMade() {
    ThreeSessions();
    TForm8* page = OpenSessions();
    QVERIFY(page);
    TSessionNode* session = Node(*page, 1);  // one/ (cannot be made), two/c.txt
    const QString folder = Dest() + "/" + session->text(0);
    QVERIFY(QDir().mkpath(folder + "/two"));  // entered: the only place left to write
    dialogs->AnswerBox(TMsgAnswer::Ok);
    {
      const ReadOnlyFolder readOnly(QFile::encodeName(folder).toStdString());
      Extract(*page, session, Dest());
    }
    QCOMPARE(dialogs->Calls.back().Text,
             QString("Ошибка при создании каталога.\rВозможно диск защищен от записи."));
    QCOMPARE(PathsBelow(folder), QStringList({"two/", "two/c.txt"}));
    QCOMPARE(ReadFile(folder + "/two/c.txt"), ReadFile(Src("two/c.txt")));
    ExpectIdleAfterExtraction(*page);
  }

  // What is in the chosen folder already stays: a name taken there gets a number.
  void NothingThereIsOverwritten() {
    ThreeSessions();
    TForm8* page = OpenSessions();
    QVERIFY(page);
    TSessionNode* session = Node(*page, 1);
    const QString folder = Dest() + "/" + session->text(0);
    WriteFile(folder + "/one", "in the way\n");
    Extract(*page, session, Dest());
    QCOMPARE(PathsBelow(folder),
             QStringList({"one", "one (2)/", "one (2)/Sub/", "one (2)/Sub/b.bin", "one (2)/a.txt",
                          "two/", "two/c.txt"}));
    QCOMPARE(ReadFile(folder + "/one"), QByteArray("in the way\n"));
    QCOMPARE(ReadFile(folder + "/one (2)/a.txt"), ReadFile(Src("one/a.txt")));
    ExpectIdleAfterExtraction(*page);
  }

  // A file that cannot be copied whole ends the extraction with the engine's message; its copy
  // is gone and nothing after it is extracted.
  void FailedCopy_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");   // the engine's text starts so
    QTest::addColumn<QStringList>("made");  // what is there afterwards
    // Folders come first, then alpha.txt, big.bin and Zeta.txt.
    const QStringList beforeBig{"Docs/", "Docs/Empty/", "Docs/inner.txt", "alpha.txt"};
    QTest::newRow("unreadable sector") << "medium error"
                                       << "CAN'T READ SECTOR" << beforeBig;
    QTest::newRow("disc removed") << "tray opened"
                                  << "CAN'T READ SECTOR" << QStringList{"Docs/", "Docs/Empty/"};
    QTest::newRow("file not writable")
        << "destination"
        << "CAN'T CREATE FILE" << beforeBig + QStringList{"big.bin/"};
  }
  void FailedCopy() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QStringList, made);
    PeerDisc("xorriso");
    TForm8* page = OpenSessions();
    QVERIFY(page);
    TSessionNode* big = Node(*page, 0, "big.bin");
    QVERIFY(big);
    const QString folder = Dest() + "/" + Node(*page, 0)->text(0);
    if (fault == "medium error")
      QCOMPARE(vdrive_fault_medium_error(0, uint32_t(big->Path->Entry.Location) + 10), 0);
    if (fault == "tray opened") QCOMPARE(vdrive_fault_open_tray(0), 0);
    dialogs->AnswerBox(TMsgAnswer::Ok);
    // The file alone, into a folder that cannot be written.
    if (fault == "destination")
      Extract(*page, big, "/proc");
    else
      Extract(*page, Node(*page, 0), Dest());
    const TDialogCall& box = dialogs->Calls.back();
    QVERIFY2(box.Text.startsWith("Ошибка при извлечении файла:\r" + message), qPrintable(box.Text));
    QCOMPARE(box.Caption, QString("Ошибка"));
    QVERIFY(box.Icon == TMsgIcon::Warning);
    if (fault != "destination") QCOMPARE(PathsBelow(folder), made);
    if (fault == "medium error") Grab(*frame, "sessions-extraction-failed");
    vdrive_fault_clear(0);
    ExpectIdleAfterExtraction(*page);
  }

  // Stop while the first file is being copied: what is there is whole, nothing more comes,
  // and a second extraction cannot start meanwhile. (The emulated writer's reads take no
  // time at any time scale, so Stop comes from the first turn of the loop that waits for it.)
  void StopDuringAnExtraction() {
    BigFiles();
    TForm8* page = OpenSessions();
    QVERIFY(page);
    bool stopped = false;
    QTimer::singleShot(0, page, [&] {
      QVERIFY(page->Extracting());
      Grab(*frame, "sessions-extracting");
      QVERIFY(!page->PngSpeedButton1->isEnabled());
      QCOMPARE(StripState(*frame), QString("Start- Stop"));
      page->PngSpeedButton1Click();  // nothing: one extraction at a time
      dialogs->AnswerBox(TMsgAnswer::Yes);
      frame->PngSpeedButton4Click();
      stopped = true;
    });
    Extract(*page, Node(*page, 0), Dest());
    QVERIFY(stopped);
    const QString folder = Dest() + "/" + Node(*page, 0)->text(0);
    const QStringList made = PathsBelow(folder);
    QVERIFY2(made.size() < 4, qPrintable(made.join(' ')));
    for (const QString& name : made)
      QCOMPARE(ReadFile(folder + "/" + name), ReadFile(Src("big/" + name)));
    ExpectIdleAfterExtraction(*page);
  }

  // Closing during an extraction ends the program once the extraction has stopped, with the
  // drive door unlocked.
  void ClosingDuringAnExtraction() {
    BigFiles();
    TForm8* page = OpenSessions();
    QVERIFY(page);
    QTimer::singleShot(0, page, [&] {
      dialogs->AnswerBox(TMsgAnswer::Yes);
      frame->close();
    });
    Extract(*page, Node(*page, 0), Dest());
    QTRY_VERIFY(frame->Closed());
    QVERIFY(PathsBelow(Dest() + "/" + Node(*page, 0)->text(0)).size() < 4);
    frame.reset();
    QCOMPARE(vdrive_eject(0), 0);
  }
};

QTEST_MAIN(SessionsTest)
#include "sessions_test.moc"
