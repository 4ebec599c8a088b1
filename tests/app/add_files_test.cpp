// The add-files page: building the tree from local files and folders, editing it, and the
// hand-over to the burner for an image file.
#include <sys/stat.h>
#include <unistd.h>

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>

#include "add_files.h"
#include "app_fixture.h"
#include "zenloCDBC.h"

namespace fs = std::filesystem;
using namespace apptest;

namespace {

// Missing parent folders are made on the way, so a test can name a nested path directly. An
// existing file is emptied first, which lets data rows reuse the same path.
void WriteFile(const fs::path& Path, size_t Bytes) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << std::string(Bytes, 'x');
}

// The texts of the children of Node, in tree order.
QStringList ChildTexts(QTreeWidgetItem* Node) {
  QStringList texts;
  for (int i = 0; i < Node->childCount(); ++i) texts << Node->child(i)->text(0);
  return texts;
}

// Looks one level down and compares with case, unlike the page's own clash rule. Tests also use
// the nullptr answer to prove that a node is gone.
TNodeItem* Child(TNodeItem* Node, const QString& Text) {
  for (int i = 0; i < Node->childCount(); ++i)
    if (Node->child(i)->text(0) == Text) return Node->ChildNode(i);
  return nullptr;
}

// Sum of the files below Node, walking the tree.
int64_t FilesBelow(TNodeItem* Node) {
  // Folder nodes are summed from their files and their own Data.Size is not read, so CheckSizes
  // has an independent figure to compare with.
  int64_t sum = 0;
  for (int i = 0; i < Node->childCount(); ++i) {
    TNodeItem* c = Node->ChildNode(i);
    sum += c->IsFile() ? c->Data.Size : FilesBelow(c);
  }
  return sum;
}

// Every folder's and the root's size is the sum of the files below it.
void CheckSizes(TNodeItem* Node) {
  if (Node->IsFile()) return;
  // A failed QCOMPARE returns from this call only. The failure is recorded, but the calling test
  // runs on.
  QCOMPARE(Node->Data.Size, FilesBelow(Node));
  for (int i = 0; i < Node->childCount(); ++i) CheckSizes(Node->ChildNode(i));
}

}  // namespace

