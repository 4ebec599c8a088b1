// One copy per user: a second start (another process) raises the first window and ends; a
// socket left behind by a killed copy does not stop the next start.
#include <signal.h>

#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

#include "app_fixture.h"
#include "orvenna_app.h"
#include "single_instance.h"

using namespace apptest;

namespace {

const QString kName =
    "orvenna-instance-test-" + QString::number(QCoreApplication::applicationPid());

// This test program started again as the wizard, on the emulated writer of State.
void StartWizard(QProcess& Process, const QString& State) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVENNA_VDRIVE_STATE", State);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  Process.setProcessEnvironment(env);
  Process.start(QCoreApplication::applicationFilePath(), {"--wizard", kName});
}

bool Listening(const QString& Name) {
  QLocalSocket socket;
  socket.connectToServer(Name);
  return socket.waitForConnected(200);
}

}  // namespace

class InstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void ASecondStartRaisesTheFirst() {
    TEmulatedWriter writer(1);
    TSingleInstance first(kName);
    int raised = 0;
    QVERIFY(first.Claim([&raised] { ++raised; }));
    QProcess second;
    StartWizard(second, writer.StateDir());
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(raised, 1, 60000);
  }

  void AKilledCopyLeavesNothingInTheWay() {
    TEmulatedWriter writer(1);
    QProcess killed;
    StartWizard(killed, writer.StateDir());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(kName), 120000);
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(60000));
    TSingleInstance next(kName);
    QVERIFY(next.Claim({}));
    QVERIFY(Listening(kName));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && QString(argv[1]) == "--wizard") return RunOrvenna(app, argv[2], EmulatedSetup());
  InstanceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "instance_test.moc"
