#include "add_files.h"

#include "global.h"
#include "main.h"

TForm3::TForm3(TForm1& Frame)
    : TPage(Frame, "Добавление файлов",
            "Укажите файлы и каталоги для записи с помощью меню или Drag&Drop.", "Шаг 1 из 3") {
  TreeView1 = new QTreeWidget(Body);
  TreeView1->setGeometry(0, 0, 316, Body->height());
  TreeView1->setHeaderHidden(true);
  TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{"New"}));
  RefreshTimer = new QTimer(this);
  RefreshTimer->setInterval(500);
  RefreshTimer->start();
  Frame.HelpContextId = TaskType == 0 ? 11 : TaskType == 1 ? 21 : TaskType == 3 ? 41 : 2;
  Frame.SetStartEnabled(true);
}

bool TForm3::AddFiles() {
  return true;
}

bool TForm3::GetIsoFile() {
  return true;
}
