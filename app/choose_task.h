// TForm2: the task page, first page of every run: six tasks and the drive to work with.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <array>

#include "page.h"

class TForm2 : public TPage {
  Q_OBJECT

 public:
  explicit TForm2(TForm1& Frame);
  QString PageTitle() const override { return "Choose Task"; }

  void Panel6Click() { SelectTask(0); }
  void Panel7Click() { SelectTask(1); }
  void Panel8Click() { SelectTask(2); }
  void Panel9Click() { SelectTask(3); }
  void Panel10Click() { SelectTask(4); }
  void Panel11Click() { SelectTask(5); }
  // White background and regular captions on all six rows.
  void DeselectAllPanels();

  QFrame* Panel6;
  QFrame* Panel7;
  QFrame* Panel8;
  QFrame* Panel9;
  QFrame* Panel10;
  QFrame* Panel11;
  QLabel* Image8;  // the highlight at the right end of the selected row
  QComboBox* ComboBox1;
  QLabel* VersionLabel;
  QLabel* LinkLabel;

  // The six rows in task order, and the caption of each.
  std::array<QFrame*, 6> Rows() const { return {Panel6, Panel7, Panel8, Panel9, Panel10, Panel11}; }
  QLabel* Caption(int Task) const { return Captions[Task]; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  QFrame* TaskRow(int Task, const QString& Text, const QIcon& Icon);
  void SelectTask(int Task);
  std::array<QLabel*, 6> Captions{};
};
