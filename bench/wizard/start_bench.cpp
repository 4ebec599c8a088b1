// Start-up of the wizard and the information page's drive reading:
// - the time from starting the process until the task page is shown, with the emulated
//   writer's two drives, against the whole run of "xorriso -devices" in the same rounds
//   (median of each and the ratio of the medians);
// - the longest pause of the event loop while the information page reads the drive, with a
//   blank disc and with a pressed data CD, at real-time speed of the emulated drive.
//
//   build/release/bin/start_bench [--runs N]
//
// Runs on the offscreen platform in a state folder of its own.
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "choose_task.h"
#include "global.h"
#include "info.h"
#include "main.h"

namespace {

double MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

TFrameSetup BenchSetup() {
  const QString bin = QCoreApplication::applicationDirPath();
  return {(bin + "/libwnaspi32.so").toStdString(), bin};
}

// Child: the frame up to its task page, then the moment it was shown on standard output.
int ShowTaskPage(QApplication& App) {
  TForm1 frame(BenchSetup());
  frame.show();
  QCoreApplication::processEvents();
  if (!qobject_cast<TForm2*>(frame.CurrentPage()) || DriveNames.size() != 2) return 1;
  std::printf("%.3f\n", MonotonicMs());
  return 0;
}

// Child: the information page reading the selected drive, timed by a 1 ms ticker.
int ReadInfo(QApplication& App) {
  TForm1 frame(BenchSetup());
  frame.show();
  QCoreApplication::processEvents();
  TaskType = 5;
  frame.PngSpeedButton1Click();
  auto* page = qobject_cast<TForm6*>(frame.CurrentPage());
  if (!page) return 1;
  double longest = 0;
  QElapsedTimer gap, total;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, gap.nsecsElapsed() / 1e6);
    gap.restart();
  });
  gap.start();
  total.start();
  ticker.start();
  while (page->Reading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  longest = std::max(longest, gap.nsecsElapsed() / 1e6);
  std::printf("%.3f %.3f %s\n", longest, total.nsecsElapsed() / 1e6,
              qPrintable(page->Values[0]->text()));
  return 0;
}

QString RunChild(const QString& Mode, const QString& State, double* StartedMs = nullptr) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVENNA_VDRIVE_STATE", State);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  if (StartedMs) *StartedMs = MonotonicMs();
  child.start(QCoreApplication::applicationFilePath(), {Mode});
  child.waitForFinished(120000);
  return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

double RunXorrisoMs() {
  QProcess xorriso;
  const double started = MonotonicMs();
  xorriso.start("xorriso", {"-devices"});
  xorriso.waitForFinished(60000);
  return MonotonicMs() - started;
}

void Tool(const QString& State, const QStringList& Arguments) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVENNA_VDRIVE_STATE", State);
  tool.setProcessEnvironment(env);
  tool.start(QCoreApplication::applicationDirPath() + "/orvenna-vdrive", Arguments);
  tool.waitForFinished(60000);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.value(1) == "--child-start") return ShowTaskPage(app);
  if (args.value(1) == "--child-info") return ReadInfo(app);
  int runs = 11;
  if (args.value(1) == "--runs") runs = std::max(1, args.value(2).toInt());

  QTemporaryDir work;
  const QString state = work.filePath("state");
  Tool(state, {"list"});  // the two default drives
  std::vector<double> wizard, xorriso;
  for (int i = 0; i < runs; ++i) {
    double started = 0;
    const double shown = RunChild("--child-start", state, &started).toDouble();
    if (shown > 0) wizard.push_back(shown - started);
    xorriso.push_back(RunXorrisoMs());
  }
  std::printf("start until the task page is shown: median %.1f ms (%zu runs)\n", Median(wizard),
              wizard.size());
  std::printf("xorriso -devices, whole run:        median %.1f ms\n", Median(xorriso));
  std::printf("ratio wizard / xorriso:             %.2f\n", Median(wizard) / Median(xorriso));

  // The default drive is drive 1; a blank DVD+RW first, then a pressed data CD.
  QDir().mkpath(work.filePath("src"));
  QProcess mk;
  mk.start("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-V", "Bench", "-o",
                       work.filePath("disc.iso"), QCoreApplication::applicationFilePath()});
  mk.waitForFinished(60000);
  for (const QString& disc : {QString("blank"), QString("pressed")}) {
    if (disc == "pressed") Tool(state, {"insert", "1", "--pressed", work.filePath("disc.iso")});
    std::vector<double> gaps, totals;
    QString media;
    for (int i = 0; i < std::min(runs, 5); ++i) {
      const QStringList out = RunChild("--child-info", state).split(' ');
      gaps.push_back(out.value(0).toDouble());
      totals.push_back(out.value(1).toDouble());
      media = out.value(2);
    }
    std::printf(
        "information page, %s disc (%s): reading %.1f ms, longest event-loop gap %.1f ms "
        "(worst of %zu runs)\n",
        qPrintable(disc), qPrintable(media), Median(totals),
        *std::max_element(gaps.begin(), gaps.end()), gaps.size());
  }
  return 0;
}
