// Engine events reach the user-interface thread as queued calls on the application object.
#pragma once

// Installs the dispatcher into the engine for its lifetime. Create it before the burner and
// destroy it after: the burner's threads post through it until they are joined.
class TQtDispatcher {
 public:
  TQtDispatcher();
  ~TQtDispatcher();
  TQtDispatcher(const TQtDispatcher&) = delete;
  TQtDispatcher& operator=(const TQtDispatcher&) = delete;
};
