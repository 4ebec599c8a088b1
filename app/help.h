// The help window: Orvenna.html from the program's folder (or the installed data folder next to
// it, os/program_files.h), one section per topic number.
#pragma once

#include <QPointer>
#include <QTextBrowser>

class THelpWindow : public QTextBrowser {
  Q_OBJECT

 public:
  explicit THelpWindow(const QString& File);
  void ShowTopic(int32_t Topic);
};

// The anchor of a topic's section in the help file.
QString HelpAnchor(int32_t Topic);

// Opens (or reuses) Window at Topic, or tells the user that the file is missing.
void ShowHelp(QPointer<THelpWindow>& Window, const QString& ProgramFolder, int32_t Topic);
