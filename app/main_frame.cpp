// The frame's window, its button strip and the one place that decides the buttons' states.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QScreen>
#include <QTimer>

#include "global.h"
#include "help.h"
#include "icons.h"
#include "main.h"
#include "pump.h"

namespace {

constexpr int kClientWidth = 500;
constexpr int kClientHeight = 400;
constexpr int kStripHeight = 48;

QToolButton* PictureButton(QWidget* Parent, const QString& Caption, const QIcon& Icon, int X) {
  auto* button = new QToolButton(Parent);
  button->setText(Caption);
  button->setIcon(Icon);
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setGeometry(X, (kStripHeight - 32) / 2 + 1, 80, 32);
  return button;
}

}  // namespace

TForm1::TForm1(TFrameSetup Setup_) : QWidget(nullptr), Setup(std::move(Setup_)) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle("Orvenna");
  setFixedSize(kClientWidth, kClientHeight);
  if (Setup.ProgramFolder.isEmpty()) Setup.ProgramFolder = QCoreApplication::applicationDirPath();
  BuildStrip();
  SetBusyHandler([this] { ApplyButtonStates(); });
  CDBurner = std::make_unique<TZenloCDBurner>();
  ConnectEngineEvents();
  // The settings first, as a component gets its properties before the window's creation
  // code runs: the drive selection then sets UnderrunProtection from the chosen drive.
  ApplyBurnerDefaults();
  OpenDrives();
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  SetBusyHandler({});
  // Pages use the burner: they go first, then the burner (joining its threads), then the
  // dispatcher its threads posted through.
  delete Page.data();
  if (DoorLocked) PreventAllowMediumRemoval(true);
  CDBurner->OnEraseDone = nullptr;
  CDBurner->OnWriteDone = nullptr;
  CDBurner->OnFinalizingTrack = nullptr;
  CDBurner->OnVerifyDone = nullptr;
  CDBurner.reset();
}

void TForm1::BuildStrip() {
  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, kClientHeight - kStripHeight, kClientWidth, kStripHeight);
  Panel1->setAutoFillBackground(true);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);
  auto* line = new QFrame(Panel1);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(0, 0, kClientWidth, 2);

  const int right = kClientWidth - 8 - 80;
  PngSpeedButton3 = PictureButton(Panel1, tr("Помощь"), WizardIcon("help-contents", "help"), 8);
  PngSpeedButton2 =
      PictureButton(Panel1, tr("Начало"), WizardIcon("go-first", "start"), right - 88);
  PngSpeedButton1 = PictureButton(Panel1, tr(" Далее"), WizardIcon("go-next", "next"), right);
  PngSpeedButton1->setLayoutDirection(Qt::RightToLeft);  // the picture right of the text
  PngSpeedButton4 = PictureButton(Panel1, tr("Стоп"), WizardIcon("process-stop", "stop"), right);
  PngSpeedButton5 = PictureButton(Panel1, tr("Готово"), WizardIcon("dialog-ok", "done"), right);
  connect(PngSpeedButton1, &QToolButton::clicked, this, &TForm1::PngSpeedButton1Click);
  connect(PngSpeedButton2, &QToolButton::clicked, this, &TForm1::PngSpeedButton2Click);
  connect(PngSpeedButton3, &QToolButton::clicked, this, &TForm1::PngSpeedButton3Click);
  connect(PngSpeedButton4, &QToolButton::clicked, this, &TForm1::PngSpeedButton4Click);
  connect(PngSpeedButton5, &QToolButton::clicked, this, &TForm1::PngSpeedButton5Click);
  ApplyButtonStates();
}

bool TForm1::TaskAvailable(uint8_t Task) {
  // The tasks whose pages are built; each page issue adds its tasks here.
  static constexpr bool kBuilt[6] = {true, true, true, true, true, true};
  return Task < 6 && kBuilt[Task];
}

void TForm1::ShowStopButton(bool Enabled) {
  Strip.NextVisible = false;
  Strip.DoneVisible = false;
  Strip.StopVisible = true;
  Strip.StopEnabled = Enabled;
  ApplyButtonStates();
}

void TForm1::ShowDoneButton() {
  Strip.NextVisible = false;
  Strip.StopVisible = false;
  Strip.DoneVisible = true;
  ApplyButtonStates();
}

void TForm1::SetStartEnabled(bool Enabled) {
  Strip.StartEnabled = Enabled;
  ApplyButtonStates();
}

void TForm1::ApplyButtonStates() {
  const bool busy = WizardBusy();
  const bool onTaskPage = Page && Page->PageTitle() == "Choose Task";
  PngSpeedButton1->setVisible(Strip.NextVisible);
  PngSpeedButton1->setEnabled(!busy && (!onTaskPage || TaskAvailable(TaskType)));
  PngSpeedButton2->setEnabled(!busy && Strip.StartEnabled);
  PngSpeedButton4->setVisible(Strip.StopVisible);
  PngSpeedButton4->setEnabled(Strip.StopEnabled);
  PngSpeedButton5->setVisible(Strip.DoneVisible);
  PngSpeedButton5->setEnabled(!busy);
  if (!busy && CloseDeferred) {
    // The close request that came while a page operation ran, now that it has returned.
    CloseDeferred = false;
    if (QuitPending) return QuitWhenIdle();
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void TForm1::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (!FirstShow) return;
  FirstShow = false;
  PngSpeedButton1Click();
}

void TForm1::PngSpeedButton3Click() {
  ShowHelp(HelpWindow, Setup.ProgramFolder, HelpContextId);
}
