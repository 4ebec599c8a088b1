// The add-files page: adding local files and folders, deleting, moving and sorting nodes.
#include <sys/stat.h>

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <future>
#include <optional>

#include "add_files.h"
#include "os/datetime.h"
#include "os/listing.h"
#include "zenloConst.h"

namespace {

// The burner's comparison of names: a to z match A to Z, every other byte exactly.
bool SameEngineName(const QString& A, const QString& B) {
  const QByteArray a = A.toUtf8(), b = B.toUtf8();
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The last component of a local path as the file system has it (one trailing "/" ignored).
std::string RawItemName(const std::string& Path) {
  const std::string p =
      Path.size() > 1 && Path.back() == '/' ? Path.substr(0, Path.size() - 1) : Path;
  return p.substr(p.rfind('/') + 1);
}

QString DosDateText(uint32_t DosTime) {
  TDateTime value = 0;
  return DosTimeToDateTime(DosTime, value) ? DateTimeText(value) : QString();
}

QString LoopText(const std::string& Path) {
  return QCoreApplication::translate("TForm3", "\"%1\": ссылка ведёт в каталог выше неё")
      .arg(QString::fromStdString(Path));
}

QString RootFolderText() {
  return QCoreApplication::translate("TForm3", "\"/\": корневой каталог системы не добавляется");
}

QString FormatFor(const char* Format, const std::string& Path) {
  return QString::fromStdString(FormatMessage(Format, Path.c_str()));
}

}  // namespace

int32_t TForm3::FindChild(TNodeItem* Parent, const QString& Text) const {
  for (int i = 0; i < Parent->childCount(); ++i)
    if (SameEngineName(Parent->child(i)->text(0), Text)) return i;
  return -1;
}

bool TForm3::IsRealEntry(const std::string& Name) {
  return Name != "." && Name != "..";
}

TNodeItem* TForm3::TargetFolder() const {
  TNodeItem* node = SelectedNode();
  if (!node) return RootNode;
  return node->IsFile() ? node->ParentNode() : node;
}

void TForm3::Pump() {
  if (PumpClock.isValid() && PumpClock.elapsed() < 25) return;
  PumpEvents();
  PumpClock.start();
}

bool TForm3::ReplaceQuestion(const QString& Name) {
  const QString text =
      QCoreApplication::translate("TForm3",
                                  "В данной ветке уже присутствует элемент \"%1\".\rЗаменить его?")
          .arg(Name);
  return Dialogs().MessageBox(text, QCoreApplication::translate("TForm3", "Замена элемента"),
                              TMsgIcon::Question, TMsgButtons::YesNo) == TMsgAnswer::Yes;
}

bool TForm3::AskReplace(TNodeItem* Target, const QString& Name) {
  const int existing = FindChild(Target, Name);
  if (existing < 0) return true;
  if (!ReplaceQuestion(Target->child(existing)->text(0))) return false;
  DeletingNode(Target->ChildNode(existing));
  return true;
}

// A file's record carries its size and date when the file is there; a folder's only its path.
TNodeData TForm3::LocalRecord(const std::string& Path, const TListingEntry* Found) {
  TNodeData data;
  data.SourcePath = QFile::decodeName(Path.c_str());
  if (Found && Path.back() != '/') {
    data.Size = Found->Record.Size;
    data.DateText = DosDateText(Found->Record.DosTime);
  }
  return data;
}

void TForm3::NoteLeftOut(const QString& Line) {
  LeftOutItems.push_back(Line);
}

// Sizes flow up from a node of a subtree being built apart from the tree to the top of that
// subtree, then from the folder it will be attached to up to the root.
void TForm3::AddSizeUp(TNodeItem* From, int64_t Size, TNodeItem* AttachTo) {
  for (TNodeItem* p = From; p; p = p->ParentNode()) p->Data.Size += Size;
  for (TNodeItem* p = AttachTo; p; p = p->ParentNode()) p->Data.Size += Size;
}

// A new node for a local path (a folder's path ends with "/"), built with its whole subtree
// apart from the tree and attached to Target at the end.
TNodeItem* TForm3::AddLocalNode(TNodeItem* Target, const std::string& Path,
                                const TListingEntry* Found) {
  const bool folder = Path.back() == '/';
  auto* node = new TNodeItem(folder ? kFolder : kFile, NodeName(RawItemName(Path)), Path,
                             LocalRecord(Path, Found));
  for (TNodeItem* p = Target; p; p = p->ParentNode()) p->Data.Size += node->Data.Size;
  if (folder) {
    struct stat st {};
    if (stat(Path.c_str(), &st) == 0) OpenFolders.emplace_back(st.st_dev, st.st_ino);
    AddFolderContent(node, Path, Target);
    OpenFolders.clear();
    SortSubtree(node);
  }
  Target->addChild(node);
  return node;
}

// A folder of tens of thousands of entries takes a good part of a second to list: the listing
// runs on a worker while the window goes on.
std::vector<TListingEntry> TForm3::ListFolder(const std::string& Path) {
  std::future<std::vector<TListingEntry>> listed =
      std::async(std::launch::async, [Path] { return TListing().List(Path); });
  while (listed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) PumpEvents();
  return listed.get();
}

void TForm3::AddFolderContent(TNodeItem* Folder, const std::string& Path, TNodeItem* AttachTo) {
  std::vector<TListingEntry> entries = ListFolder(Path);
  for (TListingEntry& e : entries) {
    Pump();
    if (!IsRealEntry(e.Record.Name)) continue;
    const std::string& full = e.FullPath;
    switch (e.Kind) {
      case TListingKind::Special:
        NoteLeftOut(FormatFor(zenloConst::kNotRegularFile, full));
        continue;
      case TListingKind::Unreadable:
        NoteLeftOut(FormatFor(zenloConst::kSourceNotFound, full));
        continue;
      case TListingKind::Cycle:
        NoteLeftOut(LoopText(full));
        continue;
      case TListingKind::Denied:
        if (e.Record.Attr & 0x10) {
          NoteLeftOut(FormatFor(zenloConst::kCantReadFolder, full));
          continue;
        }
        break;  // the burner refuses the file at the hand-over, naming it
      case TListingKind::Folder:
        if (std::find(OpenFolders.begin(), OpenFolders.end(), std::pair{e.Device, e.Inode}) !=
            OpenFolders.end()) {
          NoteLeftOut(LoopText(full));
          continue;
        }
        break;
      case TListingKind::File:
        break;
    }
    const bool folder = e.Kind == TListingKind::Folder;
    const std::string source = folder ? full + "/" : full;
    auto* child = new TNodeItem(folder ? kFolder : kFile, NodeName(e.Record.Name), source,
                                LocalRecord(source, &e));
    Folder->addChild(child);  // cheap: the subtree is not in the tree yet
    if (!folder) {
      AddSizeUp(Folder, child->Data.Size, AttachTo);
    } else {
      OpenFolders.emplace_back(e.Device, e.Inode);
      AddFolderContent(child, source, AttachTo);
      OpenFolders.pop_back();
    }
  }
}

void TForm3::DeletingNode(TNodeItem* Node) {
  if (!Node || Node == RootNode) return;
  TNodeItem* parent = Node->ParentNode();
  if (!Node->IsDiscItem())
    for (TNodeItem* p = parent; p; p = p->ParentNode()) p->Data.Size -= Node->Data.Size;
  delete Node;
  if (parent && parent != RootNode && parent->childCount() == 0)
    parent->SetKind(parent->IsDiscItem() ? kDiscFolder : kFolder);
}

void TForm3::MovingNode(TNodeItem* Node, TNodeItem* Target) {
  if (!Node || Node == RootNode) return;
  TNodeItem* parent = Node->ParentNode();
  for (TNodeItem* p = parent; p; p = p->ParentNode()) p->Data.Size -= Node->Data.Size;
  parent->removeChild(Node);
  Target->addChild(Node);
  for (TNodeItem* p = Target; p; p = p->ParentNode()) p->Data.Size += Node->Data.Size;
}

// Folders first, then names in the interface's locale without regard to case; keys are made
// once per sort, and the children are taken out and put back in one step each.
void TForm3::SortChildren(TNodeItem* Node) {
  const int n = Node->childCount();
  if (n < 2) return;
  QCollator collator(UiLocale());
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  struct TKey {
    bool File;
    QCollatorSortKey Name;
    QTreeWidgetItem* Item;
  };
  QList<QTreeWidgetItem*> items = Node->takeChildren();
  std::vector<TKey> keys;
  keys.reserve(static_cast<size_t>(n));
  for (QTreeWidgetItem* item : items) {
    Pump();
    keys.push_back(
        {static_cast<TNodeItem*>(item)->IsFile(), collator.sortKey(item->text(0)), item});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
    if (a.File != b.File) return b.File;
    return a.Name.compare(b.Name) < 0;
  });
  for (size_t i = 0; i < keys.size(); ++i) items[static_cast<qsizetype>(i)] = keys[i].Item;
  Node->addChildren(items);
}

