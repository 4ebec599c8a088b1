/*
 * Fills a tree with the sessions of a disc, describes the selected node beside it and extracts
 * that node into a folder. PageShown starts FormCreate, which reads the disc on a worker thread
 * under a nested event loop and hands the finished listing to ShowListing, where the records move
 * into tree nodes. The side panel and the extraction both work from a node's Path, so they ignore
 * a message node, which has none. Reading and extracting each hold a TBusyScope, because events
 * run while their code is on the stack.
 */
#include "sessions.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QVBoxLayout>
#include <cerrno>
#include <optional>
#include <thread>

#include "icons.h"
#include "main.h"
#include "pump.h"
#include "zenloConst.h"

namespace {

constexpr int kSidePanelWidth = 236;  // room for the sizes of a DVD

const char kCreateFolderError[] =
    QT_TRANSLATE_NOOP("TForm8", "Ошибка при создании каталога.\rВозможно диск защищен от записи.");
// Ends in a line break because ExtractSelection appends the engine's own text directly to it.
const char kExtractFileError[] = QT_TRANSLATE_NOOP("TForm8", "Ошибка при извлечении файла:\r");
// How the engine's message for a folder it could not make begins.
const char kCantCreateFolderPrefix[] = "CAN'T CREATE FOLDER";

// Looked up once: a theme lookup for each of thousands of nodes would cost more than the
// listing itself.
const QIcon& KindIcon(int kind) {
  // Indexed by TSessionNode::TKind, so the order must follow that enum: both session kinds share
  // the disc, and Message, 5, takes the warning. Filled on the first call, because pixmaps need a
  // running QGuiApplication.
  static const QIcon icons[] = {
      WizardIcon("media-optical", "disc"),  WizardIcon("media-optical", "disc"),
      WizardIcon("folder", "folder"),       WizardIcon("folder-open", "folder-open"),
      WizardIcon("text-x-generic", "file"), WizardIcon("dialog-warning", "warning"),
  };
  return icons[kind];
}

// "Сессия  001 - 0,50 Мб": the number always at characters 9 to 11.
QString SessionText(int number, uint32_t sectors) {
  // A sector counts as 2048 bytes: 256 sectors are 524288 bytes, shown as 0.50 with the locale's
  // decimal mark. The factor is a double, so a large sector count cannot overflow.
  QLocale plain = UiLocale();
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  // The translation keeps the number at the same place: the details panel reads it there.
  return QCoreApplication::translate("TForm8", "Сессия  %1 - %2 Мб")
      .arg(number, 3, 10, QChar('0'))
      .arg(plain.toString(sectors * 2048.0 / 1048576.0, 'f', 2));
}

// Both colours are set because TreeView1Change disables the captions that do not apply to a node;
// with the first rule alone they would stay navy.
QLabel* NavyCaption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet("QLabel { color: navy; } QLabel:disabled { color: grey; }");
  label->setWordWrap(true);
  return label;
}

// The start of a long text is what tells the user most.
void SetField(QLineEdit* field, const QString& text) {
  field->setText(text);
  field->setCursorPosition(0);
}

QLineEdit* ReadOnlyField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  return field;
}

// Moves each item's Path into its node, so the items are spent afterwards. Children are attached
// to their node first, and the finished nodes join the parent in one batch rather than one
// insertion each.
void AddItems(TSessionNode& parent, std::vector<TDiscItem>& items) {
  QList<QTreeWidgetItem*> nodes;
  nodes.reserve(static_cast<qsizetype>(items.size()));
  for (TDiscItem& item : items) {
    auto* node =
        new TSessionNode(item.Folder ? TSessionNode::Folder : TSessionNode::File, item.Text);
    node->Path = std::make_unique<TNodePath>(std::move(item.Path));
    AddItems(*node, item.Children);
    nodes.push_back(node);
  }
  parent.addChildren(nodes);
}

// The selected node as a tree for the engine's extraction: records of our own, so that nothing
// points into the burner's tables, which the next import has freed. A session becomes a folder
// named by its node's text.
struct TExtractTree {
  TDEntry Root;
  // Held by pointer because the records link to each other by address: when a vector grows, its
  // pointers move but the records stay where they are, also during the recursion in Add.
  std::vector<std::unique_ptr<TDEntry>> Folders;
  std::vector<std::unique_ptr<TFEntry>> Entries;

