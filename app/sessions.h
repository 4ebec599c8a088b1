// TForm8: the sessions page of task 5: every session of the disc as a tree, the selected item
// described beside it, and extraction of a file, a folder or a session into a chosen folder.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "global.h"
#include "page.h"
#include "sessions_listing.h"

// A node of the session tree; kind is the index of its picture.
class TSessionNode : public QTreeWidgetItem {
 public:
  enum TKind { Session = 0, SessionOpen, Folder, FolderOpen, File, Message };
  TSessionNode(int Kind, const QString& Text);
  int Kind;
  std::unique_ptr<TNodePath> Path;  // none on message nodes
  void SetKind(int NewKind);
};

class TForm8 : public TPage {
  Q_OBJECT

 public:
  explicit TForm8(TForm1& Frame);
  QString PageTitle() const override { return "Sessions"; }
  void PageShown() override;

  // Lists every session of the disc in the selected drive.
  void FormCreate();
  // Extracts the selected node into a folder the user chooses.
  void PngSpeedButton1Click();
  void TreeView1Change();

  QTreeWidget* TreeView1;
  QLabel* Label1Caption;
  QLineEdit* Edit1;
  QLabel* Label2Caption;
  QLineEdit* Edit2;
  QLabel* Label3Caption;
  QLineEdit* Edit3;
  QToolButton* PngSpeedButton1;  // "Извлечь выделенное"
  // "Извлечение...": visible exactly while an extraction runs.
  QLabel* ExtractionLabel;
  bool Extracting() const { return !ExtractionLabel->isHidden(); }

 private:
  void BuildSidePanel();
  void ShowListing(TDiscListing& Listing);
  void AddMessageNode(const QString& Text);
  void ExtractSelection(TSessionNode& Node, const QString& Folder);
  void CreateFolderFailed();
};
