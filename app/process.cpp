#include "process.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "global.h"
#include "main.h"

namespace {

// Hours (not limited to two digits), minutes and seconds: "00:00:00".
QString TimeText(int32_t seconds) {
  return QString("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QChar('0'))
      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'));
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

QFrame* Panel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->hide();
  return panel;
}

int Percent(const QProgressBar& bar) {
  return bar.maximum() > 0 ? static_cast<int>(std::lround(bar.value() * 100.0 / bar.maximum())) : 0;
}

}  // namespace

TForm5::TForm5(TForm1& Frame)
    : TPage(Frame, "Выполнение задания", "Дождитесь окончания выполнения всех операций.",
            TaskType == 2 || TaskType == 4 ? "Шаг 2 из 2" : "Шаг 3 из 3") {
  static constexpr int32_t kTopic[] = {13, 23, 32, 43, 52};
  Frame.HelpContextId = TaskType < 5 ? kTopic[TaskType] : 2;
  BuildErasePanel();
  BuildBurnPanel();
  CheckBox1 = new QCheckBox("Извлечь диск по окончании", Body);
  CheckBox2 = new QCheckBox("Выключить компьютер по окончании", Body);
  auto* strip = new QHBoxLayout;
  strip->addWidget(CheckBox1);
  strip->addStretch();
  strip->addWidget(CheckBox2);
  auto* column = new QVBoxLayout(Body);
  column->setContentsMargins(16, 12, 16, 10);
  column->addWidget(ErasePanel);
  column->addWidget(BurnPanel);
  column->addStretch();
  column->addLayout(strip);

  CountTimer = new QTimer(this);
  CountTimer->setInterval(1000);
  connect(CountTimer, &QTimer::timeout, this, &TForm5::CountTimerTimer);
  GeneralTimer = new QTimer(this);
  GeneralTimer->setInterval(500);
  connect(GeneralTimer, &QTimer::timeout, this, &TForm5::GeneralTimerTimer);

  Frame.ShowStopButton(false);
  Frame.SetStartEnabled(false);
}

void TForm5::BuildErasePanel() {
  ErasePanel = Panel(Body);
  Label4 = new QLabel("Быстрая очистка диска", ErasePanel);
  Label5 = new QLabel("0%", ErasePanel);
  Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ProgressBar1 = new QProgressBar(ErasePanel);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(100);
  ProgressBar1->setTextVisible(false);
  Label7 = new QLabel("Прошло:", ErasePanel);
  Label9 = BoldLabel("00:00:00", ErasePanel);
  auto* grid = new QGridLayout(ErasePanel);
  grid->addWidget(Label4, 0, 0, 1, 2);
  grid->addWidget(Label5, 0, 2);
  grid->addWidget(ProgressBar1, 1, 0, 1, 3);
  grid->addWidget(Label7, 2, 0);
  grid->addWidget(Label9, 2, 1);
  grid->setColumnStretch(1, 1);
}

void TForm5::BuildBurnPanel() {
  BurnPanel = Panel(Body);
  Label6 = new QLabel("Запись", BurnPanel);
  Label14 = new QLabel("0,00/0,00 Мб", BurnPanel);
  Label14->setAlignment(Qt::AlignCenter);
  Label8 = new QLabel("0%", BurnPanel);
  Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ProgressBar2 = new QProgressBar(BurnPanel);
  ProgressBar2->setTextVisible(false);
  Label10 = new QLabel("Прошло:", BurnPanel);
  Label11 = BoldLabel("00:00:00", BurnPanel);
  Label12 = new QLabel("Осталось:", BurnPanel);
  Label13 = BoldLabel("00:00:00", BurnPanel);
  Label15 = new QLabel("Буфер чтения:", BurnPanel);
  ProgressBar3 = new QProgressBar(BurnPanel);
  ProgressBar3->setRange(0, 100);
  ProgressBar3->setTextVisible(false);
  Label16 = new QLabel("Буфер привода:", BurnPanel);
  ProgressBar4 = new QProgressBar(BurnPanel);
  ProgressBar4->setTextVisible(false);
  auto* grid = new QGridLayout(BurnPanel);
  grid->addWidget(Label6, 0, 0, 1, 2);
  grid->addWidget(Label14, 0, 2);
  grid->addWidget(Label8, 0, 3);
  grid->addWidget(ProgressBar2, 1, 0, 1, 4);
  grid->addWidget(Label10, 2, 0);
  grid->addWidget(Label11, 2, 1);
  grid->addWidget(Label12, 2, 2, Qt::AlignRight);
  grid->addWidget(Label13, 2, 3, Qt::AlignRight);
  grid->addWidget(Label15, 3, 0);
  grid->addWidget(ProgressBar3, 3, 1, 1, 3);
  grid->addWidget(Label16, 4, 0);
  grid->addWidget(ProgressBar4, 4, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
}

void TForm5::PageShown() {
  FormCreate();
}

void TForm5::FormCreate() {
  switch (TaskType) {
    case 2:
      Erase(QuickErase);
      break;
    default:
      break;
  }
}

void TForm5::Erase(bool Quick) {
  EraseError = false;
  EraseDoneRan = false;
  ProgressBar1->setValue(0);
  Label5->setText("0%");
  Label9->setText("00:00:00");
  ErasePanel->show();
  Frame.PreventAllowMediumRemoval(false);
  Label4->setText(Quick ? QString("Быстрая очистка диска")
                        : "Полная очистка диска на " + EraseSpeedText);
  if (!Frame.Burner().EraseDisc(Quick)) {
    // A refusal before the erase began may come without the event.
    if (!EraseDoneRan) {
      EraseError = true;
      EraseDone();
    }
    return;
  }
  if (EraseDoneRan) return;
  StartTimers();
  Frame.ShowStopButton(false);  // an erase cannot be stopped
}

void TForm5::EraseDone() {
  if (EraseDoneRan || FinishRan) return;
  EraseDoneRan = true;
  StopTimers();
  if (EraseError) {
    Label4->setText("Очистка завершена с ошибкой");
    Finish(false);
    return;
  }
  ProgressBar1->setValue(ProgressBar1->maximum());
  Label5->setText("100%");
  Frame.setWindowTitle(Label5->text() + " - " + Label4->text());
  QTimer::singleShot(500, this, &TForm5::EraseSucceeded);
}

void TForm5::EraseSucceeded() {
  if (FinishRan) return;
  Label4->setText("Очистка успешно завершена");
  Finish(true);
}

void TForm5::BurnDone() {
  Finish(WriteError.isEmpty());
}

void TForm5::Finalizing() {}

void TForm5::CountTimerTimer() {
  ++ElapsedSeconds;
  (Frame.Burner().Erasing ? Label9 : Label11)->setText(TimeText(ElapsedSeconds));
}

void TForm5::GeneralTimerTimer() {
  TZenloCDBurner& burner = Frame.Burner();
  if (burner.Erasing) {
    ProgressBar1->setValue(burner.EraseProgress());
    Label5->setText(QString::number(Percent(*ProgressBar1)) + "%");
    Frame.setWindowTitle(Label5->text() + " - " + Label4->text());
  }
}

void TForm5::StartTimers() {
  GeneralTimer->start();
  ElapsedSeconds = 0;
  CountTimer->start();
}

void TForm5::StopTimers() {
  CountTimer->stop();
  GeneralTimer->stop();
}

void TForm5::Finish(bool Success) {
  if (FinishRan) return;
  FinishRan = true;
  StopTimers();
  Frame.setWindowTitle("Orvenna");
  Frame.SetStartEnabled(true);
  Frame.ShowDoneButton();
  TZenloCDBurner& burner = Frame.Burner();
  burner.AbortWrite();
  // A drive command now would meet the engine's own thread; that thread unlocks the door at
  // its end.
  if (!burner.Erasing && !burner.WriteInProgress) {
    Frame.PreventAllowMediumRemoval(true);
    if (Success && CheckBox1->isChecked()) burner.LoadEject(true);
  }
  if (Success && CheckBox2->isChecked()) ShutdownComputer();
  CheckBox1->setEnabled(false);
  CheckBox2->setEnabled(false);
}
