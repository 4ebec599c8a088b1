// The add-files page: controls, context menu, side panel, renaming, mouse and drag and drop.
#include "add_files.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "icons.h"
#include "main.h"
#include "zenloISOLib.h"

// ---- Nodes ----

namespace {

// One icon per kind, made once: a large folder has tens of thousands of nodes.
const QIcon& KindIcon(int Kind) {
  // The array is built at the first call, when a node is made and the application object exists,
  // as icons need. Its order must follow TNodeKind: kind 4, a collapsed disc folder, takes
  // "disc-folder". The index is not checked, so Kind has to be 0 to 6.
  static const QIcon icons[] = {
      WizardIcon("media-optical", "disc"), WizardIcon("folder", "folder"),
      WizardIcon("folder-open", "folder-open"), WizardIcon("text-x-generic", "file"),
      // Disc items are the disc's, not the desktop's: pictures of our own.
      WizardIcon({}, "disc-folder"), WizardIcon({}, "disc-folder-open"),
      WizardIcon({}, "disc-file")};
  return icons[Kind];
}

// Only the name editor filters by this set. Names read from the file system pass through NodeName
// instead, which replaces just the backslash and bytes that are not UTF-8, so a local "a:b" keeps
// its colon in the tree.
const QString kForbiddenInNames = QStringLiteral("\"*/:;<>?\\|");

// The path of a file URL as the file system has it: a file manager percent-encodes the name's
// bytes, which need not be UTF-8 (QUrl::toLocalFile would replace those).
std::string LocalPathOf(const QUrl& Url) {
  // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and decoding the percent
  // signs gives the bytes back as they were: "%FF" becomes the single byte FF.
  return QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

}  // namespace

TNodeItem::TNodeItem(int Kind, const QString& Text, std::string SourceBytes, TNodeData Record)
    : Data(std::move(Record)), Source(std::move(SourceBytes)), KindValue(Kind) {
  setText(0, Text);
  // The icon is set directly because SetKind returns early when the kind is the one already held,
  // as it is here.
  setIcon(0, KindIcon(Kind));
}

void TNodeItem::SetKind(int Kind) {
  if (Kind == KindValue) return;
  KindValue = Kind;
  setIcon(0, KindIcon(Kind));
}

// Utf8Next moves pos past what it read, and the loop ends only because it moves on for a bad byte
// too. The bytes 61 FF 5C 62 give "a__b". Two different names can so get the same text, which is
// why the raw path is kept in the node's Source.
QString TForm3::NodeName(const std::string& RawName) {
  QString out;
  size_t pos = 0;
  while (pos < RawName.size()) {
    const size_t start = pos;
    char32_t cp = 0;
    if (!Utf8Next(RawName, pos, cp) || cp == U'\\')
      out += QLatin1Char('_');
    else
      out += QString::fromUtf8(RawName.data() + start, static_cast<qsizetype>(pos - start));
  }
  return out;
}

// The colour of an enabled label; disabled, it greys as any other.
void TForm3::SetValueColor(QLabel* Label, const QColor& Color) {
  QPalette p = Label->palette();
  p.setColor(QPalette::Active, QPalette::WindowText, Color);
  p.setColor(QPalette::Inactive, QPalette::WindowText, Color);
  Label->setPalette(p);
}

// ---- The tree control ----

TProjectTree::TProjectTree(TForm3* Owner) : QTreeWidget(Owner), Page(Owner) {}

TNodeItem* TProjectTree::NodeAt(const QModelIndex& Index) const {
  // The cast holds because the tree is filled with TNodeItem objects only. A persistent index
  // whose row was deleted is invalid and gives null here, which the delayed rename of
  // TNameDelegate relies on.
  return Index.isValid() ? static_cast<TNodeItem*>(itemFromIndex(Index)) : nullptr;
}

void TProjectTree::dragEnterEvent(QDragEnterEvent* Event) {
  if (Page->Busy()) return Event->ignore();
  // A null source means the drag comes from another program. One that starts in another widget of
  // this program has a source and is refused. Accepting here only lets the drag in; dragMoveEvent
  // decides for each position.
  if (Event->source() == this || (Event->source() == nullptr && Event->mimeData()->hasUrls()))
    return Event->acceptProposedAction();
  Event->ignore();
}

void TProjectTree::dragMoveEvent(QDragMoveEvent* Event) {
  Page->TreeView1DragOver(Event);
}

void TProjectTree::dropEvent(QDropEvent* Event) {
  Page->TreeView1DragDrop(Event);
}

void TProjectTree::mousePressEvent(QMouseEvent* Event) {
  // The page goes first, so a right click on an unselected node has made it current before the
  // view handles the press.
  Page->TreeView1MouseDown(Event);
  QTreeWidget::mousePressEvent(Event);
}

void TProjectTree::CommitEdit() {
  // With no editor open there is no index widget and nothing happens. The commit must come before
  // the close: setModelData reads the text out of the editor, and closing gets rid of it.
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// Only the current node is dragged, not the whole selection.
void TProjectTree::startDrag(Qt::DropActions Actions) {
  auto* node = static_cast<TNodeItem*>(currentItem());
  // Returning without the base call means that no drag begins at all. CanMove tests for the root
  // and disc items again when the drag is over a target.
  if (!node || node->IsDiscItem() || node == Page->Root() || Page->Busy()) return;
  QTreeWidget::startDrag(Actions);
}

// ---- The name editor ----

TNameDelegate::TNameDelegate(TForm3* Owner) : QStyledItemDelegate(Owner), Page(Owner) {}

QWidget* TNameDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) const {
  auto* edit = new QLineEdit(Parent);
  // textEdited is sent for the user's typing and pasting but not for setText, so the correction
  // below does not call this handler again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    QString clean = text;
    int cursor = edit->cursorPosition();
    // Going from the end keeps the indexes still to be visited valid after a removal. Pasting
    // "a:b" leaves the cursor at 3; the colon at 1 lies before it, so the text becomes "ab" and
    // the cursor 2.
    for (int i = clean.size() - 1; i >= 0; --i)
      if (kForbiddenInNames.contains(clean[i])) {
        clean.remove(i, 1);
        if (i < cursor) --cursor;
      }
    if (clean == text) return;
    edit->setText(clean);
    // setText puts the cursor at the end, so an edit in the middle of a name needs it put back.
    edit->setCursorPosition(cursor);
  });
  return edit;
}

