// TForm1: the main window and wizard frame: owns the burner, shows one page at a time above
// its button strip, decides which page comes next, confirms stopping and closing, and routes
// the burner's completion events to the progress page.
#pragma once

#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "page.h"
#include "zenloCDBC.h"

class QFrame;
class THelpWindow;

// Where the frame finds its layer and its help file; main passes the defaults, tests their own.
struct TFrameSetup {
  std::string LayerPath;  // "" = the engine's own search (built-in layer, then the library)
  QString ProgramFolder;  // "" = the executable's folder
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(TFrameSetup Setup = {});
  ~TForm1() override;

  // False when no access layer could be loaded: the message has been shown, the program ends.
  bool Initialized() const { return LayerLoaded; }
  // Whether a close request was accepted (the window is gone and the program ends).
  bool Closed() const { return QuitNow; }

  TZenloCDBurner& Burner() { return *CDBurner; }
  TPage* CurrentPage() const { return Page; }
  int32_t HelpContextId = 2;

  // ---- Drive selection (program start and the task page) ----
  void SelectDrive(int32_t Index);
  bool DriveCheck(int32_t Index);
  // The start's choice among the drives, given which ones passed DriveCheck: the last writer,
  // else the last drive; -1 without drives.
  static int32_t DefaultDrive(const std::vector<bool>& Writers);
  // Locks (false) or unlocks (true) the drive door as PreventAllowMediumRemoval, remembering
  // the state so that the program never ends with the door locked.
  bool PreventAllowMediumRemoval(bool Allow);

  // ---- Button strip, for the pages ----
  void ShowStopButton(bool Enabled);
  void ShowDoneButton();
  void SetStartEnabled(bool Enabled);
  // Sets every button from the strip state, the current page and the busy state.
  void ApplyButtonStates();
  // Whether the pages of a task are built (Next on the task page is disabled otherwise).
  static bool TaskAvailable(uint8_t Task);

  // ---- The buttons' handlers ----
  void PngSpeedButton1Click();  // Next
  void PngSpeedButton2Click();  // Start
  void PngSpeedButton3Click();  // Help
  void PngSpeedButton4Click();  // Stop
  void PngSpeedButton5Click();  // Done

  QFrame* Panel1;
  QToolButton* PngSpeedButton1;
  QToolButton* PngSpeedButton2;
  QToolButton* PngSpeedButton3;
  QToolButton* PngSpeedButton4;
  QToolButton* PngSpeedButton5;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  struct TStrip {
    bool NextVisible = true;
    bool StartEnabled = false;
    bool StopVisible = false;
    bool StopEnabled = true;
    bool DoneVisible = false;
  };

  void BuildStrip();
  void OpenDrives();
  void ApplyBurnerDefaults();
  void ConnectEngineEvents();
  QString DisplayName(const std::string& Entry);

  template <class TNewPage>
  void ShowPage();
  void DestroyPage();
  void NextStep();
  bool CloseQuery();
  // Ends the program without a question once nothing of it is running any more.
  void QuitWhenIdle();

  void EraseDoneEvent(bool WithError);
  void WriteDoneEvent(const std::string& Error);
  void FinalizingEvent();
  void VerifyDoneEvent(const TVerifyResult& Result);

  TFrameSetup Setup;
  bool LayerLoaded = false;
  bool FirstShow = true;
  bool DoorLocked = false;
  bool CloseDeferred = false;  // a close request waits for the busy operation to return
  bool QuitPending = false;    // closing once the recording thread has reported
  bool QuitNow = false;        // the close query has been answered
  TStrip Strip;
  // The dispatcher outlives the burner, whose threads post through it.
  TQtDispatcher Dispatcher;
  std::unique_ptr<TZenloCDBurner> CDBurner;
  QPointer<TPage> Page;
  QPointer<THelpWindow> HelpWindow;
};
