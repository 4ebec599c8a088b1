// TForm8: the sessions page of task 5, which lists every session of the disc and extracts
// from it. Stands in with its extraction label until the page itself is built.
#pragma once

#include <QLabel>

#include "page.h"

class TForm8 : public TPage {
  Q_OBJECT

 public:
  explicit TForm8(TForm1& Frame);
  QString PageTitle() const override { return "Sessions"; }

  // "Извлечение...": visible exactly while an extraction runs.
  QLabel* ExtractionLabel;
  bool Extracting() const { return !ExtractionLabel->isHidden(); }
};
