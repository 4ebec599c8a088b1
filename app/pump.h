// Pumping events inside long page work, and the busy state that keeps the frame from
// destroying a page whose code is still on the stack.
#pragma once

#include <functional>

// Lets pending events run for at most about 50 ms. User input waits, unless AllowInput (the
// extraction loop, where Stop must be pressable).
void PumpEvents(bool AllowInput = false);

// Marks a page operation that pumps events. While one runs, the frame keeps Next, Start and
// Done disabled and defers close requests until the outermost one has returned.
class TBusyScope {
 public:
  TBusyScope();
  ~TBusyScope();
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
};

bool WizardBusy();
// Called when the outermost busy scope begins or ends (the frame sets it).
void SetBusyHandler(std::function<void()> Changed);
