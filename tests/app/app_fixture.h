// What the wizard's tests share: the emulated writer in a scratch state folder, a script that
// answers the message boxes and dialogs, and pictures of the pages.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "global.h"
#include "main.h"

namespace apptest {

// The emulated writer with its own state folder, every drive at time scale 0. Drives: 2 (the
// writer's default), 1, or 0 (a state folder that cannot be made: the library answers no
// drive at all).
class TEmulatedWriter {
 public:
  explicit TEmulatedWriter(int Drives = 2);
  ~TEmulatedWriter();
  TEmulatedWriter(const TEmulatedWriter&) = delete;
  TEmulatedWriter& operator=(const TEmulatedWriter&) = delete;

  QString StateDir() const;
  QString Scratch(const QString& Name) const { return Folder.filePath(Name); }
  // A blank medium of a kind of vdrive_insert_blank, or a pressed disc from an ISO file.
  void Insert(int Drive, const char* Kind);
  void InsertPressed(int Drive, const QString& Image);
  // The drive's state files copied to Folder, and back into this writer: a disc recorded once
  // serves many tests (a recording spends seconds in the engine's fixed waits).
  void SaveDrive(int Drive, const QString& Folder) const;
  void LoadDrive(int Drive, const QString& Folder);
  // Runs orvenna-cli on this state folder; its standard output. Warns of an exit status other
  // than Expected (any, when negative).
  QString Cli(const QStringList& Arguments, int Expected = 0) const;

 private:
  QTemporaryDir Folder;
};

// The frame set up as the program is, on the emulated writer's library and the built help
// file (ProgramFolder "" leaves the help file out).
TFrameSetup EmulatedSetup(bool WithHelp = true);

// One message box or dialog as the wizard asked for it.
struct TDialogCall {
  QString Kind;     // "box", "open", "open-many", "save", "folder"
  QString Text;     // box text, or the dialog's title
  QString Caption;  // box caption, or the dialog's filter
  TMsgIcon Icon = TMsgIcon::Information;
  TMsgButtons Buttons = TMsgButtons::Ok;
};

// Answers the wizard's boxes and dialogs from a script, in order, and records every call. A
// call that no scripted answer expects is recorded as unexpected and answered No / cancel;
// Check() fails the test for it.
class TScriptedDialogs : public TDialogService {
 public:
  TScriptedDialogs();
  ~TScriptedDialogs() override;

  // The next box is answered with Answer.
  void AnswerBox(TMsgAnswer Answer);
  // The next file or folder dialog returns Path ("" cancels).
  void AnswerDialog(const QString& Path);
  // Fails the current test when a call came unexpected or a scripted answer was not used.
  void Check();
  // "Caption: text" of each box asked so far.
  QStringList BoxTexts() const;

  std::vector<TDialogCall> Calls;
  // Runs once inside the next box, before its answer: what happens while a real box is open
  // (the window's events go on under it).
  std::function<void()> WhileAsking;

  TMsgAnswer MessageBox(const QString& Text, const QString& Caption, TMsgIcon Icon,
                        TMsgButtons Buttons) override;
  QString OpenFile(const TFileRequest& Request) override;
  QStringList OpenFiles(const TFileRequest& Request) override;
  QString SaveFile(const TFileRequest& Request) override;
  QString ExistingFolder(const TFileRequest& Request) override;

 private:
  QString Dialog(const QString& Kind, const TFileRequest& Request);
  std::deque<TMsgAnswer> Boxes;
  std::deque<QString> Paths;
  QStringList Unexpected;
};

// The frame's current page as a Page, or null.
template <class Page>
Page* CurrentPage(const TForm1& Frame) {
  return qobject_cast<Page*>(Frame.CurrentPage());
}

// A login manager on a message bus of its own (a dbus-daemon started for the test), where the
// wizard's power-off request goes: it records each request instead of switching off.
class TFakeLogind : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  TFakeLogind();
  ~TFakeLogind() override;
  bool Running() const { return Registered; }

  QList<bool> Requests;  // the "interactive" argument of every PowerOff
  bool Refuse = false;   // answer as logind does to a user whom polkit does not allow it

 public slots:
  void PowerOff(bool Interactive) {
    Requests << Interactive;
    if (Refuse)
      sendErrorReply("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                     "Interactive authentication required.");
  }

 private:
  QTemporaryDir Folder;
  QProcess Daemon;
  bool Registered = false;
};

// Saves a picture of Widget as <build>/tests/app/png/<Name>.png; fails the test when it
// cannot.
void Grab(QWidget& Widget, const QString& Name);

// The buttons of the strip as the user sees them: the visible ones, "-" after a disabled one:
// "Next Start-", "Start- Stop", "Start Done".
QString StripState(const TForm1& Frame);

// Test files: written with their folders, read whole, and content that differs from file to
// file and from block to block.
void WriteFile(const std::filesystem::path& Path, const std::string& Content);
std::string ReadFile(const std::filesystem::path& Path);
std::string Pattern(size_t Bytes, int Seed);

}  // namespace apptest
