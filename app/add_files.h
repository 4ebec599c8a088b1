// TForm3, the add-files page: the project tree, its editing, and its hand-over to the burner.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "global.h"
#include "page.h"
#include "pump.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class TForm3;
struct TListingEntry;

// Node kinds are the picture indexes: 0 root, 1/2 local folder collapsed/expanded, 3 local
// file, 4/5 disc folder collapsed/expanded, 6 disc file.
// No fixed underlying type: lupdate would lose the class TForm3 below.
enum TNodeKind {
  kRoot = 0,
  kFolder = 1,
  kFolderOpen = 2,
  kFile = 3,
  kDiscFolder = 4,
  kDiscFolderOpen = 5,
  kDiscFile = 6
};

// A tree node that owns its record. Source keeps a local item's path as the file system has
// it: a Linux name need not be UTF-8, and the record's SourcePath is its display form.
class TNodeItem : public QTreeWidgetItem {
 public:
  TNodeItem(int Kind, const QString& Text, std::string Source = {}, TNodeData Data = {});
  int Kind() const { return KindValue; }
  void SetKind(int Kind);
  bool IsFile() const { return KindValue == kFile || KindValue == kDiscFile; }
  bool IsDiscItem() const { return KindValue >= kDiscFolder; }
  TNodeItem* ParentNode() const { return static_cast<TNodeItem*>(parent()); }
  TNodeItem* ChildNode(int Index) const { return static_cast<TNodeItem*>(child(Index)); }
  TNodeData Data;
  std::string Source;

 private:
  int KindValue;
};

// The tree control: routes drags, drops and mouse presses to the page.
class TProjectTree : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TProjectTree(TForm3* Page);
  TNodeItem* NodeAt(const QModelIndex& Index) const;
  // Ends an open name editor as Enter would (its text taken).
  void CommitEdit();

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void startDrag(Qt::DropActions Actions) override;

 private:
  TForm3* Page;
};

// The in-place editor of a node's name: drops the characters no name may hold and hands the
// result to the page instead of writing it into the item.
class TNameDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TNameDelegate(TForm3* Page);
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                    const QModelIndex& Index) const override;

 private:
  TForm3* Page;
};

class TForm3 : public TPage {
  Q_OBJECT
 public:
  explicit TForm3(TForm1& Frame);
  void PageLeft() override;
  QString PageTitle() const override { return "Add Files"; }

  // The checks and hand-over of Next: AddFiles for tasks 0 and 1, GetIsoFile for task 3 (lays
  // the image out and asks for its file).
  bool AddFiles();
  bool GetIsoFile();

  // Index of the first child of Parent named Text as the burner compares names (a to z
  // without regard to case, every other byte exact), -1 when there is none.
  int32_t FindChild(TNodeItem* Parent, const QString& Text) const;
  static bool IsRealEntry(const std::string& Name);
  // The text a local name gets in the tree: each byte that is not UTF-8 and each "\\" (the
  // burner's path separator) become "_".
  static QString NodeName(const std::string& RawName);
  void DeletingNode(TNodeItem* Node);
  void MovingNode(TNodeItem* Node, TNodeItem* Target);
  void ReadNode(TNodeItem* Node, const std::string& Path);

  // Commands of the context menu.
  void N1Click();   // rename
  void N2Click();   // delete
  void N4Click();   // new folder
  void N5Click();   // add a folder
  void N6Click();   // add files
  void N8Click();   // expand all
  void N9Click();   // collapse all
  void N11Click();  // open

  // Adds local paths under the target folder as a drop from the file manager does.
  void DropPaths(const std::vector<std::string>& Paths);
  void TreeView1DragOver(QDragMoveEvent* Event);
  void TreeView1DragDrop(QDropEvent* Event);
  // The rules of a move by dragging: Dragged may be dropped on Over.
  bool CanMove(TNodeItem* Dragged, TNodeItem* Over) const;
  // The move a drop of Dragged on Over makes (into Over's folder, after the replace question).
  void MoveByDrag(TNodeItem* Dragged, TNodeItem* Over);
  void TreeView1MouseDown(QMouseEvent* Event);
  void TreeView1Edited(TNodeItem* Node, const QString& NewText);
  void RefreshTimerTimer();
  // Enables the menu's items for the selected node (as whenever the menu opens).
  void UpdateMenuState();

