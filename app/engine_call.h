// Engine calls that may throw (a boot image that exists but cannot be opened) are made
// through here, so that no exception reaches a Qt slot.
#pragma once

#include <QString>
#include <exception>
#include <utility>

// The call's result; an exception gives false and its text in Error.
template <class Call>
bool GuardedEngineCall(Call&& Run, QString& Error) {
  try {
    return std::forward<Call>(Run)();
  } catch (const std::exception& e) {
    Error = QString::fromStdString(e.what());
    return false;
  }
}
