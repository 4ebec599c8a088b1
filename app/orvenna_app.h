// The program around the main window: one copy per user, the language of the texts, the
// loop.
#pragma once

#include <QApplication>
#include <QString>

#include "main.h"

// Runs the wizard until its window closes; the exit status. InstanceName "" is the user's
// own; tests give theirs, and their frame setup.
int RunOrvenna(QApplication& App, const QString& InstanceName = {}, const TFrameSetup& Setup = {});