  TNodeItem* Root() const { return RootNode; }
  void PageShown() override {
    if (TaskType == 1) ShowDiscContents();
  }
  // Where the add commands put new items: the selected node, or its parent for a file.
  TNodeItem* TargetFolder() const;
  // Items left out while adding (special files, link loops, folders that may not be listed),
  // each as the line the left-out report shows; cleared with the tree.
  const std::vector<QString>& LeftOut() const { return LeftOutItems; }
  // True while an insertion, sort or hand-over runs (or any other page operation that pumps
  // events): tree commands, drags and drops are refused meanwhile.
  static bool Busy() { return WizardBusy(); }

  TProjectTree* TreeView1;
  QAction *N1, *N2, *N4, *N5, *N6, *N8, *N9, *N11;
  QLabel *InfoCaption1, *InfoCaption2, *InfoCaption3;
  QLineEdit *InfoEdit1, *InfoEdit2, *InfoEdit3;
  QLabel *ProjectSizeCaption, *ProjectSizeValue, *FreeSpaceCaption, *FreeSpaceValue;
  QCheckBox* StayOnTopBox;
  QTimer* RefreshTimer;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend class TProjectTree;

  TNodeItem* RootNode = nullptr;
  bool Renaming = false;
  std::vector<QString> LeftOutItems;
  std::vector<std::pair<dev_t, ino_t>> OpenFolders;  // folders being listed, for the loop guard
  QElapsedTimer PumpClock;

  void BuildControls();
  void BuildMenu();
  void ShowContextMenu(const QPoint& Pos);
  void RefreshSidePanel();
  void ApplyStayOnTop();
  TNodeItem* SelectedNode() const;

  // Insertion: a record of a local path, the replace question, adding with sizes flowing up.
  static TNodeData LocalRecord(const std::string& Path, const TListingEntry* Found);
  // The replace question for an existing child named Name: true for Yes.
  static bool ReplaceQuestion(const QString& Name);
  // Asks it when Target has a child named Name, deleting that child on Yes; false for No.
  bool AskReplace(TNodeItem* Target, const QString& Name);
  TNodeItem* AddLocalNode(TNodeItem* Target, const std::string& Path, const TListingEntry* Found);
  static std::vector<TListingEntry> ListFolder(const std::string& Path);
  void AddFolderContent(TNodeItem* Folder, const std::string& Path, TNodeItem* AttachTo);
  void AddSizeUp(TNodeItem* From, int64_t Size, TNodeItem* AttachTo);
  void AddPaths(const std::vector<std::string>& Paths, bool StopOnNo);
  void NoteLeftOut(const QString& Line);

  void SortChildren(TNodeItem* Node);
  void SortSubtree(TNodeItem* Node);
  // Lets pending events other than user input run, at most every 25 ms: the window never
  // waits much longer than that, even on a busy machine.
  void Pump();
  void StartRename(TNodeItem* Node);
  // A name being edited when Next is pressed counts: the edit ends and its result is applied.
  void FinishRename();

  bool ReportLeftOut();
  static void ShowFileNotFound(const QString& Path);
  // Task 1: the disc's last session in the tree, read-only, the volume label as the root's
  // text. Shown again for another disc: the disc items of the one before go, the local items
  // stay (a disc folder that holds some becomes a folder of the page).
  void ShowDiscContents();
  // Adds Directory's entries below Node; an entry whose name Node has already (a folder of the
  // page, a local file) is not added again: the engine merges them the same way.
  void DisplayDir(TNodeItem* Node, const TDEntry* Directory);
  void DropDiscItems(TNodeItem* Node);

  // The free-space value and the colours of the timer, from the engine's free space of the
  // task. Task 1 follows a change of disc with the tree.
  void ShowFreeSpace();
  static inline const QColor kGreen{0, 128, 0};
  static void SetValueColor(QLabel* Label, const QColor& Color);
  // What tells two discs apart between two ticks; Media 0 is no disc.
  struct TDiscSeen {
    uint8_t Media = 0;
    int32_t Status = 0;
    int64_t Free = 0;
    bool operator==(const TDiscSeen&) const = default;
  };
  TDiscSeen ReadDiscSeen();
  TDiscSeen ShownDisc;  // the disc whose last session the tree shows (task 1)
};
