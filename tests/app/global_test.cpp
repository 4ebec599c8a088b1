// The shared helpers: sizes, names, numbers in the Russian format, the file and folder
// choosers, and the power-off request.
#include <QtTest>
#include <memory>

#include "app_fixture.h"

using namespace apptest;

// Qt Test runs a check once for each row that its _data twin adds. Helpers that share their name
// with a slot are called with a leading ::, since inside the class the plain name would find the
// slot instead.
class GlobalTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init before each check and each data row, so rows of one table are separated by
  // a reset too.
  void init() { ResetWizardState(); }

  void FileSizeOf_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size");
    // The cast on the first factor keeps the whole product in 64 bits: 5 368 709 120 doesn't fit
    // in 32. Resizing sets that length without writing the data.
    QTest::newRow("sparse 5 GB file") << "file" << qint64(5) * 1024 * 1024 * 1024;
    QTest::newRow("folder") << "folder" << qint64(0);
    QTest::newRow("missing") << "missing" << qint64(0);
  }
  void FileSizeOf() {
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QString path = dir.filePath("item");
    // The "missing" row takes neither branch, so nothing exists at path when its size is asked.
    if (kind == "file") {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    } else if (kind == "folder") {
      QVERIFY(QDir().mkpath(path));
    }
    QCOMPARE(::FileSizeOf(path), size);
  }

  void ExtractItemName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << "/home/u/Документы/отчёт.txt"
                          << "отчёт.txt";
    QTest::newRow("folder") << "/home/u/Документы"
                            << "Документы";
    QTest::newRow("folder with its /") << "/home/u/Документы/"
                                       << "Документы";
    QTest::newRow("bare name") << "name"
                               << "name";
    QTest::newRow("a colon is a name character") << "/tmp/notes:"
                                                 << "notes:";
  }
  void ExtractItemName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(::ExtractItemName(path), name);
  }

  void Numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The helpers run here, while the table is built; Numbers only compares the finished strings.
    QTest::newRow("0") << ::GroupThousands(0) << "0";
    QTest::newRow("999") << ::GroupThousands(999) << "999";
    QTest::newRow("1000") << ::GroupThousands(1000) << "1 000";
    QTest::newRow("123456") << ::GroupThousands(123456) << "123 456";
    QTest::newRow("1234567") << ::GroupThousands(1234567) << "1 234 567";
    QTest::newRow("negative") << ::GroupThousands(-1234) << "-1 234";
    // The divisor depends on the medium: 7056 / 176.4 = 40 for code 2, 11080 / 1385 = 8 for code
    // 11.
    QTest::newRow("CD 7056 KB/s") << SpeedMultipleText(7056, 2) << "40X";
    QTest::newRow("DVD 11080 KB/s") << SpeedMultipleText(11080, 11) << "8X";
    QTest::newRow("MB rounded") << MegabytesText(702.6) << "703 Мб";
    QTest::newRow("MB zero") << MegabytesText(0) << "0 Мб";
    QTest::newRow("size text") << SizeText(1234567890)
                               << QString("1\u00A0177,38 Мб (1 234 567 890 байт)");
  }
  void Numbers() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
  }

  void SpeedTextToKBps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("media");
    QTest::addColumn<int>("kbps");
    QTest::newRow("empty") << "" << 2 << 0;
    // The result comes from the multiple, not from the number in brackets: 16 * 177 = 2832, though
    // the text says 2 822.
    QTest::newRow("16x CD") << "16x (2 822 Кб/с)" << 2 << 2832;
    QTest::newRow("16x DVD") << "16x (22 160 Кб/с)" << 11 << 22160;
    // The comma is read as the decimal point: 2.4 * 1385 = 3324.
    QTest::newRow("decimal comma") << "2,4x (3 324 Кб/с)" << 11 << 3324;
    QTest::newRow("tie to even") << "0,5x" << 3 << 88;  // 88.5
  }
  void SpeedTextToKBps() {
    QFETCH(QString, text);
    QFETCH(int, media);
    QFETCH(int, kbps);
    QCOMPARE(::SpeedTextToKBps(text, static_cast<uint8_t>(media)), kbps);
  }

  void DescriptorDate_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    // The first eight digits give the date, and the time after them isn't shown. The lengths are
    // explicit because DescriptorDateText gets a bare pointer to a 17-byte field, which may hold
    // zeros.
    QTest::newRow("15 June 2007") << QByteArray("2007061512300000\x0C", 17) << "15.06.2007";
    QTest::newRow("blank") << QByteArray(17, ' ') << "";
    QTest::newRow("zeros") << QByteArray(17, '\0') << "";
  }
  void DescriptorDate() {
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QCOMPARE(DescriptorDateText(reinterpret_cast<const uint8_t*>(field.constData())), text);
  }

  void BrowseForFolder_data() {
    QTest::addColumn<QString>("answer");  // "" cancels; "file" chooses a file; "dir" a folder
    QTest::addColumn<bool>("result");
    QTest::newRow("folder") << "dir" << true;
    QTest::newRow("cancelled") << "" << false;
    QTest::newRow("not a folder") << "file" << false;
  }
  void BrowseForFolder() {
    QFETCH(QString, answer);
    QFETCH(bool, result);
    QTemporaryDir dir;
    QFile file(dir.filePath("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString chosen = answer == "dir" ? dir.path() : answer == "file" ? file.fileName() : "";
    TScriptedDialogs dialogs;
    dialogs.AnswerDialog(chosen);
    QString folder = QDir::homePath();
    QCOMPARE(::BrowseForFolder("Выберите каталог", "\\", folder), result);
    // A cancelled dialog leaves folder as it was. Choosing a plain file returns false but still
    // stores its path, so a caller must test the result before using folder.
    QCOMPARE(folder, chosen.isEmpty() ? QDir::homePath() : chosen);
    QCOMPARE(LastFolder, QDir::homePath());  // the folder it opened at
    QCOMPARE(dialogs.Calls.at(0).Kind, QString("folder"));
    QCOMPARE(dialogs.Calls.at(0).Text, QString("Выберите каталог"));
    dialogs.Check();
  }

  void SelectIsoFile() {
    TScriptedDialogs dialogs;
    dialogs.AnswerDialog("/tmp/a.iso");
    QVERIFY(::SelectIsoFile());
    QCOMPARE(IsoFileName, QString("/tmp/a.iso"));
    dialogs.AnswerDialog("");
    QVERIFY(!::SelectIsoFile());
    // Cancelling clears the name chosen before instead of keeping it.
    QCOMPARE(IsoFileName, QString());
    QCOMPARE(dialogs.Calls.at(0).Kind, QString("open"));
    QCOMPARE(dialogs.Calls.at(0).Text, QString("Укажите ISO-образ для записи"));
    QCOMPARE(dialogs.Calls.at(0).Caption, QString("Файлы ISO-образов (*.iso)"));
    dialogs.Check();
  }

  void ShutdownAsksTheLoginManager() {
    TFakeLogind logind;
    QVERIFY(logind.Running());
    ShutdownComputer();
    // Polls with the event loop running until exactly one request is recorded, with the argument
    // false.
    QTRY_COMPARE(logind.Requests, QList<bool>{false});
  }
};

// The .moc include below is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(GlobalTest)
#include "global_test.moc"
