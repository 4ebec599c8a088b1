// The program around the main window: one copy per user, Qt's Russian texts, the loop.
#pragma once

#include <QApplication>
#include <QString>

// Runs the wizard until its window closes; the exit status. InstanceName "" is the user's
// own (tests give theirs).
int RunOrvenna(QApplication& App, const QString& InstanceName = {});