void TNameDelegate::setModelData(QWidget* Editor, QAbstractItemModel*,
                                 const QModelIndex& Index) const {
  // The text is taken now, as the editor may be gone when the delayed call runs. The base class is
  // not called, so the item keeps its old text until TreeView1Edited accepts the new one.
  const QString text = static_cast<QLineEdit*>(Editor)->text();
  // The page may ask a question and delete a sibling: leave the editor's call chain first.
  QTimer::singleShot(0, Page, [page = Page, index = QPersistentModelIndex(Index), text] {
    // The persistent index follows the node if rows shift in the meantime and turns invalid if the
    // node is deleted. With the page as the timer's context, the call is dropped if the page
    // itself goes first.
    if (TNodeItem* node = page->TreeView1->NodeAt(index)) page->TreeView1Edited(node, text);
  });
}

// ---- The page ----

TForm3::TForm3(TForm1& Frame)
    : TPage(Frame, tr("Добавление файлов"),
            tr("Укажите файлы и каталоги для записи с помощью меню или Drag&Drop."),
            tr("Шаг 1 из 3")) {
  // The subtitle is longer than the header leaves beside the step label; it has its own line.
  Label2->resize(kWidth - Label2->x() - 8, Label2->height());
  // The controls come before the menu, whose actions belong to TreeView1, and before the root
  // node: making that node current runs RefreshSidePanel, which writes to the side panel's fields.
  BuildControls();
  BuildMenu();
  TZenloCDBurner& burner = Frame.Burner();
  burner.ClearProject(65535, 8191);
  // A boot image belongs to one run: the burn options page chooses it after this page.
  burner.BootImageEnabled = false;
  burner.BootImageFile.clear();
  Frame.SetStartEnabled(true);
  Frame.HelpContextId = TaskType == 0 ? 11 : TaskType == 1 ? 21 : TaskType == 3 ? 41 : 2;
  RootNode = new TNodeItem(kRoot, "New");
  TreeView1->addTopLevelItem(RootNode);
  // An item can be expanded only once it is in a tree, so this follows addTopLevelItem.
  RootNode->setExpanded(true);
  TreeView1->setCurrentItem(RootNode);
  // Task 3 writes to an image file, so there is no disc to measure. RefreshTimerTimer skips
  // ShowFreeSpace for this task, and the text set here stays.
  if (TaskType == 3) {
    FreeSpaceCaption->setEnabled(false);
    FreeSpaceValue->setEnabled(false);
    FreeSpaceValue->setText(tr("0 Мб (0 байт)"));
  }
  RefreshTimer = new QTimer(this);
  RefreshTimer->setInterval(500);
  connect(RefreshTimer, &QTimer::timeout, this, &TForm3::RefreshTimerTimer);
  RefreshTimer->start();
  // The first tick comes only after half a second, so the panel is filled once by hand.
  RefreshSidePanel();
}

