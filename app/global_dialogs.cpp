/*
 * Shows the wizard's message boxes and file dialogs with Qt widgets, behind an interface that can
 * be swapped. Callers go through Dialogs(), which gives the installed service or else the Qt one.
 * The two pickers at the end use it too and keep their results in the shared LastFolder and
 * IsoFileName.
 */
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "global.h"

namespace {

// This is null when no window of the application is active; the dialog then opens without a
// parent.
QWidget* DialogParent() {
  return QApplication::activeWindow();
}

QMessageBox::Icon BoxIcon(TMsgIcon Icon) {
  switch (Icon) {
    case TMsgIcon::Information:
      return QMessageBox::Information;
    case TMsgIcon::Warning:
      return QMessageBox::Warning;
    case TMsgIcon::Error:
      return QMessageBox::Critical;
    case TMsgIcon::Question:
      return QMessageBox::Question;
  }
  // Reached only by a value outside the enumeration, as the switch covers each named icon.
  return QMessageBox::NoIcon;
}

// Settings common to the four file dialogs; each caller adds its own file mode afterwards.
void Prepare(QFileDialog& dialog, const TFileRequest& request) {
  dialog.setWindowTitle(request.Title);
  dialog.setDirectory(request.Folder);
  if (!request.Filter.isEmpty()) dialog.setNameFilter(request.Filter);
  dialog.setOption(QFileDialog::HideNameFilterDetails, false);
  // Hidden is added to the filter already set, so the entries shown before stay visible.
  if (request.ShowHidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
}

class TQtDialogs : public TDialogService {
 public:
  TMsgAnswer MessageBox(const QString& Text, const QString& Caption, TMsgIcon Icon,
                        TMsgButtons Buttons) override {
    QString text = Text;
    text.replace('\r', '\n');
    QMessageBox box(BoxIcon(Icon), Caption, text, QMessageBox::NoButton, DialogParent());
    if (Buttons == TMsgButtons::Ok) {
      box.addButton(QMessageBox::Ok);
      box.exec();
      return TMsgAnswer::Ok;
    }
    QPushButton* yes =
        box.addButton(QCoreApplication::translate("Dialogs", "Да"), QMessageBox::YesRole);
    QPushButton* no =
        box.addButton(QCoreApplication::translate("Dialogs", "Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // With custom buttons Qt needs to be told which one Escape stands for; closing the box then
    // also counts as No.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? TMsgAnswer::Yes : TMsgAnswer::No;
  }

  QString OpenFile(const TFileRequest& Request) override {
    QFileDialog dialog(DialogParent());
    Prepare(dialog, Request);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  }

  QStringList OpenFiles(const TFileRequest& Request) override {
    QFileDialog dialog(DialogParent());
    Prepare(dialog, Request);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
  }

  QString SaveFile(const TFileRequest& Request) override {
    QFileDialog dialog(DialogParent());
    Prepare(dialog, Request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets the filter's ("*.iso" gives ".iso"), before the
    // dialog's own overwrite question.
    const QRegularExpressionMatch extension =
        QRegularExpression(R"(\*\.(\w+))").match(Request.Filter);
    // Only the first pattern counts: "*.iso *.img" gives "iso", while a filter of "*.*" alone does
    // not match and no suffix is added.
    if (extension.hasMatch()) dialog.setDefaultSuffix(extension.captured(1));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  }

  QString ExistingFolder(const TFileRequest& Request) override {
    QFileDialog dialog(DialogParent());
    Prepare(dialog, Request);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  }
};

// Not owned: whoever installs a service keeps it alive until it is replaced.
TDialogService* Installed = nullptr;

}  // namespace

TDialogService& Dialogs() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static TQtDialogs real;
  return Installed ? *Installed : real;
}

void SetDialogService(TDialogService* Service) {
  Installed = Service;
}

bool BrowseForFolder(const QString& Title, const QString& Root, QString& Folder) {
  // The caller's folder becomes the starting point, and LastFolder keeps that value even when
  // another folder is chosen.
  LastFolder = Folder;
  const QString chosen = Dialogs().ExistingFolder({Title, LastFolder, {}, false});
  if (chosen.isEmpty()) return false;
  Folder = chosen;
  // Folder is already overwritten here, so a choice that is not a directory gives false and still
  // leaves its path there; a cancel leaves Folder unchanged.
  return QFileInfo(Folder).isDir();
}

bool SelectIsoFile() {
  // The dialog matches the filter without regard to case, so "*.ISO" files show too.
  IsoFileName = Dialogs().OpenFile(
      {QCoreApplication::translate("Dialogs", "Укажите ISO-образ для записи"), LastFolder,
       QCoreApplication::translate("Dialogs", "Файлы ISO-образов (*.iso)"), true});
  return !IsoFileName.isEmpty();
}
