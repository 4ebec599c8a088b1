// TForm5: the progress page, which runs the task and shows how it goes. Stands in with the
// operations the frame calls until the page itself is built.
#pragma once

#include "page.h"

class TForm5 : public TPage {
  Q_OBJECT

 public:
  explicit TForm5(TForm1& Frame);
  QString PageTitle() const override { return "Process"; }

  // The burner's events, routed by the frame while this page is current.
  void EraseDone();
  void BurnDone();
  void Finalizing();
  // Ends the task on the page: Start enabled, Done shown; runs once per task.
  void Finish(bool Success);

 private:
  bool Finished = false;
};