  // Copies the node and everything below it, and returns a record that the tree still owns. A file
  // returns early with a null Directory, as the listing left it; a folder or session gets a
  // Directory even when it is empty.
  TFEntry* Add(const TSessionNode& node) {
    auto& entry = *Entries.emplace_back(std::make_unique<TFEntry>());
    // Both kinds count, since expanding a session in the view turns its Kind into SessionOpen.
    const bool session =
        node.Kind == TSessionNode::Session || node.Kind == TSessionNode::SessionOpen;
    if (session)
      entry.LongName = node.text(0).toStdString();
    else
      entry = node.Path->Entry;
    if (node.Kind == TSessionNode::File) return &entry;
    entry.Directory = Folders.emplace_back(std::make_unique<TDEntry>()).get();
    // Points at the link to fill next: first the folder's FirstChild, then the Next of the child
    // just added. For children a and b, FirstChild becomes a, a's Next becomes b, and b's Next
    // stays null.
    TFEntry** next = &entry.Directory->FirstChild;
    for (int i = 0; i < node.childCount(); ++i) {
      *next = Add(static_cast<const TSessionNode&>(*node.child(i)));
      next = &(*next)->Next;
    }
    return &entry;
  }
};

}  // namespace

TSessionNode::TSessionNode(int Kind_, const QString& Text) : Kind(Kind_) {
  setText(0, Text);
  setIcon(0, KindIcon(Kind));
}

void TSessionNode::SetKind(int NewKind) {
  Kind = NewKind;
  setIcon(0, KindIcon(Kind));
}

TForm8::TForm8(TForm1& Frame)
    : TPage(Frame, tr("Содержимое диска"), tr("Тут отображены все сессии, найденные на диске."),
            tr("Шаг 2 из 2")) {
  Frame.HelpContextId = 62;
  TreeView1 = new QTreeWidget(Body);
  TreeView1->setGeometry(0, 0, Body->width() - kSidePanelWidth, Body->height());
  TreeView1->setFrameShape(QFrame::NoFrame);
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setUniformRowHeights(true);
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TForm8::TreeView1Change);
  // Each open kind directly follows its closed kind in TKind, so expanding adds 1 (Folder 2
  // becomes FolderOpen 3) and collapsing subtracts 1. The casts rely on the tree holding
  // TSessionNode items only.
  connect(TreeView1, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
    auto* node = static_cast<TSessionNode*>(item);
    if (node->Kind == TSessionNode::Session || node->Kind == TSessionNode::Folder)
      node->SetKind(node->Kind + 1);
  });
  connect(TreeView1, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    auto* node = static_cast<TSessionNode*>(item);
    if (node->Kind == TSessionNode::SessionOpen || node->Kind == TSessionNode::FolderOpen)
      node->SetKind(node->Kind - 1);
  });
  BuildSidePanel();
  Frame.SetStartEnabled(true);
  Frame.ShowDoneButton();
}

