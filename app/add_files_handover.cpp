// The add-files page: the refresh timer and the hand-over of the tree to the burner.
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <filesystem>

#include "add_files.h"
#include "disc_check.h"
#include "engine_call.h"
#include "main.h"
#include "os/listing.h"
#include "zenloISOLib.h"

namespace {

// At most this many lines of the left-out report; the rest are counted.
constexpr int kReportLines = 20;

// The long name the burner stored for a file: one without a dot gets a closing ".".
std::string StoredFileName(std::string Name) {
  // "README" becomes "README." and "a.txt" stays. ReadNode needs this form to find a file it has
  // just added under its stored name.
  if (Name.find('.') == std::string::npos) Name += '.';
  return Name;
}

}  // namespace

void TForm3::ShowFileNotFound(const QString& Path) {
  Dialogs().MessageBox(
      tr("Файл \"%1\" не найден.\rВозможно он был перемещен или удален.").arg(Path),
      tr("Файл не найден"), TMsgIcon::Warning, TMsgButtons::Ok);
}

void TForm3::ShowDiscContents() {
  TBusyScope busy;
  TZenloCDBurner& burner = Frame.Burner();
  // The old disc's items go before the new ones come; otherwise DisplayDir would take them for
  // names already present and skip the new disc's entries.
  DropDiscItems(RootNode);
  burner.ImportSessionNumber = -1;
  burner.ClearProject(65535, 8191);
  const bool ready = UnitReady(burner, 5000);
  // The state is noted even when the drive is not ready. The timer compares against it, so a disc
  // that could not be read is not tried again on each tick, only when its state changes.
  ShownDisc = ReadDiscSeen();
  if (ready && burner.ImportSession(255, burner.RootDirectory))
    DisplayDir(RootNode, burner.RootDirectory);
  SortSubtree(RootNode);
  RootNode->setExpanded(true);
  TVolumeDescriptors volume;
  if (burner.GetUsedSpace() != 0 && burner.ReadLastVolume(volume))
    RootNode->setText(0, QString::fromStdString(volume.VolumeLabel()));
  RefreshSidePanel();
}

void TForm3::DisplayDir(TNodeItem* Node, const TDEntry* Directory) {
  Pump();
  // A null Directory gives an empty loop, so it adds nothing.
  for (const TFEntry* e = Directory ? Directory->FirstChild : nullptr; e; e = e->Next) {
    const QString text = QString::fromStdString(TZenloCDBurner::ShownName(e->LongName));
    // A disc folder "docs" meeting a folder "Docs" of the page puts its entries into that folder.
    // If either of the two is a file, the disc entry is left out, with everything below it.
    if (const int at = FindChild(Node, text); at >= 0) {
      TNodeItem* same = Node->ChildNode(at);
      if (e->Directory && !same->IsFile()) DisplayDir(same, e->Directory);
      continue;
    }
    TNodeData data;
    data.SourcePath = QString::fromStdString(e->LongName);
    data.Size = e->Size;
    data.DateText = DateTimeText(e->DateTime);
    data.FromDisc = true;
    auto* child = new TNodeItem(e->Directory ? kDiscFolder : kDiscFile, text, {}, data);
    // The node is attached without passing its size up to the folders above it.
    Node->addChild(child);
    if (e->Directory) DisplayDir(child, e->Directory);
  }
}

void TForm3::DropDiscItems(TNodeItem* Node) {
  // Deleting a child takes it out of Node and shifts those after it, so the loop runs from the
  // end.
  for (int i = Node->childCount() - 1; i >= 0; --i) {
    TNodeItem* child = Node->ChildNode(i);
    if (child->IsFile()) {
      if (child->IsDiscItem()) delete child;
      continue;
    }
    // The subtree is cleared before the folder itself is judged, so the child count below is that
    // of the items which stay. Folders of the page are searched as well, since disc items may have
    // been merged into them, but they are kept even when empty.
    DropDiscItems(child);
    if (!child->IsDiscItem()) continue;
    if (child->childCount() == 0) {
      delete child;
      continue;
    }
    // What is left below it is the user's: the folder becomes one of the page, its size theirs.
    int64_t local = 0;
    // Nested folders have been converted by now and already hold their own sums. Two files of 3000
    // and 500 bytes left in the folder give it 3500.
    for (int j = 0; j < child->childCount(); ++j) local += child->ChildNode(j)->Data.Size;
    child->Data = TNodeData{};
    child->Data.Size = local;
    child->SetKind(child->isExpanded() ? kFolderOpen : kFolder);
  }
}

TForm3::TDiscSeen TForm3::ReadDiscSeen() {
  TZenloCDBurner& burner = Frame.Burner();
  TDiscSeen seen;
  seen.Media = static_cast<uint8_t>(burner.GetMediaType());
  // With no disc the other fields stay zero, so two readings of an empty drive compare equal.
  if (seen.Media == mtUnknown) return seen;
  seen.Status = burner.GetDiscStatus();
  seen.Free = burner.FreeSectors(TaskType == 1 ? TZenloCDBurner::TDiscTask::Continue
                                               : TZenloCDBurner::TDiscTask::NewDisc);
  return seen;
}