void TForm3::SortSubtree(TNodeItem* Node) {
  SortChildren(Node);
  for (int i = 0; i < Node->childCount(); ++i)
    if (Node->child(i)->childCount() > 0) SortSubtree(Node->ChildNode(i));
}

// Drops and "Добавить каталог" share this: each path under the target folder, after the
// replace question (No skips the path, or with StopOnNo ends the command).
void TForm3::AddPaths(const std::vector<std::string>& Paths, bool StopOnNo) {
  TBusyScope busy;
  TreeView1->setUpdatesEnabled(false);
  TNodeItem* target = TargetFolder();
  TListing listing;
  for (std::string path : Paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") {
      NoteLeftOut(RootFolderText());
      continue;
    }
    const std::optional<TListingEntry> found = listing.Find(path);
    if (found && found->Kind == TListingKind::Special) {
      NoteLeftOut(FormatFor(zenloConst::kNotRegularFile, path));
      continue;
    }
    if (found && found->Kind == TListingKind::Denied && (found->Record.Attr & 0x10)) {
      NoteLeftOut(FormatFor(zenloConst::kCantReadFolder, path));
      continue;
    }
    if (!AskReplace(target, NodeName(RawItemName(path)))) {
      if (StopOnNo) break;
      continue;
    }
    // A path that does not exist stays a file node, so that the hand-over names it.
    if (found && found->Kind == TListingKind::Folder) path += '/';
    AddLocalNode(target, path, found ? &*found : nullptr);
  }
  SortChildren(target);
  target->setExpanded(true);
  TreeView1->setUpdatesEnabled(true);
}

