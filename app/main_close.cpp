// Stop, Done and the close query, and the burner's events routed to the progress page.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

#include "global.h"
#include "help.h"
#include "main.h"
#include "process.h"
#include "pump.h"
#include "sessions.h"

namespace {

const char kCancelCaption[] = QT_TRANSLATE_NOOP("TForm1", "Подтверждение отмены");
const char kAbortQuestion[] =
    QT_TRANSLATE_NOOP("TForm1", "Вы действительно хотите прервать текущую операцию?");
const char kExtractionQuestion[] = QT_TRANSLATE_NOOP(
    "TForm1",
    "В данный момент выполняется извлечение ветки.\rВы уверены, что хотите прервать его?");
const char kForcedQuitQuestion[] = QT_TRANSLATE_NOOP(
    "TForm1", "Корректное завершение программы в данный момент невозможно.\rВсе равно завершить?");

bool Confirm(const char* Question) {
  return Dialogs().MessageBox(TForm1::tr(Question), TForm1::tr(kCancelCaption), TMsgIcon::Question,
                              TMsgButtons::YesNo) == TMsgAnswer::Yes;
}

}  // namespace

void TForm1::PngSpeedButton4Click() {
  if (!Page) return;
  const QString title = Page->PageTitle();
  if (title == "Process") {
    // The page keeps running until the recording thread has reported (OnWriteDone); only
    // then is the task finished, once.
    if (!Confirm(kAbortQuestion) || !Strip.StopVisible || !Strip.StopEnabled) return;
    CDBurner->AbortWrite();
    ShowStopButton(false);
  } else if (title == "Sessions") {
    auto* page = static_cast<TForm8*>(Page.data());
    if (!Confirm(kExtractionQuestion) || Page != page || !page->Extracting()) return;
    StopExtraction = true;
    CDBurner->AbortWrite();
    PreventAllowMediumRemoval(true);
    SetStartEnabled(true);
    ShowDoneButton();
    page->ExtractionLabel->hide();
  }
}

void TForm1::PngSpeedButton5Click() {
  CDBurner->AbortWrite();
  PreventAllowMediumRemoval(true);
  close();
}

void TForm1::closeEvent(QCloseEvent* Event) {
  if (QuitNow || CloseQuery()) {
    QuitNow = true;
    if (HelpWindow) HelpWindow->close();
    Event->accept();
    return;
  }
  Event->ignore();
}

bool TForm1::CloseQuery() {
  if (QuitPending) return false;
  auto* sessions = qobject_cast<TForm8*>(Page.data());
  if (sessions && sessions->Extracting()) {
    if (!Confirm(kExtractionQuestion) || Page != sessions || !sessions->Extracting()) return false;
    // The extraction loop stops between two files; the door is unlocked, and the window closes
    // as soon as the loop has returned.
    StopExtraction = true;
    CDBurner->AbortWrite();
    PreventAllowMediumRemoval(true);
    if (!WizardBusy()) return true;
    hide();
    QuitPending = true;
    CloseDeferred = true;
    return false;
  }
  if (WizardBusy()) {
    CloseDeferred = true;
    return false;
  }
  if (!Page || Page->PageTitle() != "Process" || !Strip.StopVisible) return true;
  if (!Confirm(Strip.StopEnabled ? kAbortQuestion : kForcedQuitQuestion)) return false;
  // The task may have ended, or gone on to another step, while the question was open: the
  // user asked to close all the same.
  // An erase cannot be cut short: the burner's destructor ends its waiting.
  if (!CDBurner->WriteInProgress && CDBurner->Progress().Phase != TPhase::Verifying) return true;
  // A recording or a verification is stopped, or a session closed, first: the window goes now, and
  // the program ends when the recording thread has reported (closing at once would wait in the
  // burner's destructor).
  CDBurner->AbortWrite();
  hide();
  QuitPending = true;
  return false;
}

void TForm1::QuitWhenIdle() {
  QuitPending = false;
  QuitNow = true;
  // The window is already hidden, and closing a hidden window does not end the program by
  // itself: quit explicitly, so that main returns and tears the burner down as on any close.
  QTimer::singleShot(0, this, [this] {
    close();
    QCoreApplication::quit();
  });
}

void TForm1::ConnectEngineEvents() {
  CDBurner->OnEraseDone = [this](TObject*, bool WithError) { EraseDoneEvent(WithError); };
  CDBurner->OnWriteDone = [this](TObject*, const std::string& Error) { WriteDoneEvent(Error); };
  CDBurner->OnFinalizingTrack = [this](TObject*) { FinalizingEvent(); };
  CDBurner->OnVerifyDone = [this](TObject*, const TVerifyResult& Result) {
    VerifyDoneEvent(Result);
  };
}

// The events come while the progress page is current; on any other page (or once the
// window is closing) the result is kept and no page is called.
void TForm1::EraseDoneEvent(bool WithError) {
  EraseError = WithError;
  if (QuitPending) return QuitWhenIdle();
  if (QuitNow) return;  // closed: no recording follows the erase
  if (auto* page = qobject_cast<TForm5*>(Page.data())) page->EraseDone();
}

void TForm1::WriteDoneEvent(const std::string& Error) {
  WriteError = QString::fromStdString(Error);
  if (QuitPending) return QuitWhenIdle();
  if (QuitNow) return;
  if (auto* page = qobject_cast<TForm5*>(Page.data())) page->BurnDone();
}

void TForm1::FinalizingEvent() {
  if (QuitPending || QuitNow) return;
  if (auto* page = qobject_cast<TForm5*>(Page.data())) page->Finalizing();
}

void TForm1::VerifyDoneEvent(const TVerifyResult& Result) {
  if (QuitPending) return QuitWhenIdle();
  if (QuitNow) return;
  if (auto* page = qobject_cast<TForm5*>(Page.data())) page->VerifyDone(Result);
}
