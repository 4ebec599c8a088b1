// TForm7: the erase options page of task 2: a quick or a full erase, and the speed of a full one.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "page.h"

class TForm7 : public TPage {
  Q_OBJECT

 public:
  explicit TForm7(TForm1& Frame);
  QString PageTitle() const override { return "Erase Options"; }

  // The frame's check on Next: a ready drive with a disc that this erase can clear.
  bool CheckErase();

  void PageShown() override;
  void FormCreate();
  void RadioButton1Click();
  void ComboBox1Change();

  QRadioButton* RadioButton1;
  QLabel* Label4;
  QRadioButton* RadioButton2;
  QLabel* Label5;
  QLabel* Label6;
  QComboBox* ComboBox1;

 private:
  void FillSpeeds();
};
