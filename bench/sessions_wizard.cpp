// The wizard's sessions page timed on the disc in the selected drive: how long the listing takes,
// how long an extraction of the first session's PATH takes, and the longest pause of the event
// loop meanwhile. Run by bench/sessions_bench.sh.
//
//   sessions_wizard list
//   sessions_wizard extract PATH DEST
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "global.h"
#include "main.h"
#include "pump.h"
#include "sessions.h"

namespace {

// Answers the folder picker with one folder; any other box or dialog is a failure.
class TFixedDialogs : public TDialogService {
 public:
  explicit TFixedDialogs(QString Folder) : Folder(std::move(Folder)) {}
  TMsgAnswer MessageBox(const QString& Text, const QString&, TMsgIcon, TMsgButtons) override {
    std::fprintf(stderr, "unexpected message: %s\n", qPrintable(Text));
    std::exit(1);
  }
  QString OpenFile(const TFileRequest&) override { return {}; }
  QStringList OpenFiles(const TFileRequest&) override { return {}; }
  QString SaveFile(const TFileRequest&) override { return {}; }
  QString ExistingFolder(const TFileRequest&) override { return Folder; }

 private:
  QString Folder;
};

// The longest time between two turns of the event loop while it runs.
class TLoopGaps {
 public:
  TLoopGaps() {
    Tick.setInterval(1);
    QObject::connect(&Tick, &QTimer::timeout, [this] {
      const qint64 now = Clock.nsecsElapsed();
      if (Last >= 0) Longest = std::max(Longest, now - Last);
      Last = now;
    });
  }
  void Start() {
    Clock.start();
    Last = -1;
    Longest = 0;
    Tick.start();
  }
  double LongestMs() const { return Longest / 1e6; }

 private:
  QTimer Tick;
  QElapsedTimer Clock;
  qint64 Last = -1;
  qint64 Longest = 0;
};

QTreeWidgetItem* Find(QTreeWidgetItem* node, const QString& path) {
  for (const QString& name : path.split('/', Qt::SkipEmptyParts)) {
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; node && i < node->childCount() && !found; ++i)
      if (node->child(i)->text(0) == name) found = node->child(i);
    node = found;
  }
  return node;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || (args[0] == "extract" && args.size() != 3)) {
    std::fprintf(stderr, "usage: sessions_wizard list | extract PATH DEST\n");
    return 2;
  }
  ResetWizardState();
  TFixedDialogs dialogs(args.value(2));
  SetDialogService(&dialogs);
  TForm1 frame;
  if (!frame.Initialized()) return 1;
  frame.show();
  TaskType = 5;
  frame.PngSpeedButton1Click();  // the information page, which reads the drive
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500 || WizardBusy())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

  TLoopGaps gaps;
  gaps.Start();
  QElapsedTimer listing;
  listing.start();
  frame.PngSpeedButton1Click();  // the sessions page, which lists on its first loop turn
  auto* page = qobject_cast<TForm8*>(frame.CurrentPage());
  if (!page) return 1;
  while (!page->PngSpeedButton1->isEnabled() && listing.elapsed() < 120000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
  const double listMs = listing.nsecsElapsed() / 1e6;
  if (!page->PngSpeedButton1->isEnabled()) return 1;
  std::printf("list_ms %.1f\nlist_gap_ms %.1f\n", listMs, gaps.LongestMs());
  if (args[0] != "extract") return 0;

  QTreeWidgetItem* node = Find(page->TreeView1->topLevelItem(0), args[1]);
  if (!node) return 1;
  page->TreeView1->setCurrentItem(node);
  gaps.Start();
  QElapsedTimer extraction;
  extraction.start();
  page->PngSpeedButton1Click();
  std::printf("extract_ms %.1f\nextract_gap_ms %.1f\n", extraction.nsecsElapsed() / 1e6,
              gaps.LongestMs());
  SetDialogService(nullptr);
  return 0;
}