void TForm8::BuildSidePanel() {
  auto* panel = new QWidget(Body);
  panel->setGeometry(Body->width() - kSidePanelWidth, 0, kSidePanelWidth, Body->height());
  auto* picture = new QLabel(panel);
  picture->setPixmap(WizardPicture("sessions-panel", 48, 48));
  picture->setAlignment(Qt::AlignCenter);
  Label1Caption = NavyCaption(tr("Расположение файла:"), panel);
  Edit1 = ReadOnlyField(panel);
  Label2Caption = NavyCaption(tr("Размер файла:"), panel);
  Edit2 = ReadOnlyField(panel);
  Label3Caption = NavyCaption(tr("Время последнего изменения:"), panel);
  Edit3 = ReadOnlyField(panel);
  PngSpeedButton1 = new QToolButton(panel);
  PngSpeedButton1->setText(tr("Извлечь выделенное"));
  PngSpeedButton1->setIcon(WizardIcon("document-save", "extract"));
  PngSpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  PngSpeedButton1->setFixedSize(168, 32);
  // Stays off until ShowListing has put at least one session into the tree.
  PngSpeedButton1->setEnabled(false);
  connect(PngSpeedButton1, &QToolButton::clicked, this, &TForm8::PngSpeedButton1Click);
  ExtractionLabel = NavyCaption(tr("Извлечение..."), panel);
  ExtractionLabel->setAlignment(Qt::AlignCenter);
  // Extracting() reads this label's hidden flag, so the page starts out as not extracting.
  ExtractionLabel->hide();

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(3);
  column->addWidget(picture);
  for (QWidget* w : {static_cast<QWidget*>(Label1Caption), static_cast<QWidget*>(Edit1),
                     static_cast<QWidget*>(Label2Caption), static_cast<QWidget*>(Edit2),
                     static_cast<QWidget*>(Label3Caption), static_cast<QWidget*>(Edit3)})
    column->addWidget(w);
  column->addSpacing(8);
  column->addWidget(PngSpeedButton1, 0, Qt::AlignHCenter);
  column->addStretch();
  // Kept in its place when hidden, so that nothing above it moves.
  QSizePolicy keep = ExtractionLabel->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  ExtractionLabel->setSizePolicy(keep);
  column->addWidget(ExtractionLabel);
}

void TForm8::PageShown() {
  FormCreate();
}

