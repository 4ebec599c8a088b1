/*
 * Shows the help in one reusable window and scrolls it to a topic's anchor, so topic 61 goes to
 * "topic-61".
 */
#include "help.h"

#include <QCoreApplication>
#include <QUrl>

#include "global.h"
#include "language.h"

THelpWindow::THelpWindow(const QString& File) {
  setWindowTitle(tr("Orvenna - Справка"));
  // Closing deletes the window, which nulls the caller's QPointer; ShowHelp relies on that to know
  // when to build a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  setOpenExternalLinks(true);
  resize(560, 480);
  setSource(QUrl::fromLocalFile(File));
}

void THelpWindow::ShowTopic(int32_t Topic) {
  scrollToAnchor(HelpAnchor(Topic));
}

QString HelpAnchor(int32_t Topic) {
  return "topic-" + QString::number(Topic);
}

void ShowHelp(QPointer<THelpWindow>& Window, const QString& ProgramFolder, int32_t Topic) {
  const QString file = HelpFile(ProgramFolder);
  if (file.isEmpty()) {
    Dialogs().MessageBox(
        QCoreApplication::translate("Help", "Файл справки не найден в каталоге программы."),
        QCoreApplication::translate("Help", "Справка не найдена"), TMsgIcon::Information,
        TMsgButtons::Ok);
    return;
  }
  // A window that is still open keeps the file it was created with; the path found above serves
  // only a new one.
  if (!Window) Window = new THelpWindow(file);
  Window->ShowTopic(Topic);
  Window->show();
  Window->raise();
  Window->activateWindow();
}
