// Next and Start: which page follows which, for every task.
#include <QTimer>

#include "add_files.h"
#include "burn_options.h"
#include "choose_task.h"
#include "erase_options.h"
#include "global.h"
#include "info.h"
#include "main.h"
#include "process.h"
#include "sessions.h"

template <class TNewPage>
void TForm1::ShowPage() {
  // Redrawing is suspended only around the swap: the checks before it show boxes and dialogs
  // over a window that must still paint.
  setUpdatesEnabled(false);
  DestroyPage();
  Strip = {};
  Strip.NextVisible = true;
  auto* page = new TNewPage(*this);
  page->setParent(this);
  page->move(0, 0);
  Page = page;
  page->show();
  ApplyButtonStates();
  setUpdatesEnabled(true);
  QTimer::singleShot(0, page, &TPage::PageShown);
}

void TForm1::DestroyPage() {
  if (!Page) return;
  Page->PageLeft();
  // Later: the page's own code may be below us on the stack (a handler that pumped events).
  Page->hide();
  Page->deleteLater();
  Page = nullptr;
}

void TForm1::PngSpeedButton1Click() {
  NextStep();
}

void TForm1::NextStep() {
  if (!Page) return ShowPage<TForm2>();
  const QString title = Page->PageTitle();
  if (title == "Choose Task") {
    switch (TaskType) {
      case 0:
      case 1:
      case 3:
        return ShowPage<TForm3>();
      case 2:
        return ShowPage<TForm7>();
      case 4:
        // The open dialog comes while the task page is still shown; cancelled, a new task
        // page shows the same task chosen.
        return SelectIsoFile() ? ShowPage<TForm4>() : ShowPage<TForm2>();
      case 5:
        return ShowPage<TForm6>();
    }
    return;
  }
  if (title == "Add Files") {
    auto* page = static_cast<TForm3*>(Page.data());
    if (!(TaskType == 3 ? page->GetIsoFile() : page->AddFiles())) return;
    if (QTreeWidgetItem* root = page->TreeView1->topLevelItem(0))
      CDBurner->IdVolume = root->text(0).toStdString();
    page->RefreshTimer->stop();
    return ShowPage<TForm4>();
  }
  if (title == "Burn Options") {
    if (TaskType != 3 && !static_cast<TForm4*>(Page.data())->CheckBurn()) return;
    return ShowPage<TForm5>();
  }
  if (title == "Erase Options") {
    if (!static_cast<TForm7*>(Page.data())->CheckErase()) return;
    return ShowPage<TForm5>();
  }
  if (title == "Info") return ShowPage<TForm8>();
}

void TForm1::PngSpeedButton2Click() {
  ShowPage<TForm2>();
  CDBurner->IdVolume.clear();
  CDBurner->IdPreparer.clear();
  CDBurner->IdPublisher.clear();
  CDBurner->FileCopyright.clear();
}
