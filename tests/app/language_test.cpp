// Which texts the wizard shows: English only where the desktop is not Russian and the
// translation is installed; otherwise everything stays Russian.
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include "global.h"
#include "language.h"
#include "os/program_files.h"

// Each test builds a TUiLanguage from a folder and a locale, then reads the texts through global
// calls. The language is therefore state shared by the whole process, and a test must let its
// object go out of scope before the next one starts.
class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void Choice_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("english");
    const QString bin = ORVENNA_BIN_DIR;
    QTest::newRow("english desktop") << "en_US" << bin << true;
    QTest::newRow("german desktop") << "de_DE" << bin << true;
    QTest::newRow("C locale") << "C" << bin << true;
    QTest::newRow("russian desktop") << "ru_RU" << bin << false;
    QTest::newRow("russian of Ukraine") << "ru_UA" << bin << false;
    // An English desktop alone is not enough: with nothing to load from the folder, the expected
    // texts are the Russian ones.
    QTest::newRow("no translation installed") << "en_US" << QDir::tempPath() + "/none" << false;
  }
  void Choice() {
    QFETCH(QString, desktop);
    QFETCH(QString, folder);
    QFETCH(bool, english);
    {
      const TUiLanguage language(folder, QLocale(desktop));
      QCOMPARE(EnglishTexts(), english);
      // translate() returns its source text when no translator knows it, so the Russian strings in
      // the code need no translation file.
      QCOMPARE(QCoreApplication::translate("TForm1", "Помощь"),
               QString(english ? "Help" : "Помощь"));
      // 1234567 / 1048576 = 1.177, rounded to 1.18; the decimal and thousands separators change
      // with the language too.
      QCOMPARE(SizeText(1234567),
               QString(english ? "1.18 MB (1,234,567 bytes)" : "1,18 Мб (1 234 567 байт)"));
      // The folder here is the real one even in the row without a translation, so the help file
      // has to follow the language in force.
      QCOMPARE(QFileInfo(HelpFile(ORVENNA_BIN_DIR)).fileName(),
               QString(english ? "Orvenna_en.html" : "Orvenna.html"));
    }
    // The inner block has destroyed the language object, and Russian must be back.
    QVERIFY(!EnglishTexts());
    QCOMPARE(QCoreApplication::translate("TForm1", "Помощь"), QString("Помощь"));
  }

  // Installed, the translation and both help files sit in the data folder beside bin/.
  void InstalledLayout() {
    QTemporaryDir prefix;
    const QString bin = prefix.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    const std::string help =
        os::ProgramFileCandidates(bin.toStdString(), os::ProgramFileKind::Data, "Orvenna.html")
            .back();
    const QString data = QFileInfo(QString::fromStdString(help)).path();
    // Stops the test before it creates or copies anything outside the temporary folder.
    QVERIFY(data.startsWith(prefix.path() + "/"));
    QVERIFY(QDir().mkpath(data));
    for (const char* name : {"orvenna_en.qm", "Orvenna.html", "Orvenna_en.html"})
      QVERIFY(QFile::copy(QString(ORVENNA_BIN_DIR "/") + name, data + "/" + name));
    const TUiLanguage language(bin, QLocale(QLocale::English));
    QVERIFY(EnglishTexts());
    QCOMPARE(QCoreApplication::translate("TForm1", "Помощь"), QString("Help"));
    QCOMPARE(HelpFile(bin), data + "/Orvenna_en.html");
  }

  void RussianDesktopReadsTheFirstLanguage() {
    QVERIFY(RussianDesktop(QLocale(QLocale::Russian)));
    QVERIFY(!RussianDesktop(QLocale(QLocale::English)));
    QVERIFY(!RussianDesktop(QLocale::c()));
  }
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
