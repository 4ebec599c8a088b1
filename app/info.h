// TForm6: the information page of task 5: what the selected drive can do and what disc is in it.
#pragma once

#include "page.h"

class TForm6 : public TPage {
  Q_OBJECT

 public:
  explicit TForm6(TForm1& Frame);
  QString PageTitle() const override { return "Info"; }
};