// Leaving the page makes the window ordinary again and ends the drops.
void TForm3::PageLeft() {
  RefreshTimer->stop();
  TreeView1->setAcceptDrops(false);
  // setChecked does not send clicked, the signal that ApplyStayOnTop is connected to, so the
  // change has to be applied by a call of its own.
  StayOnTopBox->setChecked(false);
  ApplyStayOnTop();
}

void TForm3::BuildControls() {
  TreeView1 = new TProjectTree(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setFrameShape(QFrame::NoFrame);
  TreeView1->setRootIsDecorated(false);
  TreeView1->setIndentation(19);
  TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Neither a double click nor a key of the view opens the editor. StartRename is the way in, and
  // it marks the node as editable just for that time.
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
  TreeView1->setDefaultDropAction(Qt::MoveAction);
  TreeView1->setAcceptDrops(true);
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  TreeView1->setItemDelegate(new TNameDelegate(this));
  // One height for all rows spares the view measuring each of them, which counts in a tree of tens
  // of thousands of nodes.
  TreeView1->setUniformRowHeights(true);
  QPalette white = TreeView1->palette();
  white.setColor(QPalette::Base, Qt::white);
  TreeView1->setPalette(white);
  connect(TreeView1, &QWidget::customContextMenuRequested, this, &TForm3::ShowContextMenu);
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { RefreshSidePanel(); });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { N11Click(); });
  connect(TreeView1, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
    auto* node = static_cast<TNodeItem*>(item);
    // The kind follows the expanded state so that the picture shows it. The root is neither of
    // these kinds and keeps its own picture.
    if (node->Kind() == kFolder) node->SetKind(kFolderOpen);
    if (node->Kind() == kDiscFolder) node->SetKind(kDiscFolderOpen);
  });
  connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    auto* node = static_cast<TNodeItem*>(item);
    // The root never stays collapsed: it has no branch marker to open it again, as the root
    // decoration is off.
    if (node == RootNode) return node->setExpanded(true);
    if (node->Kind() == kFolderOpen) node->SetKind(kFolder);
    if (node->Kind() == kDiscFolderOpen) node->SetKind(kDiscFolder);
  });

  auto* side = new QFrame(this);
  side->setFixedWidth(236);  // room for the sizes of a DVD
  auto* sideLayout = new QVBoxLayout(side);
  // The captions and edits are passed as references to the page's pointers, so each call both
  // creates the pair and stores it in the members.
  const auto field = [&](QLabel*& caption, QLineEdit*& edit, const QString& text) {
    caption = new QLabel(text, side);
    caption->setWordWrap(true);
    SetValueColor(caption, QColor(0, 0, 128));
    edit = new QLineEdit(side);
    edit->setReadOnly(true);
    sideLayout->addWidget(caption);
    sideLayout->addWidget(edit);
  };
  field(InfoCaption1, InfoEdit1, tr("Расположение файла:"));
  field(InfoCaption2, InfoEdit2, tr("Размер файла:"));
  field(InfoCaption3, InfoEdit3, tr("Время последнего изменения:"));
  sideLayout->addStretch();
  const auto centred = [&](const QString& text, const QColor& color) {
    auto* label = new QLabel(text, side);
    label->setAlignment(Qt::AlignHCenter);
    SetValueColor(label, color);
    sideLayout->addWidget(label);
    return label;
  };
  ProjectSizeCaption = centred(tr("Размер проекта:"), Qt::black);
  ProjectSizeValue = centred(tr("0 Мб (0 байт)"), kGreen);
  FreeSpaceCaption = centred(tr("Свободно на диске:"), Qt::black);
  FreeSpaceValue = centred(tr("0 Мб (0 байт)"), Qt::black);
  sideLayout->addSpacing(8);
  StayOnTopBox = new QCheckBox(tr("Поверх всех окон"), side);
  // Checking the box here changes no window yet. The page is not in a shown window at this point;
  // showEvent applies the state later.
  StayOnTopBox->setChecked(true);
  sideLayout->addWidget(StayOnTopBox);
  connect(StayOnTopBox, &QCheckBox::clicked, this, &TForm3::ApplyStayOnTop);

  auto* layout = new QHBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(TreeView1, 1);
  layout->addWidget(side);
}

