/*
 * Runs one wizard task on its page and brings it to a single end. FormCreate picks the first
 * operation from TaskType; the operation resets its panel, starts the burner and, once that runs,
 * the timers. From then on GeneralTimerTimer polls the burner for figures, while the done events
 * move the task on: an erase may lead to a recording, and a recording to a verification. Success,
 * failure and refusal meet in Finish, whose FinishRan flag makes later done events do nothing. The
 * task number, file name and error text are variables outside the page.
 */
#include "process.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "engine_call.h"
#include "global.h"
#include "main.h"

namespace {

// Hours (not limited to two digits), minutes and seconds: "00:00:00".
QString TimeText(int32_t seconds) {
  // The width of 2 is a minimum: 3725 seconds give "01:02:05", and 360000 seconds give
  // "100:00:00".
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

// A panel starts hidden, and a layout gives hidden widgets no room, so the page shows just the
// panels whose operations have begun.
QFrame* Panel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->hide();
  return panel;
}

// The megabyte figure of a size in sectors: "##,##0.00".
QString SectorsText(int64_t Sectors) {
  // 512 sectors of 2048 bytes make one megabyte, so 1300 sectors come to 2.54. The cast comes
  // first so that the division keeps its fraction.
  return GroupedNumber(static_cast<double>(Sectors) * 2048 / 1048576, 2);
}

// A bar whose maximum is still 0 counts as 0 percent instead of dividing by zero. The result is
// rounded: 333 of 2000 is 16.65 and shows as 17, and 995 of 1000 already shows as 100.
int Percent(const QProgressBar& bar) {
  return bar.maximum() > 0 ? static_cast<int>(std::lround(bar.value() * 100.0 / bar.maximum())) : 0;
}

}  // namespace

TForm5::TForm5(TForm1& Frame)
    : TPage(Frame, tr("Выполнение задания"), tr("Дождитесь окончания выполнения всех операций."),
            TaskType == 2 || TaskType == 4 ? tr("Шаг 2 из 2") : tr("Шаг 3 из 3")) {
  static constexpr int32_t kTopic[] = {13, 23, 32, 43, 52};
  // The table has one help topic for each of tasks 0 to 4, so task 3 gets 43. The comparison keeps
  // a higher task number from reading past its end.
  Frame.HelpContextId = TaskType < 5 ? kTopic[TaskType] : 2;
  BuildErasePanel();
  BuildBurnPanel();
  BuildVerifyPanel();
  CheckBox1 = new QCheckBox(tr("Извлечь диск по окончании"), Body);
  CheckBox2 = new QCheckBox(tr("Выключить компьютер по окончании"), Body);
  auto* strip = new QHBoxLayout;
  strip->addWidget(CheckBox1);
  strip->addStretch();
  strip->addWidget(CheckBox2);
  auto* column = new QVBoxLayout(Body);
  column->setContentsMargins(16, 12, 16, 10);
  column->addWidget(ErasePanel);
  column->addWidget(BurnPanel);
  column->addWidget(VerifyPanel);
  column->addStretch();
  column->addLayout(strip);

  // Both timers stay idle until StartTimers: this one refreshes the elapsed time each second, the
  // other polls the burner twice a second.
  CountTimer = new QTimer(this);
  CountTimer->setInterval(1000);
  connect(CountTimer, &QTimer::timeout, this, &TForm5::CountTimerTimer);
  GeneralTimer = new QTimer(this);
  GeneralTimer->setInterval(500);
  connect(GeneralTimer, &QTimer::timeout, this, &TForm5::GeneralTimerTimer);

  // Nothing can be stopped or started yet. StartWriting and StartVerify show Stop once their
  // operation runs, and Finish enables Start again.
  Frame.ShowStopButton(false);
  Frame.SetStartEnabled(false);
}

