/*
 * Gives the wizard's tests surroundings they control: an emulated disc writer kept in a temporary
 * folder, scripted answers to boxes and dialogs, a private message bus that takes power-off
 * requests, and helpers for pictures and test files. The writer and the script install themselves
 * process-wide in their constructors and withdraw in their destructors, so they have to outlive
 * the frame that uses them. The QVERIFY and QCOMPARE checks here mark the current test as failed
 * but return only from the function they stand in; a calling test goes on unless it asks
 * QTest::currentTestFailed().
 */
#include "app_fixture.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <fstream>
#include <utility>

#include "vdrive_control.h"

namespace apptest {

TEmulatedWriter::TEmulatedWriter(int Drives) {
  QString state = Folder.filePath("vdrive");
  if (Drives == 0) {
    // A folder below a plain file can never be made.
    QFile blocker(Folder.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    state = blocker.fileName() + "/vdrive";
  }
  // The library the engine loads reads the variable; this process's own copy of the
  // control functions is told directly. Both meet in the folder's files. Qt's own setter,
  // because the test watchdog thread reads the environment under Qt's lock meanwhile.
  qputenv("ORVENNA_VDRIVE_STATE", state.toLocal8Bit());
  vdrive_set_state_dir(state.toLocal8Bit().constData());
  if (Drives == 0) return;
  // The surplus drives are cut off from the top. With Drives 1 and a count of 2, drive1.meta,
  // drive1.live and drive1.img are deleted and drive 0 stays; the second count below confirms that
  // the library noticed.
  const int count = vdrive_drive_count();
  QVERIFY(count >= Drives);
  for (int drive = Drives; drive < count; ++drive)
    for (const char* suffix : {".meta", ".live", ".img"})
      QFile::remove(QString("%1/drive%2%3").arg(state).arg(drive).arg(suffix));
  QCOMPARE(vdrive_drive_count(), Drives);
  for (int drive = 0; drive < Drives; ++drive) QCOMPARE(vdrive_set_time_scale(drive, 0), 0);
}

// This body runs before the member Folder is destroyed, so the control functions and the
// environment let go of the state folder before it is deleted.
TEmulatedWriter::~TEmulatedWriter() {
  vdrive_set_state_dir(nullptr);
  qunsetenv("ORVENNA_VDRIVE_STATE");
}

QString TEmulatedWriter::StateDir() const {
  return Folder.filePath("vdrive");
}

void TEmulatedWriter::Insert(int Drive, const char* Kind) {
  QCOMPARE(vdrive_insert_blank(Drive, Kind), 0);
}

void TEmulatedWriter::InsertPressed(int Drive, const QString& Image) {
  QCOMPARE(vdrive_insert_pressed(Drive, Image.toLocal8Bit().constData()), 0);
}

namespace {

void CopyDrive(int drive, const QString& from, const QString& to) {
  QVERIFY(QDir().mkpath(to));
  for (const char* suffix : {".meta", ".live", ".img"}) {
    const QString name = QString("/drive%1%2").arg(drive).arg(suffix);
    // QFile::copy refuses to overwrite, so a target left by an earlier save or load has to go
    // first.
    QFile::remove(to + name);
    QVERIFY(QFile::copy(from + name, to + name));
  }
}

}  // namespace

// The parameter hides the member of the same name; StateDir() still reads the member, which keeps
// source and target apart.
void TEmulatedWriter::SaveDrive(int Drive, const QString& Folder) const {
  CopyDrive(Drive, StateDir(), Folder);
}

void TEmulatedWriter::LoadDrive(int Drive, const QString& Folder) {
  CopyDrive(Drive, Folder, StateDir());
  // This process's control functions forget what they read of the drive before.
  vdrive_set_state_dir(Folder.toLocal8Bit().constData());
  // Switching back has to come last, or later control calls would work on the saved copy instead
  // of this writer's own files.
  vdrive_set_state_dir(StateDir().toLocal8Bit().constData());
}

QString TEmulatedWriter::Cli(const QStringList& Arguments, int Expected) const {
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVENNA_VDRIVE_STATE", StateDir());
  cli.setProcessEnvironment(env);
  cli.start(ORVENNA_BIN_DIR "/orvenna-cli", Arguments);
  // A run longer than two minutes, like a wrong exit status, only prints a warning; the test fails
  // later, if at all, on what it checks itself.
  if (!cli.waitForFinished(120000)) qWarning("orvenna-cli did not finish");
  const QString out = QString::fromUtf8(cli.readAllStandardOutput());
  if (Expected >= 0 && cli.exitCode() != Expected)
    qWarning("orvenna-cli %s: exit %d\n%s%s", qPrintable(Arguments.join(' ')), cli.exitCode(),
             qPrintable(out), cli.readAllStandardError().constData());
  return out;
}

TFrameSetup EmulatedSetup(bool WithHelp) {
  return {ORVENNA_BIN_DIR "/libwnaspi32.so", WithHelp ? ORVENNA_BIN_DIR : QDir::tempPath()};
}

TScriptedDialogs::TScriptedDialogs() {
  SetDialogService(this);
}

// Passing null keeps the wizard from calling a script that no longer exists.
TScriptedDialogs::~TScriptedDialogs() {
  SetDialogService(nullptr);
}

void TScriptedDialogs::AnswerBox(TMsgAnswer Answer) {
  Boxes.push_back(Answer);
}

void TScriptedDialogs::AnswerDialog(const QString& Path) {
  Paths.push_back(Path);
}

void TScriptedDialogs::Check() {
  // Checked before the leftovers, because a failing QVERIFY2 returns at once and only the first
  // message is reported.
  QVERIFY2(Unexpected.isEmpty(), qPrintable("unexpected: " + Unexpected.join(" | ")));
  QVERIFY2(Boxes.empty() && Paths.empty(), "a scripted answer was not asked for");
}

QStringList TScriptedDialogs::BoxTexts() const {
  QStringList out;
  for (const TDialogCall& c : Calls)
    if (c.Kind == "box") out << c.Caption + ": " + c.Text;
  return out;
}

TMsgAnswer TScriptedDialogs::MessageBox(const QString& Text, const QString& Caption, TMsgIcon Icon,
                                        TMsgButtons Buttons) {
  Calls.push_back({"box", Text, Caption, Icon, Buttons});
  // The hook is emptied before it runs, so a box opened from inside it does not start it again.
  // Such a nested box also takes the front answer, since the outer box reads the queue only
  // afterwards: script the inner answer first.
  if (WhileAsking) std::exchange(WhileAsking, nullptr)();
  if (Boxes.empty()) {
    Unexpected << "box " + Caption + ": " + Text;
    return Buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::No;
  }
  const TMsgAnswer answer = Boxes.front();
  Boxes.pop_front();
  return answer;
}

// The four dialog functions meet here and share one queue of paths. Boxes have a queue of their
// own, so the order between a box and a dialog shows only in Calls.
QString TScriptedDialogs::Dialog(const QString& Kind, const TFileRequest& Request) {
  Calls.push_back({Kind, Request.Title, Request.Filter});
  if (Paths.empty()) {
    Unexpected << Kind + " " + Request.Title;
    return {};
  }
  const QString path = Paths.front();
  Paths.pop_front();
  return path;
}

QString TScriptedDialogs::OpenFile(const TFileRequest& Request) {
  return Dialog("open", Request);
}

QStringList TScriptedDialogs::OpenFiles(const TFileRequest& Request) {
  const QString path = Dialog("open-many", Request);
  // A cancelled dialog gives an empty list, not a list holding one empty path.
  return path.isEmpty() ? QStringList() : QStringList{path};
}

QString TScriptedDialogs::SaveFile(const TFileRequest& Request) {
  return Dialog("save", Request);
}

QString TScriptedDialogs::ExistingFolder(const TFileRequest& Request) {
  return Dialog("folder", Request);
}

namespace {

const char kLogindServer[] = "fake-logind";
const char kLogindClient[] = "fake-logind-client";

}  // namespace

TFakeLogind::TFakeLogind() {
  const QString socket = Folder.filePath("bus");
  const QString address = "unix:path=" + socket;
  Daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address});
  // Each early return leaves Registered false, which a test sees through Running().
  if (!Daemon.waitForStarted()) return;
  // The socket file appears when the daemon binds it, a moment before it listens: connect until
  // the bus answers (a loaded machine can stretch that moment).
  const bool connected = QTest::qWaitFor(
      [&] {
        if (QDBusConnection(kLogindServer).isConnected()) return true;
        // A failed attempt leaves its connection under this name, and connectToBus would hand that
        // one back; dropping it makes the next try a new one.
        QDBusConnection::disconnectFromBus(kLogindServer);
        return QFile::exists(socket) &&
               QDBusConnection::connectToBus(address, kLogindServer).isConnected();
      },
      60000);
  if (!connected) return;
  QDBusConnection server(kLogindServer);
  Registered =
      server.registerService("org.freedesktop.login1") &&
      server.registerObject("/org/freedesktop/login1", this, QDBusConnection::ExportAllSlots);
  // A second connection with its own name makes the wizard a separate client of the bus, so its
  // request travels through the daemon to the server connection.
  SetPowerOffBus(QDBusConnection::connectToBus(address, kLogindClient));
}

