#include "sessions.h"

#include <sys/stat.h>

#include <QDir>
#include <QEventLoop>
#include <QVBoxLayout>
#include <cerrno>
#include <thread>

#include "icons.h"
#include "main.h"
#include "pump.h"

namespace {

constexpr int kSidePanelWidth = 184;

const char kCreateFolderError[] = "Ошибка при создании каталога.\rВозможно диск защищен от записи.";
const char kExtractFileError[] = "Ошибка при извлечении файла:\r";

// Looked up once: a theme lookup for each of thousands of nodes would cost more than the
// listing itself.
const QIcon& KindIcon(int kind) {
  static const QIcon icons[] = {
      WizardIcon("media-optical", "disc"),  WizardIcon("media-optical", "disc"),
      WizardIcon("folder", "folder"),       WizardIcon("folder-open", "folder-open"),
      WizardIcon("text-x-generic", "file"), WizardIcon("dialog-warning", "warning"),
  };
  return icons[kind];
}

// "Сессия  001 - 0,50 Мб": the number always at characters 9 to 11.
QString SessionText(int number, uint32_t sectors) {
  QLocale plain = UiLocale();
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return QString("Сессия  %1 - ").arg(number, 3, 10, QChar('0')) +
         plain.toString(sectors * 2048.0 / 1048576.0, 'f', 2) + " Мб";
}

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

// The folder exists afterwards (made now, or there already). Disc names may hold any bytes,
// so the path is used as it is.
bool MakeFolder(const std::string& path) {
  struct stat st {};
  return ::mkdir(path.c_str(), 0755) == 0 ||
         (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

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

}  // namespace

TSessionNode::TSessionNode(int Kind_, const QString& Text) : Kind(Kind_) {
  setText(0, Text);
  setIcon(0, KindIcon(Kind));
}

void TSessionNode::SetKind(int NewKind) {
  Kind = NewKind;
  setIcon(0, KindIcon(Kind));
}

// Copies one file at a time on a thread of its own, so that the window goes on answering;
// the event loop runs (user input included, for Stop) until the copy has ended.
class TForm8::TExtraction {
 public:
  explicit TExtraction(TZenloCDBurner& Burner) : Burner(Burner) {}

  // False with Error set when the copy could not be made whole.
  bool CopyFile(const TFEntry& Entry, const std::string& Destination, QString& Error) {
    QEventLoop loop;
    bool copied = false;
    std::thread worker([&] {
      copied = Burner.ExtractFile(Entry, Destination);
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (!copied) Error = QString::fromStdString(Burner.ExtractError);
    return copied;
  }

 private:
  TZenloCDBurner& Burner;
};

TForm8::TForm8(TForm1& Frame)
    : TPage(Frame, "Содержимое диска", "Тут отображены все сессии, найденные на диске.",
            "Шаг 2 из 2") {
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
  Extraction = std::make_unique<TExtraction>(Frame.Burner());
  Frame.SetStartEnabled(true);
  Frame.ShowDoneButton();
}

TForm8::~TForm8() = default;

void TForm8::BuildSidePanel() {
  auto* panel = new QWidget(Body);
  panel->setGeometry(Body->width() - kSidePanelWidth, 0, kSidePanelWidth, Body->height());
  auto* picture = new QLabel(panel);
  picture->setPixmap(WizardPicture("sessions-panel", 48, 48));
  picture->setAlignment(Qt::AlignCenter);
  Label1Caption = NavyCaption("Расположение файла:", panel);
  Edit1 = ReadOnlyField(panel);
  Label2Caption = NavyCaption("Размер файла:", panel);
  Edit2 = ReadOnlyField(panel);
  Label3Caption = NavyCaption("Время последнего изменения:", panel);
  Edit3 = ReadOnlyField(panel);
  PngSpeedButton1 = new QToolButton(panel);
  PngSpeedButton1->setText("Извлечь выделенное");
  PngSpeedButton1->setIcon(WizardIcon("document-save", "extract"));
  PngSpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  PngSpeedButton1->setFixedSize(168, 32);
  PngSpeedButton1->setEnabled(false);
  connect(PngSpeedButton1, &QToolButton::clicked, this, &TForm8::PngSpeedButton1Click);
  ExtractionLabel = NavyCaption("Извлечение...", panel);
  ExtractionLabel->setAlignment(Qt::AlignCenter);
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
  TDiscListing listing;
  {
    // The drive is read on a thread of its own; the window keeps answering meanwhile.
    QEventLoop loop;
    std::jthread reader([&](std::stop_token stop) {
      listing = ReadDiscListing(Frame.Burner(), stop);
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  ShowListing(listing);
}

void TForm8::ShowListing(TDiscListing& Listing) {
  if (!Listing.Ready) return AddMessageNode("Ошибка получения сессий");
  if (Listing.Sessions.empty()) return AddMessageNode("Сессии не обнаружены");
  TreeView1->setUpdatesEnabled(false);
  for (size_t k = 0; k < Listing.Sessions.size(); ++k) {
    TDiscSession& session = Listing.Sessions[k];
    auto* node = new TSessionNode(TSessionNode::Session,
                                  SessionText(static_cast<int>(k + 1), session.TrackSize));
    node->Path = std::make_unique<TNodePath>();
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
  if (!node || !node->Path) return;
  const TNodePath& path = *node->Path;
  switch (node->Kind) {
    case TSessionNode::File:
      Label1Caption->setText("Расположение файла:");
      SetField(Edit1, path.SourcePath);
      Label2Caption->setText("Размер файла:");
      SetField(Edit2, SizeText(path.Size));
      SetField(Edit3, path.DateText);
      break;
    case TSessionNode::Folder:
    case TSessionNode::FolderOpen:
      Label1Caption->setText("Название каталога:");
      SetField(Edit1, node->text(0));
      Label2Caption->setText("Размер содержимого:");
      Edit2->clear();
      Edit3->clear();
      break;
    default:
      Label1Caption->setText("Номер сессии:");
      SetField(Edit1, node->text(0).mid(8, 3));
      Label2Caption->setText("Размер сессии:");
      SetField(Edit2, SizeText(path.Size));
      Edit3->clear();
      break;
  }
  const bool file = node->Kind == TSessionNode::File;
  const bool folder = node->Kind == TSessionNode::Folder || node->Kind == TSessionNode::FolderOpen;
  Label2Caption->setEnabled(!folder);
  Edit2->setEnabled(!folder);
  Label3Caption->setEnabled(file);
  Edit3->setEnabled(file);
}

void TForm8::PngSpeedButton1Click() {
  auto* node = static_cast<TSessionNode*>(TreeView1->currentItem());
  if (!node || !node->Path || Extracting()) return;
  QString folder = LastFolder;
  if (!BrowseForFolder("Укажите каталог для сохранения", "", folder)) return;
  StopExtraction = false;
  ExtractionLabel->show();
  PngSpeedButton1->setEnabled(false);
  Frame.SetStartEnabled(false);
  Frame.ShowStopButton(true);
  Frame.PreventAllowMediumRemoval(false);
  {
    TBusyScope busy;
    ExtractSelection(*node, QDir::cleanPath(folder));
  }
  Frame.PreventAllowMediumRemoval(true);
  Frame.SetStartEnabled(true);
  Frame.ShowDoneButton();
  ExtractionLabel->hide();
  PngSpeedButton1->setEnabled(true);
}

void TForm8::ExtractSelection(TSessionNode& Node, const QString& Folder) {
  // Every name given in one destination folder by this extraction.
  struct TStep {
    TSessionNode* Node;
    std::string Folder;
    std::shared_ptr<TExtractionNames> Names;
  };
  // Depth first in tree order, without recursion: a hostile disc may nest deeply.
  std::vector<TStep> pending{{&Node, Folder.toStdString(), std::make_shared<TExtractionNames>()}};
  while (!pending.empty() && !StopExtraction) {
    TStep step = std::move(pending.back());
    pending.pop_back();
    TSessionNode& node = *step.Node;
    const bool session =
        node.Kind == TSessionNode::Session || node.Kind == TSessionNode::SessionOpen;
    // Session folders are named by us; everything else by the disc, made safe first.
    const std::string name = session ? step.Names->Take(node.text(0).toStdString())
                                     : step.Names->Take(node.Path->Entry.LongName);
    const std::string destination = step.Folder + "/" + name;
    if (node.Kind == TSessionNode::File) {
      QString error;
      if (!Extraction->CopyFile(node.Path->Entry, destination, error)) {
        if (!StopExtraction)
          Dialogs().MessageBox(kExtractFileError + error, "Ошибка", TMsgIcon::Warning,
                               TMsgButtons::Ok);
        return;
      }
      continue;
    }
    if (!MakeFolder(destination)) {
      // This branch is left out; its siblings are still extracted.
      Dialogs().MessageBox(kCreateFolderError, "Ошибка", TMsgIcon::Warning, TMsgButtons::Ok);
      continue;
    }
    auto names = std::make_shared<TExtractionNames>();
    for (int i = node.childCount() - 1; i >= 0; --i)
      pending.push_back({static_cast<TSessionNode*>(node.child(i)), destination, names});
  }
}
