// TForm4: the burn options page (speed, read buffer, boot image, volume texts). Stands in with
// its check until the page itself is built.
#pragma once

#include "page.h"

class TForm4 : public TPage {
  Q_OBJECT

 public:
  explicit TForm4(TForm1& Frame);
  QString PageTitle() const override { return "Burn Options"; }

  // The check of Next for the tasks that record a disc.
  bool CheckBurn();
};