TFakeLogind::~TFakeLogind() {
  QDBusConnection::disconnectFromBus(kLogindClient);
  QDBusConnection::disconnectFromBus(kLogindServer);
  // The daemon is stopped after both connections are closed, and waited for so that it is gone
  // before its socket folder is removed.
  Daemon.terminate();
  Daemon.waitForFinished();
}

void Grab(QWidget& Widget, const QString& Name) {
  const QString folder = ORVENNA_PNG_DIR;
  QVERIFY(QDir().mkpath(folder));
  QVERIFY(Widget.grab().save(folder + "/" + Name + ".png"));
}

QString StripState(const TForm1& Frame) {
  QStringList out;
  const std::pair<const QToolButton*, const char*> buttons[] = {{Frame.PngSpeedButton1, "Next"},
                                                                {Frame.PngSpeedButton2, "Start"},
                                                                {Frame.PngSpeedButton4, "Stop"},
                                                                {Frame.PngSpeedButton5, "Done"}};
  // isHidden() looks at the button's own state, so the result does not depend on the frame being
  // on screen.
  for (const auto& [button, name] : buttons)
    if (!button->isHidden()) out << QString(name) + (button->isEnabled() ? "" : "-");
  return out.join(' ');
}

void WriteFile(const std::filesystem::path& Path, const std::string& Content) {
  std::filesystem::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Content;
}

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Pattern(size_t Bytes, int Seed) {
  std::string s(Bytes, '\0');
  // The last term tells blocks apart: 2048 * 131 is a multiple of 256, so without it each 2048
  // bytes would repeat the ones before. With Seed 1, byte 0 is 7 and byte 2048 is 8.
  for (size_t i = 0; i < Bytes; ++i)
    s[i] = static_cast<char>((i * 131 + Seed * 7 + i / 2048) & 0xFF);
  return s;
}

}  // namespace apptest