void TForm3::DropPaths(const std::vector<std::string>& Paths) {
  if (Busy()) return;
  Pump();
  AddPaths(Paths, false);
}

void TForm3::N5Click() {
  if (Busy()) return;
  QString folder = LastFolder;
  if (!BrowseForFolder(tr("Укажите каталог для добавления"), "/", folder)) return;
  Pump();
  AddPaths({QFile::encodeName(folder).toStdString()}, true);
}

void TForm3::N6Click() {
  if (Busy()) return;
  const QStringList files = Dialogs().OpenFiles(
      {tr("Укажите файлы для добавления"), LastFolder, tr("Все файлы (*)"), true});
  if (files.isEmpty()) return;
  TBusyScope busy;
  Pump();
  TreeView1->setUpdatesEnabled(false);
  TNodeItem* target = TargetFolder();
  TListing listing;
  for (const QString& file : files) {
    Pump();
    const std::string path = QFile::encodeName(file).toStdString();
    if (!AskReplace(target, NodeName(RawItemName(path)))) continue;
    const std::optional<TListingEntry> found = listing.Find(path);
    AddLocalNode(target, path, found ? &*found : nullptr);
  }
  SortChildren(target);
  target->setExpanded(true);
  TreeView1->setUpdatesEnabled(true);
}

void TForm3::N4Click() {
  if (Busy()) return;
  Pump();
  TNodeItem* target = TargetFolder();
  TreeView1->setCurrentItem(target);
  TreeView1->setUpdatesEnabled(false);
  QString name = tr("Новая папка");
  for (int n = 1; FindChild(target, name) >= 0; ++n) name = tr("Новая папка %1").arg(n);
  auto* node = new TNodeItem(kFolder, name);
  target->addChild(node);
  SortChildren(target);
  target->setExpanded(true);
  TreeView1->setCurrentItem(node);
  TreeView1->setUpdatesEnabled(true);
  StartRename(node);
}

void TForm3::N2Click() {
  if (Busy() || Renaming) return;
  std::vector<TNodeItem*> doomed;
  const auto coveredBySelected = [this](TNodeItem* n) {
    for (TNodeItem* p = n->ParentNode(); p && p != RootNode; p = p->ParentNode())
      if (p->isSelected() && !p->IsDiscItem()) return true;
    return false;
  };
  for (QTreeWidgetItem* item : TreeView1->selectedItems()) {
    auto* node = static_cast<TNodeItem*>(item);
    if (node == RootNode || node->IsDiscItem() || coveredBySelected(node)) continue;
    doomed.push_back(node);
    if (doomed.size() == 1000) break;
  }
  for (TNodeItem* node : doomed) DeletingNode(node);
  RefreshSidePanel();
}

void TForm3::N8Click() {
  TreeView1->expandAll();
}

void TForm3::N9Click() {
  TreeView1->collapseAll();
  RootNode->setExpanded(true);
}
