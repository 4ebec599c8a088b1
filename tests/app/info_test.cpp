// The information page on the emulated writer: every medium kind in its states, compared with
// what orvenna-cli disc says of the same disc.
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "app_fixture.h"
#include "choose_task.h"
#include "icons.h"
#include "info.h"
#include "vdrive_control.h"

using namespace apptest;

namespace {

// "caption: text" lines of orvenna-cli disc.
QMap<QString, QString> CliFields(const QString& Output) {
  // Each line is cut at its first colon, so "created: 2026-03-09 14:05:00" keeps the colons of its
  // time. Lines without a caption are skipped, and a repeated caption keeps its last value.
  QMap<QString, QString> fields;
  for (const QString& line : Output.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) fields[line.left(colon)] = line.mid(colon + 1).trimmed();
  }
  return fields;
}

// "359999 blocks (703 MB)" -> "703 Мб".
QString CliMegabytes(const QString& Text) {
  const QRegularExpressionMatch m = QRegularExpression(R"(\((\d+) MB\))").match(Text);
  return m.hasMatch() ? m.captured(1) + " Мб" : "?";
}

}  // namespace

// Every test reaches the information page as a user does, by the row at index 5 of the task page
// and then Next, and reads its labels only once Reading has ended.
class InfoTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TEmulatedWriter> writer;
  std::unique_ptr<TScriptedDialogs> dialogs;

  // An ISO image of one small file with the given volume texts (xorriso, as a peer would make it).
  QString MakeImage(const QString& Name, const QStringList& Options) {
    const QString source = writer->Scratch("src-" + Name);
    QDir().mkpath(source);
    QFile file(source + "/readme.txt");
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("Orvenna test disc\n");
    // Closing flushes QFile's buffer, so xorriso finds the whole text in the file.
    file.close();
    const QString image = writer->Scratch(Name + ".iso");
    QProcess xorriso;
    // -J adds the Joliet descriptor; Media relies on it standing at sector 17, right after the
    // primary one.
    xorriso.start("xorriso", QStringList{"-as", "mkisofs", "-quiet", "-J", "-o", image} + Options +
                                 QStringList{source});
    xorriso.waitForFinished(60000);
    // A failure is only logged and the path is returned all the same, so look for this warning
    // first when a pressed row fails.
    if (xorriso.exitCode() != 0) qWarning("xorriso: %s", xorriso.readAllStandardError().data());
    return image;
  }
  // Overwrites Bytes of Image at Offset.
  static void Patch(const QString& Image, qint64 Offset, const QByteArray& Bytes) {
    // ReadWrite keeps the rest of the image, where WriteOnly alone would truncate it. A failed
    // check here leaves only Patch: the row is marked as failed, but the caller goes on.
    QFile file(Image);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(Offset));
    QCOMPARE(file.write(Bytes), Bytes.size());
  }

 private slots:
  void init() {
    // A new writer for each row, so a disc inserted or burned by one row can't reach the next.
    writer = std::make_unique<TEmulatedWriter>(1);
    dialogs = std::make_unique<TScriptedDialogs>();
  }
  void cleanup() {
    dialogs->Check();
    dialogs.reset();
    writer.reset();
  }

  void Media_data() {
    // The first word is the medium, or "none" or "pressed". The second is what is done to it: burn
    // or close for a recordable disc, the kind of damage for a pressed one.
    QTest::addColumn<QString>("disc");
    QTest::addColumn<QString>("status");  // "Статус:" as the page must show it
    // "*" stands for whatever label orvenna-cli reports; other texts are compared literally.
    QTest::addColumn<QString>("label");   // "Метка диска:"
    QTest::addColumn<bool>("texts");      // the descriptor's texts are shown
    QTest::newRow("no disc") << "none"
                             << "???"
                             << "" << false;
    QTest::newRow("blank CD-R") << "cd-r"
                                << "Открыт"
                                << "" << false;
    QTest::newRow("blank DVD-R") << "dvd-r"
                                 << "Открыт"
                                 << "" << false;
    QTest::newRow("blank DVD-RAM") << "dvd-ram"
                                   << "Открыт"
                                   << "" << false;
    QTest::newRow("appendable CD-R") << "cd-r burn"
                                     << "Открыт"
                                     << "*" << true;
    QTest::newRow("closed CD-R") << "cd-r close"
                                 << "Закрыт"
                                 << "*" << true;
    QTest::newRow("appendable DVD+R") << "dvd+r burn"
                                      << "Открыт"
                                      << "*" << true;
    QTest::newRow("DVD+RW with data") << "dvd+rw burn"
                                      << "Открыт"
                                      << "*" << true;
    // Finalizing this rewritable medium must still show "Открыт", unlike the CD-R above.
    QTest::newRow("closed DVD-RW is open") << "dvd-rw-seq close"
                                           << "Открыт"
                                           << "*" << true;
    QTest::newRow("pressed CD") << "pressed"
                                << "Закрыт"
                                << "Mixed Case Label" << true;
    // A missing label alone doesn't hide the other texts, so texts stays true here.
    QTest::newRow("pressed, no label") << "pressed unlabelled"
                                       << "Закрыт"
                                       << "" << true;
    QTest::newRow("pressed, garbage texts") << "pressed garbage"
                                            << "Закрыт"
                                            << "*" << true;
    QTest::newRow("pressed, not ISO 9660") << "pressed random"
                                           << "Закрыт"
                                           << "" << false;
  }
  void Media() {
    QFETCH(QString, disc);
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(bool, texts);
    const QStringList how = disc.split(' ');
    if (how[0] == "none") {
      QCOMPARE(vdrive_eject(0), 0);
    } else if (how[0] == "pressed") {
      // value(1) gives an empty string for a row of one word, which leaves the image unpatched.
      const QString variant = how.value(1);
      QString image =
          MakeImage("pressed", {"-V", "Mixed Case Label", "-publisher", "PUBLISHER X", "-p",
                                "PREPARER Y", "-A", "APPLICATION Z", "-copyright", "COPY.TXT"});
      if (variant == "unlabelled") {
        // The label is the 32-byte field at offset 40 of a volume descriptor, so the primary one
        // is at 16 * 2048 + 40 = 32808. Both copies are blanked, since one left in place could
        // still supply a label.
        Patch(image, 16 * 2048 + 40, QByteArray(32, ' '));   // primary
        Patch(image, 17 * 2048 + 40, QByteArray(32, '\0'));  // Joliet
      } else if (variant == "garbage") {
        // 563 bytes, from the publisher field at 318 up to the end of the dates at 880. The label
        // at 40 lies outside this range, so it can still be compared. The generator is seeded anew
        // in each run, so the bytes differ every time.
        QByteArray noise(881 - 318, 0);
        for (char& c : noise) c = char(QRandomGenerator::global()->bounded(256));
        Patch(image, 16 * 2048 + 318, noise);
      } else if (variant == "random") {
        // Covers sectors 0 to 63 and with them the descriptors from sector 16 on, so no ISO 9660
        // signature is left to find.
        QByteArray noise(2048 * 64, 0);
        for (char& c : noise) c = char(QRandomGenerator::global()->bounded(256));
        Patch(image, 0, noise);
      }
      writer->InsertPressed(0, image);
    } else {
      writer->Insert(0, qPrintable(how[0]));
      // Rows with the medium alone stay blank; the others get one 100000-byte file burned by
      // orvenna-cli.
      if (how.size() > 1) {
        const QString source = writer->Scratch("files");
        QDir().mkpath(source);
        QFile f(source + "/a.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'a'));
        f.close();
        QStringList args{"burn", "--drive", "0"};
        if (how[1] == "close") args << "--finalize";
        writer->Cli(args << source);
      }
    }
    // Taken once the disc is in its final state and before the window exists; the page is compared
    // with this answer.
    const QMap<QString, QString> cli = CliFields(writer->Cli({"disc", "--drive", "0"}, -1));

    TForm1 frame(EmulatedSetup());
    frame.show();
    QTest::mouseClick(static_cast<TForm2*>(frame.CurrentPage())->Rows()[5], Qt::LeftButton);
    frame.PngSpeedButton1Click();
    auto* page = qobject_cast<TForm6*>(frame.CurrentPage());
    QVERIFY(page);
    QTRY_VERIFY(page->isVisible() && !page->Reading());
    QTRY_VERIFY(!page->Reading());
    // The row's name becomes part of the picture's name: "pressed, no label" gives
    // "info-pressed-no-label".
    Grab(frame, "info-" + QString(QTest::currentDataTag()).replace(' ', '-').remove(','));

    QStringList values;
    for (QLabel* v : page->Values) values << v->text();
    QStringList fields;
    for (QLineEdit* f : page->Fields) fields << f->text();
    QCOMPARE(values[2], status);
    if (how[0] == "none") {
      // Comparing whole lists also fixes their length at six.
      QCOMPARE(values, QStringList(6, "???"));
      QCOMPARE(fields, QStringList(6, ""));
      QCOMPARE(cli.value("media"), QString("UNKNOWN"));
      return;
    }
    // The same disc as orvenna-cli sees it.
    QCOMPARE(values[0], cli.value("media"));
    QCOMPARE(values[3], CliMegabytes(cli.value("capacity")));
    QCOMPARE(values[4], CliMegabytes(cli.value("used")));
    if (status == "Закрыт") QCOMPARE(values[5], QString("0 Мб"));
    // Not the opposite of the line above: that one asks the page's status, this one orvenna-cli's.
    // A disc that the page calls open and orvenna-cli closed gets neither check of its free space.
    if (cli.value("status") != "closed") QCOMPARE(values[5], CliMegabytes(cli.value("free")));
    if (values[0].startsWith("CD")) QCOMPARE(values[1], QString("48X"));
    QVERIFY(values[1].contains(QRegularExpression("^\\d+X$")));
    if (!texts) {
      QCOMPARE(fields, QStringList(6, ""));
      return;
    }
    QCOMPARE(fields[0], label == "*" ? cli.value("label") : label);
    // Garbage texts are shown as they stand (line breaks included, which the comparison with
    // orvenna-cli's lines cannot follow).
    if (how.value(1) == "garbage") return;
    QCOMPARE(fields[1], cli.value("preparer"));
    QCOMPARE(fields[2], cli.value("publisher"));
    QCOMPARE(fields[3], cli.value("copyright"));
    QCOMPARE(fields[5], cli.value("application"));
    const QString created = cli.value("created");  // "yyyy-mm-dd hh:mm:ss"
    // "2026-03-09 14:05:00" gives "09" + "." + "03" + "." + "2026". An absent date must leave the
    // field empty, not show two bare dots.
    QCOMPARE(fields[4], created.isEmpty()
                            ? QString()
                            : created.mid(8, 2) + "." + created.mid(5, 2) + "." + created.left(4));
    // Only the plain "pressed" row gets here, as the blank discs have returned already. Its texts
    // are compared with those given to MakeImage, which catches a mistake that the page and
    // orvenna-cli would share.
    if (how.value(1).isEmpty()) {
      QCOMPARE(fields[1], QString("PREPARER Y"));
      QCOMPARE(fields[2], QString("PUBLISHER X"));
      // As written: the Joliet copy; the primary holds d-characters only, "COPY_TXT".
      QCOMPARE(fields[3], QString("COPY.TXT"));
      QCOMPARE(fields[5], QString("APPLICATION Z"));
      // MakeImage built the image within this row, so its creation date is today.
      QCOMPARE(fields[4], QDate::currentDate().toString("dd.MM.yyyy"));
    }
  }

  void MarksShowTheDriveCapabilities() {
    TForm1 frame(EmulatedSetup());
    frame.show();
    QTest::mouseClick(static_cast<TForm2*>(frame.CurrentPage())->Rows()[5], Qt::LeftButton);
    frame.PngSpeedButton1Click();
    auto* page = qobject_cast<TForm6*>(frame.CurrentPage());
    QTRY_VERIFY(!page->Reading());
    QCOMPARE(page->DriveName->text(), DriveNames.value(DriveIndex));
    // QImage compares size and pixels, so these must be asked for in the same 16 by 16 size as the
    // page's marks.
    const QImage yes = WizardPicture("yes", 16, 16).toImage();
    const QImage no = WizardPicture("no", 16, 16).toImage();
    for (size_t i = 0; i < page->Marks.size(); ++i) {
      const QImage shown = page->Marks[i]->pixmap().toImage();
      QVERIFY(!page->Marks[i]->isHidden());
      // Marks and kMarkFlags run in parallel: the mark at index i shows the capability flag at
      // index i, so both must be changed together.
      QCOMPARE(shown, frame.Burner().HasCapability(TForm6::kMarkFlags[i]) ? yes : no);
    }
  }

  void ADriveThatGoesAwayEndsTheReading() {
    TForm1 frame(EmulatedSetup());
    frame.show();
    QTest::mouseClick(static_cast<TForm2*>(frame.CurrentPage())->Rows()[5], Qt::LeftButton);
    // The emulated writer's drives vanish when their state folder cannot be used, as an
    // unplugged drive does.
    QVERIFY(QDir(writer->StateDir()).removeRecursively());
    // A plain file at the folder's path keeps the folder from being created again. It has to be in
    // place before Next opens the page that reads the drive.
    QFile blocker(writer->StateDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    frame.PngSpeedButton1Click();
    auto* page = qobject_cast<TForm6*>(frame.CurrentPage());
    // The longer limit replaces the default of five seconds; what matters is that the reading
    // ends, not how soon.
    QTRY_VERIFY_WITH_TIMEOUT(!page->Reading(), 60000);
    QStringList values;
    for (QLabel* v : page->Values) values << v->text();
    QCOMPARE(values, QStringList(6, "???"));
    QCOMPARE(StripState(frame), QString("Next Start"));
  }
};

QTEST_MAIN(InfoTest)
#include "info_test.moc"