void TForm3::BuildMenu() {
  // The actions are added to the tree itself, so their keys work without the menu ever being
  // opened. The enabled states are set only as the menu opens, so N1Click and N11Click test the
  // node once more.
  const auto action = [this](QAction*& a, const QString& text, QList<QKeySequence> keys,
                             void (TForm3::*slot)()) {
    a = new QAction(text, TreeView1);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WidgetShortcut);  // not while the name editor has the keys
    connect(a, &QAction::triggered, this, slot);
    TreeView1->addAction(a);
  };
  action(N1, tr("Переименовать"), {Qt::Key_F2}, &TForm3::N1Click);
  action(N2, tr("Удалить"), {Qt::Key_Delete}, &TForm3::N2Click);
  action(N4, tr("Создать каталог"), {QKeySequence(Qt::ALT | Qt::Key_Insert)}, &TForm3::N4Click);
  action(N5, tr("Добавить каталог"), {QKeySequence(Qt::CTRL | Qt::Key_Insert)}, &TForm3::N5Click);
  action(N6, tr("Добавить файлы"), {Qt::Key_Insert}, &TForm3::N6Click);
  action(N8, tr("Развернуть все"), {Qt::Key_End}, &TForm3::N8Click);
  action(N9, tr("Свернуть все"), {Qt::Key_Home}, &TForm3::N9Click);
  action(N11, tr("Запуск"), {Qt::Key_Return, Qt::Key_Enter}, &TForm3::N11Click);
}

void TForm3::ShowContextMenu(const QPoint& Pos) {
  RefreshSidePanel();
  UpdateMenuState();
  QMenu menu(this);
  menu.addActions({N1, N2});
  menu.addSeparator();
  menu.addActions({N4, N5, N6});
  menu.addSeparator();
  menu.addActions({N8, N9});
  menu.addSeparator();
  menu.addAction(N11);
  // Pos is in the viewport's coordinates, not those of the whole tree widget. exec runs its own
  // event loop until the menu closes.
  menu.exec(TreeView1->viewport()->mapToGlobal(Pos));
}

void TForm3::UpdateMenuState() {
  TNodeItem* node = SelectedNode();
  // The root can be renamed but not deleted. Disc items allow neither, and opening is for local
  // files alone, since a disc file has no local path to open.
  N2->setEnabled(node && node != RootNode && !node->IsDiscItem());
  N1->setEnabled(node && !node->IsDiscItem());
  N11->setEnabled(node && node->Kind() == kFile);
}

TNodeItem* TForm3::SelectedNode() const {
  return static_cast<TNodeItem*>(TreeView1->currentItem());
}

void TForm3::RefreshSidePanel() {
  TNodeItem* node = SelectedNode();
  if (!node) return;
  const QString size = SizeText(node->Data.Size);
  // This covers disc files as well. For them SourcePath holds the long name from the disc, as
  // DisplayDir stores it.
  if (node->IsFile()) {
    InfoCaption1->setText(tr("Расположение файла:"));
    InfoEdit1->setText(node->Data.SourcePath);
    InfoCaption2->setText(tr("Размер файла:"));
    InfoCaption3->setEnabled(true);
    InfoEdit3->setEnabled(true);
    InfoEdit3->setText(node->Data.DateText);
  } else {
    InfoCaption1->setText(node == RootNode ? tr("Название проекта:") : tr("Название каталога:"));
    InfoEdit1->setText(node->text(0));
    InfoCaption2->setText(node == RootNode ? tr("Размер проекта:") : tr("Размер содержимого:"));
    InfoCaption3->setEnabled(false);
    InfoEdit3->setEnabled(false);
    InfoEdit3->clear();
  }
  InfoEdit2->setText(size);
  // A long path would otherwise show its end; the start is the more useful part in a narrow field.
  InfoEdit1->setCursorPosition(0);
}

