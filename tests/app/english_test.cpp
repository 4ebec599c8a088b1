// The wizard in English: every page of every task and every message box shows the texts of the
// translation file and nothing in Russian; every Russian text of the sources is in that file.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "add_files.h"
#include "app_fixture.h"
#include "burn_options.h"
#include "choose_task.h"
#include "erase_options.h"
#include "help.h"
#include "info.h"
#include "language.h"
#include "layout_check.h"
#include "process.h"
#include "pump.h"
#include "sessions.h"

using namespace apptest;

namespace {

const QRegularExpression kCyrillic("[\\x{0400}-\\x{04FF}]");

// The texts of the translation file: Russian sources or English translations.
QStringList TranslationFileTexts(const QString& Element) {
  QStringList texts;
  QFile file(ORVENNA_SOURCE_DIR "/app/orvenna_en.ts");
  if (!file.open(QIODevice::ReadOnly)) return texts;
  QXmlStreamReader xml(&file);
  bool inside = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == Element) {
      inside = true;
      texts << QString();
    } else if (inside && xml.isStartElement() && xml.name() == u"byte") {
      // <byte value="xd"/>: a character XML cannot hold, in hexadecimal.
      texts.back() +=
          QChar(xml.attributes().value("value").toString().remove(0, 1).toInt(nullptr, 16));
    } else if (inside && xml.isCharacters()) {
      texts.back() += xml.text();
    } else if (xml.isEndElement() && xml.name() == Element) {
      inside = false;
    }
  }
  return texts;
}

// The English texts as patterns, "%1" standing for any text.
std::vector<QRegularExpression> TranslationPatterns() {
  std::vector<QRegularExpression> patterns;
  for (const QString& text : TranslationFileTexts("translation")) {
    QStringList pieces = text.split(QRegularExpression("%\\d"));
    for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
    patterns.emplace_back(QRegularExpression::anchoredPattern(pieces.join(".*")),
                          QRegularExpression::DotMatchesEverythingOption);
  }
  return patterns;
}

// The string literals of a C++ file, adjacent ones joined, escapes read; comments skipped.
QStringList StringLiterals(const QString& Code) {
  QStringList literals;
  bool joining = false;  // only blanks since the last literal ended
  for (qsizetype i = 0; i < Code.size(); ++i) {
    const QChar c = Code[i];
    if (Code.mid(i, 2) == "//") {
      i = Code.indexOf('\n', i);
      if (i < 0) break;
    } else if (Code.mid(i, 2) == "/*") {
      i = Code.indexOf("*/", i + 2) + 1;
      if (i <= 0) break;
    } else if (c == '\'' || c == '"') {
      QString text;
      for (++i; i < Code.size() && Code[i] != c; ++i) {
        if (Code[i] == '\\' && i + 1 < Code.size()) {
          const QChar e = Code[++i];
          text += e == 'r' ? QChar('\r') : e == 'n' ? QChar('\n') : e == 't' ? QChar('\t') : e;
        } else {
          text += Code[i];
        }
      }
      if (c == '\'') continue;
      if (joining)
        literals.back() += text;
      else
        literals << text;
      joining = true;
      continue;
    }
    if (!c.isSpace()) joining = false;
  }
  return literals;
}

QString Plain(const QString& Text) {
  if (!Qt::mightBeRichText(Text)) return Text;
  QTextDocument document;
  document.setHtml(Text);
  return document.toPlainText();
}

}  // namespace

class EnglishTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TUiLanguage> Language;
  std::unique_ptr<TEmulatedWriter> Writer;
  std::unique_ptr<TScriptedDialogs> Dialogs;
  std::unique_ptr<TForm1> Frame;
  std::vector<QRegularExpression> Patterns = TranslationPatterns();
  // Texts that come from the disc, the drive or the user's files, not from the wizard.
  QStringList Data;

  template <class Page>
  Page* Current() const {
    return CurrentPage<Page>(*Frame);
  }

  // A text of ours: a translation (placeholders filled in), or a line or " - " part of one, or
  // no words at all (figures), or data.
  bool Ours(const QString& Text) const {
    // Speeds ("16X", "4x") and times ("3:46 PM") count as figures.
    static const QRegularExpression figures("\\d[xX]\\b|\\b[AP]M\\b");
    if (!QString(Text).remove(figures).contains(QRegularExpression("[A-Za-z]"))) return true;
    if (Data.contains(Text)) return true;
    for (const QRegularExpression& p : Patterns)
      if (p.match(Text).hasMatch()) return true;
    for (const QString& separator : {QString("\r"), QString("\n"), QString(" - ")})
      if (const QStringList parts = Text.split(separator); parts.size() > 1)
        return std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return Ours(p); });
    return false;
  }

  void CheckText(const QString& Where, const QString& Text) {
    QVERIFY2(!Text.contains(kCyrillic), qPrintable(Where + ": Russian text \"" + Text + "\""));
    QVERIFY2(Ours(Text), qPrintable(Where + ": not a translation \"" + Text + "\""));
  }

  // Every text of Root and its widgets: captions, buttons, items, headers, tool tips, actions.
  void CheckWidgets(QWidget& Root) {
    QList<QWidget*> widgets = Root.findChildren<QWidget*>();
    widgets.prepend(&Root);
    for (QWidget* w : widgets) {
      const QString where = QString(w->metaObject()->className()) + " " + w->objectName();
      CheckText(where + " title", w->windowTitle());
      CheckText(where + " tool tip", w->toolTip());
      for (QAction* a : w->actions()) {
        CheckText(where + " action", a->text());
        CheckText(where + " action tip", a->toolTip());
      }
      if (auto* label = qobject_cast<QLabel*>(w)) CheckText(where, Plain(label->text()));
      if (auto* button = qobject_cast<QAbstractButton*>(w)) CheckText(where, button->text());
      if (auto* edit = qobject_cast<QLineEdit*>(w)) CheckText(where, edit->text());
      if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i) CheckText(where + " item", combo->itemText(i));
      if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        for (int c = 0; c < tree->columnCount(); ++c)
          CheckText(where + " header", tree->headerItem()->text(c));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
          for (int c = 0; c < tree->columnCount(); ++c) {
            CheckText(where + " item", (*it)->text(c));
            CheckText(where + " item tip", (*it)->toolTip(c));
          }
      }
      if (QTest::currentTestFailed()) return;
    }
  }

  // The page as it is now: its texts checked and its picture taken.
  void Look(const QString& Name) {
    CheckWidgets(*Frame);
    if (QTest::currentTestFailed()) return;
    Grab(*Frame, "english-" + Name);
  }

  // The boxes and dialogs asked so far: texts and captions (filters) of the translation.
  void CheckDialogs() {
    for (const TDialogCall& call : Dialogs->Calls) {
      CheckText("box text", call.Text);
      CheckText("box caption", call.Caption);
    }
  }

  // Waits for the page's drive work to end (it starts on the first loop turn after the page
  // shows).
  static bool Settled() {
    QCoreApplication::processEvents();
    return QTest::qWaitFor([] { return !WizardBusy(); });
  }

  void Open(int Task) {
    Frame = std::make_unique<TForm1>(EmulatedSetup());
    Frame->show();
    for (const QString& name : DriveNames) Data << name;
    auto* tasks = Current<TForm2>();
    QVERIFY(tasks);
    QTest::mouseClick(tasks->Rows()[Task], Qt::LeftButton);
  }
  void Next() {
    Frame->PngSpeedButton1Click();
    QVERIFY(Settled());
  }
  void RunToTheEnd(const QString& Name) {
    Frame->PngSpeedButton1Click();
    auto* process = Current<TForm5>();
    QVERIFY(process);
    Look(Name + "-running");
    QVERIFY(QTest::qWaitFor([&] { return process->Finished(); }, 120000));
    Look(Name + "-done");
  }
  QString File(const QString& Name, const std::string& Content) {
    WriteFile(Writer->Scratch(Name).toStdString(), Content);
    Data << Name << Writer->Scratch(Name);
    return Writer->Scratch(Name);
  }
  // The add-files page with one file dropped, its side panel showing the file.
  void FillProject(const QString& Name) {
    auto* page = Current<TForm3>();
    QVERIFY(page);
    page->DropPaths({File("readme.txt", "read me\n").toStdString()});
    QVERIFY(QTest::qWaitFor([&] { return !WizardBusy() && page->Root()->Data.Size > 0; }));
    auto* tree = page->findChild<QTreeWidget*>();
    QVERIFY(tree);
    QTreeWidgetItem* file = tree->findItems("readme.txt", Qt::MatchRecursive).value(0);
    QVERIFY(file);
    page->RefreshTimerTimer();  // the project size, as the timer shows it
    tree->setCurrentItem(file);
    Look(Name + "-file");
    tree->setCurrentItem(page->Root());
    Look(Name + "-project");
  }

 private slots:
  void init() {
    Language = std::make_unique<TUiLanguage>(ORVENNA_BIN_DIR, QLocale(QLocale::English));
    QVERIFY(EnglishTexts());
    Writer = std::make_unique<TEmulatedWriter>(1);
    Dialogs = std::make_unique<TScriptedDialogs>();
    // Names that are the same in both languages: the new project's, the medium kinds of the
    // drive's capabilities, and the engine's volume texts.
    Data = QStringList{"Orvenna", "New", "https://orvenna.example.org/", "DVD", "Test", "ORVENNA"};
    for (const char* name : MediaTypeNames) Data << name;
  }
  void cleanup() {
    Frame.reset();
    CheckDialogs();
    Dialogs->Check();
    Dialogs.reset();
    Writer.reset();
    Language.reset();
  }

  void TaskPage() {
    Open(0);
    Look("task");
  }

  void NewDisc() {
    Writer->Insert(0, "cd-r");
    Open(0);
    Next();
    Look("add-files-empty");
    // Next with nothing to record.
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    Frame->PngSpeedButton1Click();
    QVERIFY(Current<TForm3>());
    FillProject("add-files");
    Next();
    QVERIFY(Current<TForm4>());
    Look("burn-options");
    RunToTheEnd("record");
    const QString faults = LayoutFaults(*Current<TForm5>()->BurnPanel->parentWidget());
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
  }

  // A used CD-RW erased first, then recorded and verified: the three panels fit the page.
  void EraseRecordVerify() {
    Writer->Insert(0, "cd-rw");
    Writer->Cli({"burn", File("old.txt", "old\n")});
    Open(0);
    Next();
    FillProject("three-panels");
    Next();
    auto* options = Current<TForm4>();
    QVERIFY(options);
    QTest::mouseClick(options->CheckBox1, Qt::LeftButton);
    RunToTheEnd("three-panels");
    auto* process = Current<TForm5>();
    QVERIFY(process->ErasePanel->isVisible() && process->VerifyPanel->isVisible());
    QTest::qWait(0);  // the layout of the erase panel down to one line
    Look("three-panels-end");
    process->BufferHealth->setText(
        "Drive buffer: lowest 100%, empty 999 times; average 22,160 KB/s");
    QTest::qWait(0);
    const QString faults = LayoutFaults(*process->BurnPanel->parentWidget());
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
  }

  void ContinueDisc() {
    Writer->Insert(0, "cd-r");
    Writer->Cli({"burn", File("first.txt", "first\n")});
    Open(1);
    Next();
    Look("continue-files");
    FillProject("continue");
    Next();
    Look("continue-options");
    RunToTheEnd("continue");
  }

  void Erase() {
    Writer->Insert(0, "cd-rw");
    Open(2);
    Next();
    auto* page = Current<TForm7>();
    QVERIFY(page);
    Look("erase-quick");
    page->RadioButton2->click();
    Look("erase-full");
    page->RadioButton1->click();
    RunToTheEnd("erase");
  }

  void EraseRefused() {
    Writer->Insert(0, "cd-r");
    Open(2);
    Next();
    Dialogs->AnswerBox(TMsgAnswer::Ok);
    Frame->PngSpeedButton1Click();
    QCOMPARE(Dialogs->Calls.size(), size_t(1));
  }

  void ImageFile() {
    Writer->Insert(0, "cd-r");
    Open(3);
    Next();
    FillProject("image-files");
    Dialogs->AnswerDialog(Writer->Scratch("project.iso"));
    Next();
    Look("image-options");
    RunToTheEnd("image");
  }

  void RecordImage() {
    Writer->Insert(0, "cd-r");
    Writer->Cli({"image", "-o", Writer->Scratch("a.iso"), File("inside.txt", "inside\n")});
    Open(4);
    Dialogs->AnswerDialog(Writer->Scratch("a.iso"));
    Next();
    Look("record-image-options");
    RunToTheEnd("record-image");
  }

  void InfoAndSessions() {
    Writer->Insert(0, "cd-r");
    Writer->Cli({"burn", File("first.txt", "first\n")});
    Writer->Cli({"continue", File("second.txt", "second\n")});
    Open(5);
    Next();
    auto* info = Current<TForm6>();
    QVERIFY(info);
    QVERIFY(QTest::qWaitFor([&] { return !WizardBusy(); }));
    Look("info");
    Next();
    auto* sessions = Current<TForm8>();
    QVERIFY(sessions);
    auto* tree = sessions->findChild<QTreeWidget*>();
    QVERIFY(tree);
    QVERIFY(QTest::qWaitFor([&] { return tree->topLevelItemCount() > 0; }));
    Look("sessions");
    tree->setCurrentItem(tree->topLevelItem(0));
    Look("sessions-session");
  }

  void InfoWithoutDisc() {
    Open(5);
    Next();
    Look("info-no-disc");
  }

  void Help() {
    Open(0);
    Frame->PngSpeedButton3Click();
    THelpWindow* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* h = qobject_cast<THelpWindow*>(w); h && h->isVisible()) help = h;
    QVERIFY(help);
    QCOMPARE(help->windowTitle(), QString("Orvenna - Help"));
    QVERIFY(!help->toPlainText().contains(kCyrillic));
    QVERIFY(help->toPlainText().contains("Choosing a task"));
    Grab(*help, "english-help");
    help->close();
  }

  void HelpFilesHaveTheSameTopics() {
    QStringList topics[2];
    int side = 0;
    for (const char* name : {"/Orvenna.html", "/Orvenna_en.html"}) {
      QFile file(QString(ORVENNA_BIN_DIR) + name);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QRegularExpression topic("id=\"topic-\\d+\"");
      for (auto it = topic.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        topics[side] << it.next().captured();
      ++side;
    }
    QVERIFY(topics[0].size() >= 16);
    QCOMPARE(topics[1], topics[0]);
  }

  // Every Russian text of the wizard is marked for translation: a string literal with Cyrillic
  // letters that is not a source text of the translation file was left out.
  void EveryRussianTextIsMarked() {
    const QStringList sources = TranslationFileTexts("source");
    QVERIFY(!sources.isEmpty());
    int seen = 0;
    for (const QFileInfo& info :
         QDir(ORVENNA_SOURCE_DIR "/app").entryInfoList({"*.cpp", "*.h"}, QDir::Files)) {
      QFile file(info.filePath());
      QVERIFY(file.open(QIODevice::ReadOnly));
      for (const QString& literal : StringLiterals(QString::fromUtf8(file.readAll()))) {
        if (!literal.contains(kCyrillic)) continue;
        ++seen;
        QVERIFY2(sources.contains(literal),
                 qPrintable(info.fileName() + ": not marked for translation: \"" + literal + "\""));
      }
    }
    QVERIFY(seen > 0);
  }

  // Formats follow the language: English figures with the English units.
  void Figures() {
    QCOMPARE(SizeText(1234567), QString("1.18 MB (1,234,567 bytes)"));
    QCOMPARE(MegabytesText(32), QString("32 MB"));
    QCOMPARE(GroupThousands(-1234567), QString("-1,234,567"));
    QCOMPARE(DescriptorDateText(reinterpret_cast<const uint8_t*>("2026122215463100\0")),
             QString("12/22/2026"));
  }
};

QTEST_MAIN(EnglishTest)
#include "english_test.moc"