void TForm3::RefreshTimerTimer() {
  // The drive is left alone while the page is busy, and below also while the burner erases or
  // writes. The name editor must not have the panel change around it either.
  if (Busy() || Renaming) return;
  TZenloCDBurner& burner = Frame.Burner();
  if (burner.Erasing || burner.WriteInProgress) return;
  RefreshSidePanel();
  const int64_t size = RootNode->Data.Size;
  // The megabytes are rounded to the nearest: 1572864 bytes, one and a half, show as 2, with the
  // exact count beside it.
  ProjectSizeValue->setText(QCoreApplication::translate("Format", "%1 Мб (%2 байт)")
                                .arg(qRound64(static_cast<double>(size) / 1048576.0))
                                .arg(GroupThousands(size)));
  if (TaskType != 3) ShowFreeSpace();
}

void TForm3::ShowFreeSpace() {
  const TDiscSeen disc = ReadDiscSeen();
  const int64_t size = RootNode->Data.Size;
  if (disc.Media == mtUnknown) {
    SetValueColor(ProjectSizeValue, kGreen);
    SetValueColor(FreeSpaceValue, Qt::black);
    FreeSpaceValue->setText(tr("нет носителя"));
    return;
  }
  // Another disc in the drive: its last session replaces the one shown.
  if (TaskType == 1 && !(disc == ShownDisc)) ShowDiscContents();
  if (disc.Status == 2 && !MediaTraits(disc.Media).Dvd) {
    SetValueColor(FreeSpaceValue, Qt::red);
    FreeSpaceValue->setText(tr("диск закрыт"));
    return;
  }
  // The free space is cut down to whole megabytes: 1000 sectors are 2048000 bytes and show as 1,
  // or 1048576 bytes. The project's colour is judged by this lower figure, and a project of
  // exactly that size is already red.
  const int64_t megabytes = disc.Free * 2048 / 1048576;
  const int64_t bytes = megabytes * 1048576;
  SetValueColor(ProjectSizeValue, size < bytes ? kGreen : Qt::red);
  SetValueColor(FreeSpaceValue, Qt::black);
  FreeSpaceValue->setText(QCoreApplication::translate("Format", "%1 Мб (%2 байт)")
                              .arg(megabytes)
                              .arg(GroupThousands(bytes)));
}

void TForm3::ReadNode(TNodeItem* Node, const std::string& Path) {
  Pump();
  TZenloCDBurner& burner = Frame.Burner();
  if (Node->childCount() > 0) {
    // The root's path is empty and needs no directory made.
    if (!Path.empty()) burner.ForceDirectory(Path);
    for (int i = 0; i < Node->childCount(); ++i) {
      TNodeItem* child = Node->ChildNode(i);
      // A folder gets its full path, a file only the path of its folder with a closing separator.
      // Below the root, a folder "Docs" is read with "\Docs", a file inside it with "\Docs\", and
      // a file beside it with "\".
      ReadNode(child,
               child->Kind() == kFile ? Path + "\\" : Path + "\\" + child->text(0).toStdString());
    }
    return;
  }
  // Disc files end here, as do folders without children, so an empty folder is not passed to the
  // burner unless something else makes it.
  if (Node->Kind() != kFile) return;
  const std::string& source = Node->Source;
  std::error_code error;
  if (!std::filesystem::exists(source, error)) {
    ShowFileNotFound(Node->Data.SourcePath);
    return;
  }
  // AddFile's return value is not used; a refusal shows as growth of this list.
  const size_t refusals = burner.Refusals.size();
  burner.AddFile(Path, source, false);
  const std::string name = std::filesystem::path(source).filename().string();
  const std::string text = Node->text(0).toStdString();
  // A refused file has no entry, and its name could find another file's.
  if (burner.Refusals.size() != refusals || text == name) return;
  // The burner stored the file under its name on the file system, while the tree may show another
  // one, changed by the user or by NodeName. For "readme" shown as "Notes", the entry "readme." is
  // renamed to "Notes.".
  const std::string newName = StoredFileName(text);
  const std::string alternate = MakeAlternateNames({newName}).front();
  burner.RenameFile(Path, StoredFileName(name), newName,
                    alternate.empty() ? UpperCase(newName) : alternate);
}