// One writer, one dialog script and one main frame serve all tests, while each test builds its own
// page through NewPage. State kept in the frame's burner therefore outlives a single test.
class AddFilesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TEmulatedWriter> Writer;
  // Answers are queued before the action that asks for them. Calls keeps growing over the run, so
  // tests note its size as a mark and look only at what follows.
  std::unique_ptr<TScriptedDialogs> Dialogs;
  std::unique_ptr<TForm1> Frame;
  std::unique_ptr<TForm3> Page;
  QTemporaryDir Scratch;
  fs::path Fixture;

  TForm3* NewPage() {
    TaskType = 3;
    // The old page is destroyed before the new one is built; assigning alone would construct the
    // second while the first still exists. The returned pointer is valid until the next NewPage or
    // cleanupTestCase.
    Page.reset();
    Page = std::make_unique<TForm3>(*Frame);
    Page->show();
    return Page.get();
  }
  // The boxes asked since Mark, as "caption: text".
  QStringList BoxesSince(size_t Mark) const {
    QStringList out;
    // Mark is the size of Calls before the action, hence the index of the first new call. Entries
    // of another kind are skipped, so file dialogs do not count as boxes.
    for (size_t i = Mark; i < Dialogs->Calls.size(); ++i)
      if (Dialogs->Calls[i].Kind == "box")
        out << Dialogs->Calls[i].Caption + ": " + Dialogs->Calls[i].Text;
    return out;
  }

  // Drops paths on the tree as the file manager does: a text/uri-list of file URLs.
  static void DropUrls(TForm3* Page, const QStringList& Paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : Paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QWidget* viewport = Page->TreeView1->viewport();
    const QPointF where(5, 5);
    // Qt hands a drop to the widget that accepted the drag before it, so the enter event has to be
    // sent first. Both go to the viewport, which is where an item view receives its mouse and drag
    // events.
    QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
  }

 private slots:
  void initTestCase() {
    Writer = std::make_unique<TEmulatedWriter>();
    Dialogs = std::make_unique<TScriptedDialogs>();
    Frame = std::make_unique<TForm1>(EmulatedSetup());
    // A small tree: nested folders, Cyrillic, long and non-UTF-8 names, a hidden file, an
    // empty folder, a FIFO and a link back to a folder above.
    Fixture = fs::path(Scratch.path().toStdString()) / "Проект";
    // The sizes all differ, which makes a wrong total telling: b-folder accounts for 3500 of the
    // 3560 bytes, and a total of 3553 would mean that the 7-byte file is missing.
    WriteFile(Fixture / "b-folder" / "one.txt", 1000);
    WriteFile(Fixture / "b-folder" / "deep" / "two.bin", 2500);
    WriteFile(Fixture / "D-folder" / "three", 30);
    WriteFile(Fixture / "Мой файл.txt", 7);
    WriteFile(Fixture / ".hidden", 5);
    WriteFile(Fixture / "a-file.dat", 11);
    WriteFile(Fixture / (std::string(200, 'n') + ".txt"), 3);
    // The escape ends at the space, which is no hex digit. The byte FFh occurs in no valid UTF-8
    // text, so this name cannot pass through a QString unchanged.
    WriteFile(Fixture / "bad\xff name.txt", 4);
    fs::create_directories(Fixture / "empty");
    QVERIFY(::mkfifo((Fixture / "pipe").c_str(), 0600) == 0);
    // The target is relative to the link's own folder, so it leads back to the top of the fixture.
    // A walk that followed it would not end by itself.
    fs::create_directory_symlink("..", Fixture / "b-folder" / "loop");
  }

  void cleanupTestCase() {
    // Taken down in reverse order of creation: the page was built on the frame and has to go
    // before it.
    Page.reset();
    Frame.reset();
    Dialogs.reset();
    Writer.reset();
    // The temporary folder's own removal cannot name a file that is not UTF-8.
    fs::remove_all(Fixture);
  }

  // Qt Test runs this after each test function and each data row, so no test has to call the check
  // itself.
  void cleanup() { Dialogs->Check(); }

  void dropBuildsTheWholeSubtreeInOrder() {
    TForm3* page = NewPage();
    DropUrls(page, {QString::fromStdString(Fixture.string())});
    QTRY_COMPARE(page->Root()->childCount(), 1);
    TNodeItem* top = page->Root()->ChildNode(0);
    QCOMPARE(top->text(0), QString("Проект"));
    QCOMPARE(top->Kind(), int(kFolder));
    // Folders come first, sorted without regard to case, then the files, with the Cyrillic name
    // ahead of the Latin ones. The byte that is not UTF-8 shows as an underscore.
    QCOMPARE(ChildTexts(top),
             (QStringList{"b-folder", "D-folder", "empty", ".hidden", "Мой файл.txt", "a-file.dat",
                          "bad_ name.txt", QString(200, 'n') + ".txt"}));
    QCOMPARE(ChildTexts(Child(top, "b-folder")), (QStringList{"deep", "one.txt"}));
    QCOMPARE(page->Root()->Data.Size, int64_t(1000 + 2500 + 30 + 7 + 5 + 11 + 3 + 4));
    CheckSizes(page->Root());
    // The raw bytes stay the source of the non-UTF-8 name.
    QCOMPARE(Child(top, "bad_ name.txt")->Source, (Fixture / "bad\xff name.txt").string());
    // The FIFO and the loop are left out and reported.
    const std::vector<QString>& out = page->LeftOut();
    // Has to come before the indexing below: a failed QCOMPARE leaves the test, so out[1] is read
    // only when it exists.
    QCOMPARE(out.size(), size_t(2));
    // Joined because the order of the two reports is not part of the rule.
    const QString all = out[0] + "\n" + out[1];
    QVERIFY2(all.contains("NOT A REGULAR FILE") && all.contains("pipe"), qPrintable(all));
    QVERIFY2(all.contains("loop"), qPrintable(all));
  }

  // Run as an ordinary user by scripts/test.sh: root may read everything.
  void unreadableFoldersAreLeftOut() {
    if (::geteuid() == 0) QSKIP("root may read everything");
    const fs::path dir = fs::path(Scratch.path().toStdString()) / "locked";
    WriteFile(dir / "open" / "a.txt", 5);
    WriteFile(dir / "closed" / "b.txt", 7);
    WriteFile(dir / "unreadable.txt", 9);
    fs::permissions(dir / "closed", fs::perms::none);
    fs::permissions(dir / "unreadable.txt", fs::perms::none);
    TForm3* page = NewPage();
    page->DropPaths({dir.string()});
    // Restored before the first check, because a failing check returns at once and the temporary
    // folder could then not be emptied. The unreadable file needs no such step: removing it takes
    // rights on its folder only.
    fs::permissions(dir / "closed", fs::perms::owner_all);
    TNodeItem* top = page->Root()->ChildNode(0);
    // A folder has to be read to be added, while a file is listed without being opened. So the
    // closed folder is missing here and the unreadable file is present.
    QCOMPARE(ChildTexts(top), (QStringList{"open", "unreadable.txt"}));
    QCOMPARE(page->LeftOut().size(), size_t(1));
    QVERIFY(page->LeftOut()[0].startsWith("CAN'T READ FOLDER"));
    // The file that may not be read is named by the burner at the hand-over.
    Dialogs->AnswerBox(TMsgAnswer::No);
    const size_t mark = Dialogs->Calls.size();
    QVERIFY(!page->GetIsoFile());
    // value(0) gives an empty string when no box was asked, so the check below fails with a
    // message instead of reading past the list.
    const QString report = BoxesSince(mark).value(0);
    // The folder has its rights back by now and is not in the tree, so its line is carried over
    // from the drop. The file's line is new.
    QVERIFY2(report.contains("CAN'T READ FOLDER") && report.contains("CAN'T READ FILE"),
             qPrintable(report));
  }

  // A file manager sends a name that is not UTF-8 percent-encoded byte by byte.
  void droppedUrlKeepsTheNamesBytes() {
    TForm3* page = NewPage();
    QMimeData mime;
    // The slashes are kept and the other special bytes of the path are encoded. The last part is
    // written out by hand, since QUrl::fromLocalFile takes a QString and could not carry the byte
    // FFh.
    mime.setUrls({QUrl::fromEncoded("file://" + QByteArray(Fixture.c_str()).toPercentEncoding("/") +
                                    "/bad%FF%20name.txt")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->TreeView1->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->TreeView1->viewport(), &drop);
    QTRY_COMPARE(page->Root()->childCount(), 1);
    QCOMPARE(page->Root()->ChildNode(0)->text(0), QString("bad_ name.txt"));
    QCOMPARE(page->Root()->ChildNode(0)->Source, (Fixture / "bad\xff name.txt").string());
    // The 4 bytes prove that the file was found on disk under its raw name; a path that does not
    // exist would count as 0.
    QCOMPARE(page->Root()->Data.Size, int64_t(4));
  }

  void replaceQuestionOnTheSameName_data() {
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("yes");
    QTest::newRow("same file, yes") << "a-file.dat" << true;
    QTest::newRow("same file, no") << "a-file.dat" << false;
    QTest::newRow("case only differs, yes") << "A-FILE.DAT" << true;
  }
  void replaceQuestionOnTheSameName() {
    QFETCH(QString, second);
    QFETCH(bool, yes);
    // 50 bytes against the 11 of the fixture's file, so the root's size tells which of the two is
    // in the tree.
    WriteFile(fs::path(Scratch.path().toStdString()) / "other" / second.toStdString(), 50);
    TForm3* page = NewPage();
    page->DropPaths({(Fixture / "a-file.dat").string()});
    Dialogs->AnswerBox(yes ? TMsgAnswer::Yes : TMsgAnswer::No);
    const size_t mark = Dialogs->Calls.size();
    page->DropPaths(
        {(fs::path(Scratch.path().toStdString()) / "other" / second.toStdString()).string()});
    // The question names the element already in the tree, in its own spelling, even when the
    // dropped name differs in case. After Yes the dropped spelling takes its place.
    QCOMPARE(BoxesSince(mark), QStringList{"Замена элемента: В данной ветке уже присутствует "
                                           "элемент \"a-file.dat\".\rЗаменить его?"});
    QCOMPARE(ChildTexts(page->Root()), QStringList{yes ? second : "a-file.dat"});
    QCOMPARE(page->Root()->Data.Size, int64_t(yes ? 50 : 11));
  }

  void missingPathStaysAFileAndRootIsRefused() {
    TForm3* page = NewPage();
    // Both paths go in one call, so refusing the root must not lose the other. Only the root is
    // listed as left out; the missing path gets a node of size 0.
    page->DropPaths({"/no/such/thing", "/"});
    QCOMPARE(ChildTexts(page->Root()), QStringList{"thing"});
    QCOMPARE(page->Root()->ChildNode(0)->Kind(), int(kFile));
    QCOMPARE(page->Root()->Data.Size, int64_t(0));
    QCOMPARE(page->LeftOut().size(), size_t(1));
    QVERIFY(page->LeftOut()[0].contains("\"/\""));
  }

  void newFolderNames() {
    TForm3* page = NewPage();
    for (int i = 0; i < 3; ++i) {
      // Selected again each round, so that the three folders become siblings and the second and
      // third need a number.
      page->TreeView1->setCurrentItem(page->Root());
      page->N4Click();
      // Escape ends the name editor and the proposed name stays. The editor is reached as the
      // widget that has the focus.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QCOMPARE(ChildTexts(page->Root()),
             (QStringList{"Новая папка", "Новая папка 1", "Новая папка 2"}));
  }

  void renameRules_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("question");  // -1 none, 0 answered No, 1 answered Yes
    QTest::newRow("empty keeps") << ""
                                 << "one.txt" << -1;
    QTest::newRow("spaces keep") << "   "
                                 << "one.txt" << -1;
    QTest::newRow("unchanged asks nothing") << "one.txt"
                                            << "one.txt" << -1;
    // Ten characters between a and b are dropped and the rest is accepted without a question.
    QTest::newRow("forbidden characters dropped") << "a\"*/:;<>?\\|b"
                                                  << "ab" << -1;
    QTest::newRow("clash, no") << "deep"
                               << "one.txt" << 0;
    // The folder "deep" differs from the typed name in case only and still counts as a clash.
    QTest::newRow("clash in case, yes") << "DEEP"
                                        << "DEEP" << 1;
  }
  void renameRules() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, question);
    const fs::path dir = fs::path(Scratch.path().toStdString()) / "rename";
    WriteFile(dir / "one.txt", 1);
    WriteFile(dir / "deep" / "two.txt", 2);
    TForm3* page = NewPage();
    page->DropPaths({dir.string()});
    TNodeItem* folder = page->Root()->ChildNode(0);
    TNodeItem* file = Child(folder, "one.txt");
    page->TreeView1->setCurrentItem(file);
    page->N1Click();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // With the old name cleared, the row that types nothing really submits an empty name.
    editor->clear();
    QTest::keyClicks(editor, typed);
    if (question >= 0) Dialogs->AnswerBox(question == 1 ? TMsgAnswer::Yes : TMsgAnswer::No);
    const size_t mark = Dialogs->Calls.size();
    QTest::keyClick(editor, Qt::Key_Return);
    // In the rows that keep the name this holds from the start, so it is the wait below that lets
    // the edit finish before the counts are compared.
    QTRY_VERIFY(Child(folder, expected) != nullptr);
    QTest::qWait(20);  // the edit's end runs on the next loop turn
    QCOMPARE(BoxesSince(mark).size(), qsizetype(question >= 0 ? 1 : 0));
    QCOMPARE(Child(folder, expected)->Kind(), int(kFile));
    // There are two children at the start. Yes removes the folder "deep" with its content, leaving
    // only the renamed file; in the other rows both stay.
    QCOMPARE(folder->childCount(), question == 1 ? 1 : 2);
    CheckSizes(page->Root());
  }

  // Next while a name is still being edited: the new name is the one handed over.
  void nameInTheEditorCountsAtNext() {
    TForm3* page = NewPage();
    page->DropPaths({(Fixture / "a-file.dat").string()});
    page->TreeView1->setCurrentItem(page->Root()->ChildNode(0));
    page->N1Click();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // Return is not pressed, so the editor is still open when GetIsoFile is called and has to be
    // committed there.
    editor->setText("edited.dat");
    Dialogs->AnswerDialog("");  // the save dialog, cancelled
    QVERIFY(!page->GetIsoFile());
    QCOMPARE(page->Root()->ChildNode(0)->text(0), QString("edited.dat"));
    // The burner already holds the new name although the save dialog was cancelled: its tree is
    // filled before the dialog is shown.
    QVERIFY(Frame->Burner().FindEntry(Frame->Burner().RootDirectory, "edited.dat"));
  }

  void moveRules() {
    TForm3* page = NewPage();
    page->DropPaths({Fixture.string()});
    TNodeItem* top = page->Root()->ChildNode(0);
    TNodeItem* b = Child(top, "b-folder");
    TNodeItem* deep = Child(b, "deep");
    TNodeItem* d = Child(top, "D-folder");
    TNodeItem* sibling = Child(top, "a-file.dat");
    // A move is refused onto the node itself, anywhere below it, or to the folder it is already
    // in, which is also what a sibling file stands for. The root cannot be dragged. The last case
    // is allowed because the file "three" stands for D-folder.
    struct Case {
      TNodeItem* dragged;
      TNodeItem* over;
      bool allowed;
    } cases[] = {
        {b, b, false},       {b, deep, false},   {b, Child(deep, "two.bin"), false},
        {b, sibling, false}, {b, top, false},    {page->Root(), d, false},
        {b, d, true},        {sibling, b, true}, {deep, Child(d, "three"), true},
    };
    for (const Case& c : cases) QCOMPARE(page->CanMove(c.dragged, c.over), c.allowed);
    // Expanded first, so that the later check for a collapsed node shows an effect of the move.
    b->setExpanded(true);
    page->MoveByDrag(b, Child(d, "three"));  // a file target means its folder
    // The same node is moved, not a copy of it, so the pointer taken before the move is still
    // good.
    QCOMPARE(b->ParentNode(), d);
    QCOMPARE(b->Kind(), int(kFolder));
    QVERIFY(!b->isExpanded());
    QCOMPARE(ChildTexts(d), (QStringList{"b-folder", "three"}));
    CheckSizes(page->Root());
  }

  void deleteSelectionOnceAndCollapseEmptied() {
    TForm3* page = NewPage();
    page->DropPaths({Fixture.string()});
    TNodeItem* top = page->Root()->ChildNode(0);
    TNodeItem* b = Child(top, "b-folder");
    b->setExpanded(true);
    page->TreeView1->clearSelection();
    // The folder is selected together with a child and a grandchild. Deleting the folder takes
    // both with it, so the page must not delete them a second time.
    b->setSelected(true);
    Child(b, "one.txt")->setSelected(true);
    Child(Child(b, "deep"), "two.bin")->setSelected(true);
    page->N2Click();
    QVERIFY(!Child(top, "b-folder"));
    CheckSizes(page->Root());
    TNodeItem* d = Child(top, "D-folder");
    d->setExpanded(true);
    page->TreeView1->clearSelection();
    Child(d, "three")->setSelected(true);
    page->N2Click();
    QCOMPARE(d->childCount(), 0);
    // The kind does not follow from having children: an emptied folder is still a folder.
    QCOMPARE(d->Kind(), int(kFolder));
  }

  void addFilesWithRootSelectedGoesToTheTop() {
    TForm3* page = NewPage();
    page->DropPaths({(Fixture / "b-folder").string()});
    page->TreeView1->setCurrentItem(page->Root());
    // The scripted dialog chooses one file at a time.
    Dialogs->AnswerDialog(QString::fromStdString((Fixture / "a-file.dat").string()));
    page->N6Click();
    Dialogs->AnswerDialog(QString::fromStdString((Fixture / "Мой файл.txt").string()));
    page->TreeView1->setCurrentItem(page->Root());
    page->N6Click();
    // The file added last stands before the one added earlier, so additions are sorted in and not
    // appended.
    QCOMPARE(ChildTexts(page->Root()), (QStringList{"b-folder", "Мой файл.txt", "a-file.dat"}));
    CheckSizes(page->Root());
  }

  void sortIgnoresCaseFoldersFirst() {
    const fs::path dir = fs::path(Scratch.path().toStdString()) / "sort";
    // Plain byte order would put capitals first and give Beta, Zeta, alpha and Dogs, birds, zoo,
    // so the expected lists can only come from a comparison that ignores case.
    for (const char* f : {"Zeta.txt", "alpha.txt", "Beta.txt"}) WriteFile(dir / f, 1);
    for (const char* f : {"Dogs", "birds", "zoo"}) WriteFile(dir / f / "x", 1);
    TForm3* page = NewPage();
    page->DropPaths({dir.string()});
    QCOMPARE(ChildTexts(page->Root()->ChildNode(0)),
             (QStringList{"birds", "Dogs", "zoo", "alpha.txt", "Beta.txt", "Zeta.txt"}));
  }

  void menuStatePerKind() {
    TForm3* page = NewPage();
    page->DropPaths({(Fixture / "b-folder").string()});
    // The root can be renamed but neither removed nor opened, a folder can also be removed, and
    // only a file can be opened.
    struct Case {
      TNodeItem* node;
      bool rename, remove, open;
    } cases[] = {{page->Root(), true, false, false},
                 {page->Root()->ChildNode(0), true, true, false},
                 {Child(page->Root()->ChildNode(0), "one.txt"), true, true, true}};
    for (const Case& c : cases) {
      page->TreeView1->setCurrentItem(c.node);
      page->UpdateMenuState();
      QCOMPARE(page->N1->isEnabled(), c.rename);
      QCOMPARE(page->N2->isEnabled(), c.remove);
      QCOMPARE(page->N11->isEnabled(), c.open);
    }
  }

  void emptyProjectIsRefused() {
    TForm3* page = NewPage();
    // No answer for a save dialog is queued, as the refusal comes before one would be shown.
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    const size_t mark = Dialogs->Calls.size();
    QVERIFY(!page->GetIsoFile());
    QCOMPARE(BoxesSince(mark), QStringList{"Запись невозможна: Проект пуст"});
  }

  // The hand-over: new names (with and without an extension), a vanished file, folders of
  // empty folders, what the burner refuses, and the save dialog.
  void handOver() {
    const fs::path dir = fs::path(Scratch.path().toStdString()) / "handover";
    WriteFile(dir / "keep.txt", 10);
    WriteFile(dir / "noext", 20);
    WriteFile(dir / "gone.txt", 30);
    // The disk allows two names that differ only in case, the project does not. This pair brings
    // the ALREADY IN PROJECT line, and the folder itself is still handed over.
    WriteFile(dir / "case" / "a.txt", 1);
    WriteFile(dir / "case" / "A.TXT", 2);
    fs::create_directories(dir / "hollow" / "inner");
    // 124 characters with the extension. The burner cuts the stem and keeps the extension: 99
    // letters and ".txt" make 103.
    WriteFile(dir / (std::string(120, 'L') + ".txt"), 4);
    WriteFile(dir / "huge.bin", 0);
    // The cast has to come before the shift: the result, 4294967296, does not fit in a 32-bit int.
    fs::resize_file(dir / "huge.bin", int64_t(4) << 30);  // sparse
    TForm3* page = NewPage();
    page->DropPaths({dir.string()});
    TNodeItem* top = page->Root()->ChildNode(0);
    Child(top, "keep.txt")->setText(0, "renamed.txt");
    Child(top, "noext")->setText(0, "plain");
    // Removed after the drop, so the tree still has a node for it and the loss shows only at the
    // hand-over.
    fs::remove(dir / "gone.txt");

    const QString gone = "Файл не найден: Файл \"" +
                         QString::fromStdString((dir / "gone.txt").string()) +
                         "\" не найден.\rВозможно он был перемещен или удален.";
    // The answers are used in the order of the questions: Ok for the vanished file, then No to the
    // report, which ends the attempt before any save dialog.
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    Dialogs->AnswerBox(TMsgAnswer::No);
    size_t mark = Dialogs->Calls.size();
    QVERIFY(!page->GetIsoFile());
    QStringList boxes = BoxesSince(mark);
    QCOMPARE(boxes.size(), qsizetype(2));
    QCOMPARE(boxes[0], gone);
    const QString& report = boxes[1];
    QVERIFY2(
        report.startsWith("Запись невозможна: Следующие файлы и каталоги не будут записаны:") &&
            report.contains("ALREADY IN PROJECT") &&
            report.contains("\rСледующие имена будут сокращены:\r\"" + QString(120, 'L') +
                            ".txt\" -> \"" + QString(99, 'L') + ".txt\"") &&
            report.endsWith("\rПродолжить?"),
        qPrintable(report));

    // Each new attempt asks both boxes again, so their answers have to be queued every time.
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    Dialogs->AnswerBox(TMsgAnswer::Yes);
    Dialogs->AnswerDialog("");  // cancelled: the page stays
    QVERIFY(!page->GetIsoFile());
    const QString iso = Scratch.path() + "/out.iso";
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    Dialogs->AnswerBox(TMsgAnswer::Yes);
    Dialogs->AnswerDialog(iso);
    QVERIFY(page->GetIsoFile());
    QCOMPARE(IsoFileName, iso);

    TZenloCDBurner& burner = Frame->Burner();
    TDEntry* handed = burner.FindDirectory("\\handover");
    QVERIFY(handed);
    QVERIFY(burner.FindEntry(handed, "renamed.txt"));
    // The burner stores a name without an extension with a dot at its end, so the lookup needs the
    // dot.
    QVERIFY(burner.FindEntry(handed, "plain."));
    QVERIFY(!burner.FindEntry(handed, "keep.txt"));
    QVERIFY(!burner.FindEntry(handed, "noext."));
    // Holds nothing but an empty folder, so it is not handed over.
    QVERIFY(!burner.FindDirectory("\\handover\\hollow"));
    QVERIFY(burner.FindDirectory("\\handover\\case"));
  }
};

// Supplies main with a QApplication made before the first test, which the widgets need. The moc
// include has to follow because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(AddFilesTest)
#include "add_files_test.moc"
