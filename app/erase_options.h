// TForm7: the erase options page of task 2 (quick or full erase, speed). Stands in with its
// check until the page itself is built.
#pragma once

#include "page.h"

class TForm7 : public TPage {
  Q_OBJECT

 public:
  explicit TForm7(TForm1& Frame);
  QString PageTitle() const override { return "Erase Options"; }

  bool CheckErase();
};