void TForm5::BuildErasePanel() {
  ErasePanel = Panel(Body);
  Label4 = new QLabel(tr("Быстрая очистка диска"), ErasePanel);
  Label5 = new QLabel("0%", ErasePanel);
  Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ProgressBar1 = new QProgressBar(ErasePanel);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(100);
  ProgressBar1->setTextVisible(false);
  Label7 = new QLabel(tr("Прошло:"), ErasePanel);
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
  Label6 = new QLabel(tr("Запись"), BurnPanel);
  Label14 = new QLabel(tr("%1/%2 Мб").arg(GroupedNumber(0, 2), GroupedNumber(0, 2)), BurnPanel);
  Label14->setAlignment(Qt::AlignCenter);
  Label8 = new QLabel("0%", BurnPanel);
  Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // No range is set here: SetWriteTotal gives this bar its range in sectors, and ShowBurnPanel
  // gives ProgressBar4 the buffer size that the drive reports.
  ProgressBar2 = new QProgressBar(BurnPanel);
  ProgressBar2->setTextVisible(false);
  Label10 = new QLabel(tr("Прошло:"), BurnPanel);
  Label11 = BoldLabel("00:00:00", BurnPanel);
  Label12 = new QLabel(tr("Осталось:"), BurnPanel);
  Label13 = BoldLabel("00:00:00", BurnPanel);
  Label15 = new QLabel(tr("Буфер чтения:"), BurnPanel);
  ProgressBar3 = new QProgressBar(BurnPanel);
  ProgressBar3->setRange(0, 100);
  ProgressBar3->setTextVisible(false);
  Label16 = new QLabel(tr("Буфер привода:"), BurnPanel);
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
  BufferHealth = new QLabel(BurnPanel);  // one line: its wording is short enough
  BufferHealth->hide();
  grid->addWidget(BufferHealth, 5, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
}

void TForm5::BuildVerifyPanel() {
  VerifyPanel = Panel(Body);
  VerifyLabel = new QLabel(tr("Проверка записанных данных"), VerifyPanel);
  VerifyPercent = new QLabel("0%", VerifyPanel);
  VerifyPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for the longest text from the start, so that the column does not widen as the digits grow
  // from "0%" to "100%".
  VerifyPercent->setMinimumWidth(VerifyPercent->fontMetrics().horizontalAdvance("100%"));
  VerifyBar = new QProgressBar(VerifyPanel);
  VerifyBar->setRange(0, 100);
  VerifyBar->setTextVisible(false);
  VerifyElapsedCaption = new QLabel(tr("Прошло:"), VerifyPanel);
  VerifyElapsed = BoldLabel("00:00:00", VerifyPanel);
  // Two rows, the clock beside the bar: with the erase and recording panels above, the three
  // fit the page.
  auto* grid = new QGridLayout(VerifyPanel);
  grid->addWidget(VerifyLabel, 0, 0, 1, 3);
  grid->addWidget(VerifyPercent, 0, 3);
  grid->addWidget(VerifyBar, 1, 0);
  grid->addWidget(VerifyElapsedCaption, 1, 1);
  grid->addWidget(VerifyElapsed, 1, 2, 1, 2);
  grid->setColumnStretch(0, 1);
}

void TForm5::PageShown() {
  FormCreate();
}

void TForm5::FormCreate() {
  // Recording and erasing keep other programs off the drive until the task has ended.
  if (TaskType != 3 && !Claim.Take(Frame.Burner())) return RefuseDriveInUse();
  // With EraseFirst, tasks 0 and 4 begin with a quick erase, and EraseSucceeded starts their
  // recording later. Task 2 erases in the mode that QuickErase holds.
  switch (TaskType) {
    case 0:
      EraseFirst ? Erase(true) : BurnDisc();
      break;
    case 1:
      BurnDisc();
      break;
    case 2:
      Erase(QuickErase);
      break;
    case 3:
      SaveISO();
      break;
    case 4:
      EraseFirst ? Erase(true) : BurnISO();
      break;
    default:
      break;
  }
}

void TForm5::RefuseDriveInUse() {
  // The message goes on the panel of the operation that would have come first, which for a
  // recording with EraseFirst is the erase.
  const bool erase = TaskType == 2 || EraseFirst;
  (erase ? ErasePanel : BurnPanel)->show();
  const QString text = DriveInUseText();
  (erase ? Label4 : Label6)->setText(text);
  Dialogs().MessageBox(text, erase ? tr("Очистка не возможна") : tr("Запись невозможна"),
                       TMsgIcon::Warning, TMsgButtons::Ok);
  Finish(false);
}

void TForm5::Erase(bool Quick) {
  // Both flags are cleared before EraseDisc is called, because EraseDone can run while that call
  // is still in progress and its result must not be overwritten.
  EraseError = false;
  EraseDoneRan = false;
  ProgressBar1->setValue(0);
  Label5->setText("0%");
  Label9->setText("00:00:00");
  for (QWidget* w : std::initializer_list<QWidget*>{ErasePanel, ProgressBar1, Label7, Label9})
    w->show();
  // False means that removal is not allowed: this locks the door, and Finish unlocks it.
  Frame.PreventAllowMediumRemoval(false);
  Label4->setText(Quick ? tr("Быстрая очистка диска")
                        : tr("Полная очистка диска на %1").arg(EraseSpeedText));
  if (!Frame.Burner().EraseDisc(Quick)) {
    // A refusal before the erase began may come without the event.
    if (!EraseDoneRan) {
      // Marks the failure and takes the same way out as the event would, so that the label and
      // Finish are handled in one place.
      EraseError = true;
      EraseDone();
    }
    return;
  }
  // The erase has already ended inside the call. Timers started now would run for an operation
  // that is over.
  if (EraseDoneRan) return;
  StartTimers(Label9);
  Frame.ShowStopButton(false);  // an erase cannot be stopped
}

void TForm5::EraseDone() {
  // The first call wins: a second event for the same erase, or one after the task has ended, must
  // not start the recording twice or change the result.
  if (EraseDoneRan || FinishRan) return;
  EraseDoneRan = true;
  StopTimers();
  if (EraseError) {
    Label4->setText(tr("Очистка завершена с ошибкой"));
    Finish(false);
    return;
  }
  ProgressBar1->setValue(ProgressBar1->maximum());
  Label5->setText("100%");
  Frame.setWindowTitle(Label5->text() + " - " + Label4->text());
  // The full bar stays visible for half a second before the next operation or the end. The page is
  // the timer's context object, so the call is dropped if the page is destroyed first.
  QTimer::singleShot(500, this, &TForm5::EraseSucceeded);
}

void TForm5::EraseSucceeded() {
  // The task may have been ended during the half second since EraseDone; a recording must not
  // start after that.
  if (FinishRan) return;
  Label4->setText(tr("Очистка успешно завершена"));
  if (EraseFirst && TaskType == 0) return BurnDisc();
  if (EraseFirst && TaskType == 4) return BurnISO();
  Finish(true);
}

void TForm5::ShowBurnPanel(const QString& Text, int64_t Sectors) {
  ProjectSizeText = SectorsText(Sectors);
  Label6->setText(Text);
  Label8->setText("0%");
  Label11->setText("00:00:00");
  Label13->setText("00:00:00");
  Label14->setText(tr("%1/%2 Мб").arg(GroupedNumber(0, 2), GroupedNumber(0, 2)));
  // The range is set before the values because a progress bar ignores a value outside its range.
  SetWriteTotal(Sectors);
  for (QProgressBar* bar : {ProgressBar2, ProgressBar3, ProgressBar4}) bar->setValue(0);
  if (TaskType != 3) {
    // The drive's buffer size is read before the writing starts and becomes the bar's maximum,
    // limited to what the bar's int can hold. Task 3 writes to a file, so the drive is not asked.
    uint32_t size = 0, free = 0;
    Frame.Burner().ReadBufferCapacity(size, free);
    ProgressBar4->setRange(0, static_cast<int>(std::min<uint32_t>(size, INT32_MAX)));
  }
  BurnPanel->show();
  Frame.PreventAllowMediumRemoval(false);
}

void TForm5::StartWriting(const std::function<bool()>& Start) {
  QString failure;
  if (!GuardedEngineCall(Start, failure)) {
    // A failure text means that the start call itself broke off, so the page is ended here with
    // that text as the write error. Without a text there is nothing left to do, and after Finish
    // the text is dropped.
    if (!failure.isEmpty() && !FinishRan) {
      WriteError = failure;
      BurnDone();
    }
    return;
  }
  // The operation can be over before the start call returns. Finish has then set the buttons and
  // stopped the timers, and neither may be brought back.
  if (FinishRan) return;
  StartTimers(Label11);
  Frame.ShowStopButton(true);
}

void TForm5::BurnDisc() {
  TZenloCDBurner& burner = Frame.Burner();
  // This size is a first figure. ShowWriteProgress replaces it when the running operation reports
  // another total.
  ShowBurnPanel(tr("Запись на %1").arg(WriteSpeedText), burner.GetImageSize());
  StartWriting([&burner] { return burner.BurnProject(); });
}

void TForm5::BurnISO() {
  TZenloCDBurner& burner = Frame.Burner();
  const std::string path = QFile::encodeName(IsoFileName).toStdString();
  std::error_code error;
  // With the error argument a missing or unreadable file does not throw. The total is then 0, and
  // reporting the failure is left to the burn call.
  const auto bytes = std::filesystem::file_size(path, error);
  // Bytes are rounded up to whole sectors: 5000 bytes need (5000 + 2047) / 2048 = 3 sectors, the
  // last one partly filled.
  ShowBurnPanel(tr("Запись образа на диск"),
                error ? 0 : static_cast<int64_t>((bytes + 2047) / 2048));
  StartWriting([&burner, path] { return burner.BurnImageFile(path); });
}

void TForm5::SaveISO() {
  TZenloCDBurner& burner = Frame.Burner();
  CheckBox1->setEnabled(false);  // nothing to eject
  // Remaining time and buffer fill are not updated for task 3, as ShowWriteProgress returns before
  // them, so their widgets are hidden.
  for (QWidget* w : std::initializer_list<QWidget*>{Label12, Label13, Label15, Label16,
                                                    ProgressBar3, ProgressBar4})
    w->hide();
  ShowBurnPanel(tr("Подготовка ISO-образа"), burner.GetImageSize());
  const std::string path = QFile::encodeName(IsoFileName).toStdString();
  StartWriting([&burner, path] { return burner.CreateImageFile(path); });
}

void TForm5::SetWriteTotal(int64_t Sectors) {
  // The bar counts sectors because it holds an int: 4 GiB are 2097152 sectors, while the same size
  // in bytes would overflow.
  ProgressBar2->setRange(0, static_cast<int>(std::min<int64_t>(Sectors, INT32_MAX)));
}

void TForm5::ShowWriteProgress() {
  TZenloCDBurner& burner = Frame.Burner();
  const TZenloCDBurner::TProgress progress = burner.Progress();
  // The operation lays the image out again (a boot image counts only now): the totals follow
  // that layout once it is done.
  if (const int64_t total = progress.BytesTotal / 2048;
      total > 0 && total != ProgressBar2->maximum()) {
    ProjectSizeText = SectorsText(total);
    SetWriteTotal(total);
  }
  const int64_t written = progress.BytesWritten;
  Label14->setText(
      tr("%1/%2 Мб")
          .arg(GroupedNumber(static_cast<double>(written) / 1048576, 2), ProjectSizeText));
  // The new total must be in place before this line, since the value is limited to the bar's
  // maximum and the percentage below is read back from the bar.
  ProgressBar2->setValue(
      static_cast<int>(std::min<int64_t>(written / 2048, ProgressBar2->maximum())));
  Label8->setText(QString::number(Percent(*ProgressBar2)) + "%");
  // "Запись" is the label's text from before ShowBurnPanel has named an operation; until then the
  // window title is left alone.
  if (Label6->text() != tr("Запись")) Frame.setWindowTitle(Label8->text() + " - " + Label6->text());
  if (TaskType == 3) return;
  if (const int speed = burner.WriteSpeed(); speed > 0) {
    // Two kilobytes per sector less the kilobytes written, divided by kilobytes per second. With
    // 350000 sectors, 104857600 bytes written and a speed of 7200, that is (700000 - 102400) /
    // 7200 = 83 seconds, shown as "00:01:23". Without a speed the label keeps its last text.
    const double remaining =
        (2.0 * static_cast<double>(burner.GetImageSize()) - static_cast<double>(written) / 1024) /
        speed;
    // More bytes written than the image size would give a negative time, which is shown as zero.
    Label13->setText(TimeText(static_cast<int32_t>(std::max(0L, std::lround(remaining)))));
  }
  ProgressBar3->setValue(progress.CacheFillPercent);
  // The bar shows the filled part, size less free space: 2000000 with 500000 free gives 1500000.
  // When the free figure exceeds the size there is no valid difference, and the bar keeps its last
  // value.
  if (progress.DeviceFreeBufferSize <= progress.DeviceBufferSize)
    ProgressBar4->setValue(
        static_cast<int>(progress.DeviceBufferSize - progress.DeviceFreeBufferSize));
}

void TForm5::BurnDone() {
  if (FinishRan) return;
  // Polling stops before the final texts are set, so that no late tick replaces them. The buffer
  // summary comes next and is thus shown for failed recordings too.
  StopTimers();
  ShowBufferHealth();
  TZenloCDBurner& burner = Frame.Burner();
  if (!WriteError.isEmpty()) {
    Label6->setText(tr("Запись завершена с ошибкой"));
    QString text = tr("Запись завершена с ошибкой: %1").arg(WriteError);
    // What was saved stays where the user put it (as with the command line): say that it is
    // not the whole image.
    if (TaskType == 3 && burner.Progress().BytesWritten > 0 && QFile::exists(IsoFileName))
      text += "\r" + tr("Файл образа \"%1\" записан не полностью.").arg(IsoFileName);
    Dialogs().MessageBox(text, tr("Ошибка записи"), TMsgIcon::Error, TMsgButtons::Ok);
    Finish(false);
    return;
  }
  Label6->setText(tr("Запись успешно завершена"));
  ProjectSizeText = SectorsText(burner.GetImageSize());
  SetWriteTotal(burner.GetImageSize());  // the operation's own layout, boot image included
  ShowAllWritten();
  // Returning without Finish keeps the door locked and the drive claimed during the verification;
  // VerifyDone ends the task instead.
  if (VerifyFollows()) return StartVerify();
  Finish(true);
}

// Every byte of the project is on the disc: full totals, empty buffers, nothing left to wait.
void TForm5::ShowAllWritten() {
  Label14->setText(tr("%1/%2 Мб").arg(ProjectSizeText, ProjectSizeText));
  Label8->setText("100%");
  ProgressBar2->setValue(ProgressBar2->maximum());
  ProgressBar3->setValue(0);
  ProgressBar4->setValue(0);
  Label13->setText("00:00:00");
}

void TForm5::Finalizing() {
  if (FinishRan) return;
  // A further poll would go through ShowWriteProgress and overwrite the label and title set below.
  GeneralTimer->stop();  // the elapsed time keeps counting
  Frame.ShowStopButton(false);
  TZenloCDBurner& burner = Frame.Burner();
  // A cut recording closes what it wrote; its figures stay as they were.
  if (!burner.Progress().DataComplete) return;
  Label6->setText(tr("Завершение сессии..."));
  Frame.setWindowTitle(tr("100% - Завершение сессии"));
  ShowAllWritten();
}

void TForm5::CountTimerTimer() {
  ShowElapsed();
}

void TForm5::ShowElapsed() {
  ElapsedSeconds = static_cast<int32_t>(Clock.elapsed() / 1000);
  if (ElapsedLabel) ElapsedLabel->setText(TimeText(ElapsedSeconds));
}

void TForm5::GeneralTimerTimer() {
  TZenloCDBurner& burner = Frame.Burner();
  // Verification is asked first, then the erase; whatever remains is writing. Verifying must
  // therefore be true before the first tick of that phase.
  if (Verifying) {
    ShowVerifyProgress();
  } else if (const int32_t progress = burner.EraseProgress(); burner.Erasing) {
    // The progress answers 0 once Erasing is false; read first, it is the erase's own figure
    // when Erasing is still true after it. The bar keeps its last value until the done event.
    ProgressBar1->setValue(progress);
    Label5->setText(QString::number(Percent(*ProgressBar1)) + "%");
    Frame.setWindowTitle(Label5->text() + " - " + Label4->text());
  } else {
    ShowWriteProgress();
  }
}

void TForm5::StartTimers(QLabel* Elapsed) {
  GeneralTimer->start();
  ElapsedSeconds = 0;
  // Each operation has its own elapsed label, and the clock restarts with it. The erase time
  // therefore stays on its panel while the recording counts from zero.
  ElapsedLabel = Elapsed;
  Clock.start();
  CountTimer->start();
}

void TForm5::StopTimers() {
  // The check makes a second call harmless: Finish stops the timers again after BurnDone or
  // VerifyDone, and the time spent in a message box must not be added to the final figure.
  if (CountTimer->isActive()) ShowElapsed();  // the time up to the end, not to the last tick
  CountTimer->stop();
  GeneralTimer->stop();
}

void TForm5::Finish(bool Success) {
  if (FinishRan) return;
  // Set before anything else, so that a done event arriving during the calls below returns at once
  // and cannot end the task a second time.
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
    // Unlocking must come before the eject, because a drive does not open a locked door on
    // command.
    Frame.PreventAllowMediumRemoval(true);
    if (Success && CheckBox1->isChecked()) burner.LoadEject(true);
  }
  // The claim is held until the last drive command above has been sent; from here on other
  // programs may use the drive.
  Claim.Release();
  if (Success && CheckBox2->isChecked()) ShutdownComputer();
  CheckBox1->setEnabled(false);
  CheckBox2->setEnabled(false);
  // Comes last, so that a receiver finds the buttons set, the claim released and Finished() true.
  emit TaskFinished(Success);
}