void TForm8::FormCreate() {
  TBusyScope busy;
  PngSpeedButton1->setEnabled(false);
  TreeView1->clear();
  // Declared outside the block because the worker writes to it: the jthread joins at the closing
  // brace, so ShowListing sees a complete listing.
  TDiscListing listing;
  {
    // The drive is read on a thread of its own; the window keeps answering meanwhile.
    QEventLoop loop;
    // The quit is queued rather than called directly, so it still takes effect when the worker
    // finishes before exec has begun. The thread is declared after the loop and is therefore
    // joined before the loop is destroyed.
    std::jthread reader([&](std::stop_token stop) {
      listing = ReadDiscListing(Frame.Burner(), stop);
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input events are held back, not dropped: a click made during the read is delivered later.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  ShowListing(listing);
}

// Takes a mutable listing because AddItems empties it. After either message the extract button
// stays disabled, as FormCreate left it.
void TForm8::ShowListing(TDiscListing& Listing) {
  if (!Listing.Ready) return AddMessageNode(tr("Ошибка получения сессий"));
  if (Listing.Sessions.empty()) return AddMessageNode(tr("Сессии не обнаружены"));
  TreeView1->setUpdatesEnabled(false);
  for (size_t k = 0; k < Listing.Sessions.size(); ++k) {
    TDiscSession& session = Listing.Sessions[k];
    auto* node = new TSessionNode(TSessionNode::Session,
                                  SessionText(static_cast<int>(k + 1), session.TrackSize));
    // Only Size is filled in: extraction takes a session's name from the node's text and does not
    // use its Entry.
    node->Path = std::make_unique<TNodePath>();
    // Widened before multiplying: 2300000 sectors are 4710400000 bytes, more than 32 bits can
    // hold.
    node->Path->Size = int64_t{session.TrackSize} * 2048;
    AddItems(*node, session.Items);
    TreeView1->addTopLevelItem(node);
  }
  TreeView1->setUpdatesEnabled(true);
  TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  PngSpeedButton1->setEnabled(true);
}

void TForm8::AddMessageNode(const QString& Text) {
  TreeView1->addTopLevelItem(new TSessionNode(TSessionNode::Message, Text));
}

void TForm8::TreeView1Change() {
  auto* node = static_cast<TSessionNode*>(TreeView1->currentItem());
  // With no current item, or on a message node, the fields keep what they last showed.
  if (!node || !node->Path) return;
  const TNodePath& path = *node->Path;
  switch (node->Kind) {
    case TSessionNode::File:
      Label1Caption->setText(tr("Расположение файла:"));
      SetField(Edit1, path.SourcePath);
      Label2Caption->setText(tr("Размер файла:"));
      SetField(Edit2, SizeText(path.Size));
      SetField(Edit3, path.DateText);
      break;
    case TSessionNode::Folder:
    case TSessionNode::FolderOpen:
      Label1Caption->setText(tr("Название каталога:"));
      SetField(Edit1, node->text(0));
      Label2Caption->setText(tr("Размер содержимого:"));
      Edit2->clear();
      Edit3->clear();
      break;
    // Sessions, open or closed; message nodes have already returned for want of a Path.
    default:
      Label1Caption->setText(tr("Номер сессии:"));
      // Counted from 0, the number starts at index 8 of SessionText's result, so session 1 gives
      // "001".
      SetField(Edit1, node->text(0).mid(8, 3));
      Label2Caption->setText(tr("Размер сессии:"));
      SetField(Edit2, SizeText(path.Size));
      Edit3->clear();
      break;
  }
  const bool file = node->Kind == TSessionNode::File;
  const bool folder = node->Kind == TSessionNode::Folder || node->Kind == TSessionNode::FolderOpen;
  // A file uses all three fields, a session greys out the time, and a folder greys out both size
  // and time.
  Label2Caption->setEnabled(!folder);
  Edit2->setEnabled(!folder);
  Label3Caption->setEnabled(file);
  Edit3->setEnabled(file);
}

void TForm8::PngSpeedButton1Click() {
  auto* node = static_cast<TSessionNode*>(TreeView1->currentItem());
  // Extracting() turns away a second call that arrives through the event loop of a running
  // extraction.
  if (!node || !node->Path || Extracting()) return;
  QString folder = LastFolder;
  // Asked before any state changes, so cancelling leaves the buttons and the label as they were.
  if (!BrowseForFolder(tr("Укажите каталог для сохранения"), "", folder)) return;
  StopExtraction = false;
  ExtractionLabel->show();
  PngSpeedButton1->setEnabled(false);
  Frame.SetStartEnabled(false);
  Frame.ShowStopButton(true);
  Frame.PreventAllowMediumRemoval(false);
  {
    // Ends with its block, before the buttons are restored, since the frame keeps Start and Done
    // disabled while a busy scope is open.
    TBusyScope busy;
    // cleanPath removes doubled and trailing separators: "/tmp//out/" becomes "/tmp/out".
    ExtractSelection(*node, QDir::cleanPath(folder));
  }
  Frame.PreventAllowMediumRemoval(true);
  Frame.SetStartEnabled(true);
  Frame.ShowDoneButton();
  ExtractionLabel->hide();
  PngSpeedButton1->setEnabled(true);
}

void TForm8::CreateFolderFailed() {
  Dialogs().MessageBox(tr(kCreateFolderError), tr("Ошибка"), TMsgIcon::Warning, TMsgButtons::Ok);
}

void TForm8::ExtractSelection(TSessionNode& Node, const QString& Folder) {
  // Has to outlive the copy, because the engine is given a pointer into it.
  TExtractTree tree;
  const TFEntry* top = tree.Add(Node);
  TZenloCDBurner& burner = Frame.Burner();
  // The engine copies on its own thread; the window keeps answering until its event, Stop
  // included (the frame's Stop aborts the copy within one read).
  QEventLoop loop;
  // No value means that the engine has not reported yet; an empty string means that it finished
  // without an error.
  std::optional<std::string> result;
  burner.OnExtractDone = [&](TObject*, const std::string& Error) {
    result = Error;
    loop.quit();
  };
  // The engine skips the folder and goes on with the next one once the box is closed.
  burner.OnExtractFolderFailed = [this](TObject*, const std::string&) { CreateFolderFailed(); };
  // Testing result covers a report that comes before ExtractEntries returns: its quit would find
  // no running loop, and exec would then wait for another that never comes.
  if (burner.ExtractEntries({top}, QFile::encodeName(Folder).toStdString()) && !result) loop.exec();
  // The handler refers to result and loop, which end with this call, so it must not stay
  // installed.
  burner.OnExtractDone = nullptr;
  burner.OnExtractFolderFailed = nullptr;
  if (!result || result->empty() || *result == zenloConst::kOperationAborted) return;
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  if (result->rfind(kCantCreateFolderPrefix, 0) == 0)
    CreateFolderFailed();
  else
    Dialogs().MessageBox(tr(kExtractFileError) + QString::fromStdString(*result), tr("Ошибка"),
                         TMsgIcon::Warning, TMsgButtons::Ok);
}
