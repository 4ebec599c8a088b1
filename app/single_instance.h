// One copy of the wizard per user: the first start listens on a local socket, a later start
// asks it to raise its window and ends.
#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>

// "orvenna-<uid>".
QString DefaultInstanceName();

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit TSingleInstance(QString Name);

  // Becomes the running copy (true), or has asked the running copy to raise its window
  // (false). A socket left behind by a killed copy is taken over.
  bool Claim(std::function<void()> Raise);

 private:
  bool AskRunningCopy();
  QString Name;
  QLocalServer Server;
  std::function<void()> RaiseRequested;
};
