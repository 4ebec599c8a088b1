// TForm5: the progress page, the last step of tasks 0 to 4: it starts the task when it is shown,
// shows its progress and elapsed time, and ends it through Finish (eject, power-off).
#pragma once

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <functional>

#include "drive_claim.h"
#include "page.h"
#include "zenloCDBC.h"

class TForm5 : public TPage {
  Q_OBJECT

 public:
  explicit TForm5(TForm1& Frame);
  QString PageTitle() const override { return "Process"; }
  void PageShown() override;

  void FormCreate();
  void Erase(bool Quick);
  // Tasks 0 and 1: records the laid-out project to the disc.
  void BurnDisc();
  // Task 4: records the image file IsoFileName from the disc's first sector.
  void BurnISO();
  // Task 3: writes the laid-out project into IsoFileName.
  void SaveISO();
  // The burner's events, routed by the frame while this page is current.
  void EraseDone();
  void BurnDone();
  void Finalizing();
  void VerifyDone(const TVerifyResult& Result);
  // Ends the task: Start enabled, Done shown, the door unlocked; on success the disc ejected and
  // the computer switched off when asked. Runs once per task.
  void Finish(bool Success);
  bool Finished() const { return FinishRan; }

  void CountTimerTimer();
  void GeneralTimerTimer();

  QFrame* ErasePanel;
  QLabel* Label4;  // erase operation
  QLabel* Label5;  // erase percentage
  QProgressBar* ProgressBar1;
  QLabel* Label7;
  QLabel* Label9;  // elapsed while erasing
  QFrame* BurnPanel;
  QLabel* Label6;   // write operation
  QLabel* Label14;  // megabytes done / total
  QLabel* Label8;   // write percentage
  QProgressBar* ProgressBar2;
  QLabel* Label10;
  QLabel* Label11;  // elapsed while writing
  QLabel* Label12;
  QLabel* Label13;  // remaining
  QLabel* Label15;
  QProgressBar* ProgressBar3;  // read-ahead cache
  QLabel* Label16;
  QProgressBar* ProgressBar4;  // drive buffer
  QLabel* BufferHealth;        // at the end: how the drive buffer fared
  QFrame* VerifyPanel;         // the recording read back, after the session is closed
  QLabel* VerifyLabel;
  QLabel* VerifyPercent;
  QProgressBar* VerifyBar;
  QLabel* VerifyElapsedCaption;
  QLabel* VerifyElapsed;
  QCheckBox* CheckBox1;  // eject when done
  QCheckBox* CheckBox2;  // power off when done
  QTimer* CountTimer;
  QTimer* GeneralTimer;

 signals:
  // Once per task, as Finish has ended it.
  void TaskFinished(bool Success);

 private:
  void ShowAllWritten();
  // The drive buffer's lowest fill after the first second, its empty times and the average
  // write speed of the recording that ended; nothing for an image file.
  void ShowBufferHealth();
  void BuildErasePanel();
  void BuildBurnPanel();
  void BuildVerifyPanel();
  // Whether the task's recording is read back: the box of the burn options page, a disc task.
  static bool VerifyFollows();
  // The verification of the recording that has just ended, on its own panel.
  void StartVerify();
  void ShowVerifyProgress();
  void StartTimers(QLabel* Elapsed);
  void StopTimers();
  void EraseSucceeded();
  // The writing branch of GeneralTimerTimer: megabytes, bar, percent, title, remaining time and
  // the two buffers, from the burner's progress.
  void ShowWriteProgress();
  void SetWriteTotal(int64_t Sectors);
  // The writing panel from zero with Text as its operation, shown, the door locked.
  void ShowBurnPanel(const QString& Text, int64_t Sectors);
  // Runs a start call; once it runs, the timers and Stop. A start that failed has ended the
  // page through BurnDone already.
  void StartWriting(const std::function<bool()>& Start);
  // Another program holds the drive: one message, nothing started.
  void RefuseDriveInUse();

  // The elapsed time comes from the clock: a timer tick that a busy window missed is not lost.
  void ShowElapsed();

  int32_t ElapsedSeconds = 0;
  QElapsedTimer Clock;
  QLabel* ElapsedLabel = nullptr;  // of the operation the clock times
  bool EraseDoneRan = false;
  bool Verifying = false;  // from StartVerify to VerifyDone
  bool FinishRan = false;
  TDriveClaim Claim;  // from the start of the task to its end
};