// ---- Renaming ----

void TForm3::N1Click() {
  if (Busy()) return;
  TNodeItem* node = SelectedNode();
  if (!node || node->IsDiscItem()) return;
  StartRename(node);
}

void TForm3::StartRename(TNodeItem* Node) {
  // While this is set, the refresh timer skips its work, N11Click opens nothing and a mouse press
  // leaves the side panel as it is.
  Renaming = true;
  Node->setFlags(Node->flags() | Qt::ItemIsEditable);
  TreeView1->editItem(Node);
  // The handler is tied to one closing of the editor. A lasting connection would add one more
  // handler with each rename, holding nodes that may be deleted by then.
  connect(
      TreeView1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
      [this, Node] {
        Renaming = false;
        Node->setFlags(Node->flags() & ~Qt::ItemIsEditable);
      },
      Qt::SingleShotConnection);
}

// AddFiles and GetIsoFile call this before they read the tree. Without the flush below, the new
// name would reach the node only after the hand-over had used the old one.
void TForm3::FinishRename() {
  if (!Renaming) return;
  TreeView1->CommitEdit();
  // The edit's end runs as a queued call of this page (see TNameDelegate::setModelData).
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TForm3::TreeView1Edited(TNodeItem* Node, const QString& NewText) {
  // The node may have gone while the edit ended (it cannot: the tree is frozen meanwhile).
  if (NewText.trimmed().isEmpty() || NewText == Node->text(0)) return;
  // The root has no siblings, so its name cannot clash.
  if (Node != RootNode) {
    TNodeItem* parent = Node->ParentNode();
    const int clash = FindChild(parent, NewText);
    // FindChild ignores the case of a to z, so changing "readme" to "README" finds the node
    // itself. That is no clash and must not delete it.
    if (clash >= 0 && parent->child(clash) != Node) {
      if (!ReplaceQuestion(parent->child(clash)->text(0))) return;
      DeletingNode(parent->ChildNode(clash));
    }
  }
  Node->setText(0, NewText);
  RefreshSidePanel();
}

// ---- Mouse, opening, staying on top ----

void TForm3::TreeView1MouseDown(QMouseEvent* Event) {
  if (!Renaming) RefreshSidePanel();
  // A right click selects before the menu opens; the view selects on the other buttons.
  QTreeWidgetItem* item = TreeView1->itemAt(Event->position().toPoint());
  // A right click on a node that is already selected leaves the selection alone, so several
  // selected nodes stay selected for the menu.
  if (item && Event->button() == Qt::RightButton && !item->isSelected())
    TreeView1->setCurrentItem(item);
}

void TForm3::N11Click() {
  TNodeItem* node = SelectedNode();
  // Double clicks, the menu and the Enter keys all arrive here, on folders too, so the kind is
  // tested whatever the menu's state.
  if (!node || node->Kind() != kFile || Renaming) return;
  if (QFileInfo::exists(node->Data.SourcePath))
    QDesktopServices::openUrl(QUrl::fromLocalFile(node->Data.SourcePath));
  else
    ShowFileNotFound(node->Data.SourcePath);
}

void TForm3::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The page knows its final window only once it is shown, so the constructor could not do this.
  ApplyStayOnTop();
}

// Changing the flag re-creates the native window, so it is changed only when it differs.
void TForm3::ApplyStayOnTop() {
  QWidget* top = window();
  if (!top || top == this) return;
  const bool wanted = StayOnTopBox->isChecked();
  if (top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == wanted) return;
  // Setting a window flag hides the window and may move it, hence the saved geometry and the show
  // at the end. That show can bring showEvent here again; the flag then equals the wanted state
  // and the test above ends it.
  const QRect geometry = top->geometry();
  top->setWindowFlag(Qt::WindowStaysOnTopHint, wanted);
  top->setGeometry(geometry);
  top->show();
}

