/*
 * Two nested scopes take BusyDepth through 0, 1, 2, 1, 0 and call the handler twice, on entering
 * the first and leaving the last; nothing here is locked, so keep to one thread.
 */
#include "pump.h"

#include <QCoreApplication>

namespace {

int BusyDepth = 0;
std::function<void()> BusyChanged;

}  // namespace

void PumpEvents(bool AllowInput) {
  QCoreApplication::processEvents(
      AllowInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 50);
}

TBusyScope::TBusyScope() {
  if (BusyDepth++ == 0 && BusyChanged) BusyChanged();
}

TBusyScope::~TBusyScope() {
  if (--BusyDepth == 0 && BusyChanged) BusyChanged();
}

bool WizardBusy() {
  return BusyDepth > 0;
}

void SetBusyHandler(std::function<void()> Changed) {
  BusyChanged = std::move(Changed);
}