// One box for everything the hand-over left out; false when the user does not go on.
bool TForm3::ReportLeftOut() {
  // This is a copy: the list of the page must stay as it is, since the user may say No and press
  // Next again.
  std::vector<QString> lines = LeftOutItems;
  for (const TRefusal& refusal : Frame.Burner().Refusals) {
    const QString text = QString::fromStdString(refusal.Text);
    // Some refusal texts name their source already; the others get it put in front.
    if (refusal.Text.find(refusal.Source) != std::string::npos)
      lines.push_back(text);
    else
      lines.push_back(
          QStringLiteral("\"%1\": %2").arg(QFile::decodeName(refusal.Source.c_str()), text));
  }
  std::vector<QString> renamed;
  for (const TRenaming& renaming : Frame.Burner().Renamings)
    renamed.push_back(QStringLiteral("\"%1\" -> \"%2\"")
                          .arg(QString::fromStdString(renaming.OldName),
                               QString::fromStdString(renaming.NewName)));
  if (lines.empty() && renamed.empty()) return true;
  // One box for both lists, each cut to what a box can show.
  QString body;
  const auto add = [&body](const QString& heading, const std::vector<QString>& items) {
    if (items.empty()) return;
    if (!body.isEmpty()) body += "\r";
    body += heading;
    // With 25 entries, 20 are listed and the last line counts the other 5.
    const int shown = std::min<int>(kReportLines, static_cast<int>(items.size()));
    for (int i = 0; i < shown; ++i) body += "\r" + items[static_cast<size_t>(i)];
    if (static_cast<int>(items.size()) > shown)
      body += "\r" + tr("... и ещё %1").arg(static_cast<int>(items.size()) - shown);
  };
  add(tr("Следующие файлы и каталоги не будут записаны:"), lines);
  add(tr("Следующие имена будут сокращены:"), renamed);
  body += "\r" + tr("Продолжить?");
  return Dialogs().MessageBox(body, lines.empty() ? tr("Внимание") : tr("Запись невозможна"),
                              TMsgIcon::Warning, TMsgButtons::YesNo) == TMsgAnswer::Yes;
}

bool TForm3::AddFiles() {
  if (Busy()) return false;
  // The edit is ended before the busy state begins, because its result may still ask whether to
  // replace another node.
  FinishRename();
  if (RootNode->Data.Size == 0) {
    Dialogs().MessageBox(tr("Проект пуст"), tr("Запись невозможна"), TMsgIcon::Warning,
                         TMsgButtons::Ok);
    return false;
  }
  TZenloCDBurner& burner = Frame.Burner();
  QString failure;
  {
    TBusyScope busy;
    // The image size is not known yet, so this check passes -1. The second one, after the layout,
    // passes the real size.
    if (!AcceptDisc(burner, -1)) return false;
    // A new disc takes nothing of what it holds; a continued one its last session again.
    burner.ImportSessionNumber = TaskType == 1 ? -1 : 0;
    // Each press of Next hands over the whole tree afresh, so what an earlier attempt left in the
    // project goes first.
    burner.ClearProject(65535, 8191);
    ReadNode(RootNode, "");
    burner.RemoveEmptyDirectories();
    // A failed call may leave failure empty; the reason is then in LayoutError. The text is shown
    // after the block, when the page is no longer busy.
    if (!GuardedEngineCall([&] { return burner.LayoutImage(false, nullptr); }, failure) &&
        failure.isEmpty())
      failure = QString::fromStdString(burner.LayoutError);
  }
  if (!failure.isEmpty()) {
    Dialogs().MessageBox(failure, tr("Запись невозможна"), TMsgIcon::Warning, TMsgButtons::Ok);
    return false;
  }
  if (!ReportLeftOut()) return false;
  const int64_t size = burner.GetImageSize();
  TZenloCDBurner::TDiscCheck disc;
  if (!AcceptDisc(burner, size, &disc)) return false;
  // Less than 2 MB left could not take another session: the disc is closed with this one.
  const int64_t left = (EraseFirst ? disc.Capacity : disc.FreeSectors) - size;
  // The division drops the remainder: 1023 sectors left come to 1 and close the disc, 1024 come to
  // 2 and leave it open.
  burner.FinalizeDisc = left * 2048 / 1048576 < 2;
  return true;
}

bool TForm3::GetIsoFile() {
  if (Busy()) return false;
  FinishRename();
  if (RootNode->Data.Size == 0) {
    Dialogs().MessageBox(tr("Проект пуст"), tr("Запись невозможна"), TMsgIcon::Warning,
                         TMsgButtons::Ok);
    return false;
  }
  {
    TBusyScope busy;
    TZenloCDBurner& burner = Frame.Burner();
    burner.ClearProject(65535, 8191);
    ReadNode(RootNode, "");
    burner.RemoveEmptyDirectories();
    if (!burner.LayoutImage(true, nullptr)) {
      Dialogs().MessageBox(QString::fromStdString(burner.LayoutError), tr("Запись невозможна"),
                           TMsgIcon::Warning, TMsgButtons::Ok);
      return false;
    }
  }
  if (!ReportLeftOut()) return false;
  const QString file = Dialogs().SaveFile({tr("Сохранить проект в ISO-образ как..."), LastFolder,
                                           tr("Файлы ISO-образов (*.iso)"), false});
  // Cancelling the file dialog keeps the user on the page and leaves IsoFileName as it was.
  if (file.isEmpty()) return false;
  IsoFileName = file;
  return true;
}
