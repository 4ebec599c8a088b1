// TForm3: the add-files page, where the project of tasks 0, 1 and 3 is collected. Stands in
// with its tree root and refresh timer until the page itself is built.
#pragma once

#include <QTimer>
#include <QTreeWidget>

#include "page.h"

class TForm3 : public TPage {
  Q_OBJECT

 public:
  explicit TForm3(TForm1& Frame);
  QString PageTitle() const override { return "Add Files"; }

  // The checks of Next: GetIsoFile for task 3, AddFiles for the other tasks.
  bool AddFiles();
  bool GetIsoFile();

  QTreeWidget* TreeView1;  // its first node is the project root, named as the volume
  QTimer* RefreshTimer;    // 500 ms, from creation until Next stops it
};