// ---- Drag and drop ----

void TForm3::TreeView1DragOver(QDragMoveEvent* Event) {
  if (Busy()) return Event->ignore();
  if (Event->source() == nullptr) {
    // From the file manager: local files only, added to the selected folder.
    const QList<QUrl> urls = Event->mimeData()->urls();
    // One address that is not a local file refuses the whole drag. The empty list is tested apart,
    // because all_of is true for it.
    const bool local = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) {
      return u.isLocalFile();
    });
    return local ? Event->acceptProposedAction() : Event->ignore();
  }
  if (Event->source() != TreeView1) return Event->ignore();
  TNodeItem* dragged = SelectedNode();
  auto* over = static_cast<TNodeItem*>(TreeView1->itemAt(Event->position().toPoint()));
  // Over empty space the dragged node stands in as its own target, which CanMove refuses.
  if (!CanMove(dragged, over ? over : dragged)) return Event->ignore();
  Event->setDropAction(Qt::MoveAction);
  Event->accept();
}

bool TForm3::CanMove(TNodeItem* Dragged, TNodeItem* Over) const {
  if (!Dragged || !Over || Dragged == RootNode || Dragged->IsDiscItem()) return false;
  // Both tests refuse a move that would change nothing: onto the node's own folder, or onto a file
  // beside it.
  if (Over == Dragged->ParentNode()) return false;
  if (Over->IsFile() && Over->ParentNode() == Dragged->ParentNode()) return false;
  // The climb from Over to the root finds a folder being dropped on itself or somewhere below
  // itself, which would cut it off from the tree. Disc folders are allowed as targets, so local
  // items can come to lie below them.
  for (TNodeItem* p = Over; p; p = p->ParentNode())
    if (p == Dragged) return false;
  return true;
}

void TForm3::TreeView1DragDrop(QDropEvent* Event) {
  if (Busy()) return Event->ignore();
  if (Event->source() == nullptr) {
    std::vector<std::string> paths;
    // The list is filtered here again, and copied into the delayed call, because the event and its
    // data do not outlive this function.
    for (const QUrl& url : Event->mimeData()->urls())
      if (url.isLocalFile()) paths.push_back(LocalPathOf(url));
    Event->acceptProposedAction();
    // The file manager waits until the drop returns: add the paths on the next loop turn.
    QTimer::singleShot(0, this, [this, paths] { DropPaths(paths); });
    return;
  }
  TNodeItem* dragged = SelectedNode();
  auto* over = static_cast<TNodeItem*>(TreeView1->itemAt(Event->position().toPoint()));
  // The default move of the view would move the items itself.
  Event->setDropAction(Qt::IgnoreAction);
  Event->accept();
  MoveByDrag(dragged, over ? over : dragged);
}

void TForm3::MoveByDrag(TNodeItem* Dragged, TNodeItem* Over) {
  if (Busy() || !CanMove(Dragged, Over)) return;
  TNodeItem* target = Over->IsFile() ? Over->ParentNode() : Over;
  if (target == Dragged->ParentNode()) return;
  const int clash = FindChild(target, Dragged->text(0));
  if (clash >= 0 && !ReplaceQuestion(target->child(clash)->text(0))) return;
  // The busy state starts after the question, so answering No leaves the tree as it was. From here
  // on other tree commands are refused while Pump lets events run.
  TBusyScope busy;
  Pump();
  // The older node is held by pointer, since moving Dragged into the same folder can shift the
  // index.
  TNodeItem* older = clash >= 0 ? target->ChildNode(clash) : nullptr;
  MovingNode(Dragged, target);
  DeletingNode(older);
  if (Dragged->childCount() > 0) {
    Dragged->setExpanded(false);
    // The kind is set by hand too, because itemCollapsed comes only if the tree still had the
    // folder expanded.
    if (Dragged->Kind() == kFolderOpen) Dragged->SetKind(kFolder);
  }
  SortChildren(target);
  TreeView1->setCurrentItem(Dragged);
}
