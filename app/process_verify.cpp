// TForm5 after the recording: how the drive buffer fared, and the verify phase: once the session
// is closed, the recording read back and compared, with its own progress, Stop and one message.
#include <QFile>
#include <cmath>

#include "global.h"
#include "main.h"
#include "process.h"
#include "zenloConst.h"

bool TForm5::VerifyFollows() {
  // Erasing (task 2) and saving an image file (task 3) leave no new recording to read back, so the
  // option has no effect on them.
  return VerifyAfterWrite && (TaskType == 0 || TaskType == 1 || TaskType == 4);
}

void TForm5::StartVerify() {
  TZenloCDBurner& burner = Frame.Burner();
  VerifyLabel->setText(tr("Проверка записанных данных"));
  VerifyPercent->setText("0%");
  VerifyBar->setValue(0);
  VerifyElapsed->setText("00:00:00");
  // Three panels fit the page only with the erase panel down to its result line.
  if (ErasePanel->isVisible())
    for (QWidget* w : std::initializer_list<QWidget*>{ProgressBar1, Label7, Label9}) w->hide();
  VerifyPanel->show();
  // Task 4 is compared with the image file it was recorded from, tasks 0 and 1 with the project.
  const bool started = TaskType == 4
                           ? burner.VerifyImageFile(QFile::encodeName(IsoFileName).toStdString())
                           : burner.VerifyProject();
  if (!started) {
    // A refused start is reported as a failed result, so it takes the same path as a failure
    // during the verification: one message, then Finish. Verifying is still false and no timer has
    // been started.
    VerifyDone({TVerifyOutcome::Failed, "", -1, zenloConst::kOperationRunning});
    return;
  }
  // Without this flag GeneralTimerTimer would take the writing branch and change the figures of
  // the completed recording.
  Verifying = true;
  StartTimers(VerifyElapsed);
  Frame.ShowStopButton(true);
}

void TForm5::ShowVerifyProgress() {
  const TZenloCDBurner::TProgress p = Frame.Burner().Progress();
  // 1500000 of 2000000 bytes give 75. As long as the total is 0 the figure stays at 0, which
  // avoids a division by zero.
  const int percent =
      p.VerifyBytesTotal > 0
          ? static_cast<int>(std::lround(100.0 * static_cast<double>(p.VerifyBytesDone) /
                                         static_cast<double>(p.VerifyBytesTotal)))
          : 0;
  VerifyBar->setValue(percent);
  VerifyPercent->setText(QString::number(percent) + "%");
  Frame.setWindowTitle(VerifyPercent->text() + " - " + VerifyLabel->text());
}

void TForm5::VerifyDone(const TVerifyResult& Result) {
  // A result that arrives after the task has ended is dropped.
  if (FinishRan) return;
  Verifying = false;
  StopTimers();
  const QString file = QString::fromStdString(Result.File);
  const QString sector = QString::number(Result.Sector);
  QString text;
  switch (Result.Outcome) {
    case TVerifyOutcome::Verified:
      VerifyBar->setValue(100);
      VerifyPercent->setText("100%");
      VerifyLabel->setText(tr("Проверка завершена: данные совпадают с исходными"));
      Finish(true);
      return;
    case TVerifyOutcome::Differs:
      // Both values go into a single arg call, which replaces the two markers at once, so a "%2"
      // within a file name is not taken for a marker.
      text = tr("Данные файла «%1» на диске отличаются от исходных (сектор %2).").arg(file, sector);
      break;
    case TVerifyOutcome::Unreadable:
      text = tr("Не удалось прочитать сектор %1 файла «%2».").arg(sector, file);
      break;
    // Any other outcome, including the refused start from StartVerify, has its reason in Message;
    // file and sector are not used.
    default:
      text = tr("Проверка завершена с ошибкой: %1").arg(QString::fromStdString(Result.Message));
  }
  VerifyLabel->setText(tr("Проверка завершена с ошибкой"));
  Dialogs().MessageBox(text, tr("Ошибка проверки"), TMsgIcon::Error, TMsgButtons::Ok);
  Finish(false);
}

void TForm5::ShowBufferHealth() {
  const TZenloCDBurner::TProgress p = Frame.Burner().Progress();
  // Without an average speed there is nothing to sum up, and the label stays hidden as it was
  // built.
  if (TaskType == 3 || p.AverageWriteKBps <= 0) return;
  const QString speed = GroupThousands(p.AverageWriteKBps);
  // A negative lowest fill means that no measurement was made, so just the average speed is given.
  BufferHealth->setText(p.BufferLowestPercent < 0
                            ? tr("Буфер привода не измерялся; в среднем %1 Кб/с").arg(speed)
                            : tr("Буфер привода: мин. %1%, опустошений: %2; ср. %3 Кб/с")
                                  .arg(p.BufferLowestPercent)
                                  .arg(p.BufferEmptyTimes)
                                  .arg(speed));
  BufferHealth->show();
}
