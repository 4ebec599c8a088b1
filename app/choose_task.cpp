/*
 * Shows the start page, where the user picks one of six tasks and a drive. The constructor lays
 * out the picture, the task rows and the drive list, and clears what an earlier run left in the
 * shared wizard state. SelectTask marks a row and stores its number in TaskType, which later steps
 * such as the burn options read to adapt themselves. The rows and the highlight picture must
 * therefore exist before it is first called. A drive picked by the user goes straight to the
 * frame.
 */
#include "choose_task.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStylePainter>

#include "global.h"
#include "icons.h"
#include "main.h"

namespace {

constexpr int kColumnWidth = 276;
// The rows start right of the picture column and its 2 pixel divider: 276 + 2 = 278.
constexpr int kRowLeft = kColumnWidth + 2;
constexpr int kRowWidth = 221;
constexpr int kRowHeight = 32;
constexpr char kAddress[] = "https://orvenna.example.org/";

// A drop-down list whose closed box shortens a long entry with "..." instead of cutting it off;
// the open list and the tool tip show it whole.
class TElidedComboBox : public QComboBox {
 public:
  explicit TElidedComboBox(QWidget* Parent) : QComboBox(Parent) {
    // The tip follows the current entry, so the full name stays readable when the closed box
    // shortens it.
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The style gives the text area without the arrow button, so the text is shortened to the room
    // it really has.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only the style option's copy of the text is shortened; the list entry itself stays whole.
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }
};

// A row that takes the presses of its icon and caption as its own.
class TTaskRow : public QFrame {
 public:
  TTaskRow(QWidget* Parent, std::function<void()> Clicked)
      : QFrame(Parent), Clicked(std::move(Clicked)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* Event) override {
    // Acts on the press, not the release; other buttons do nothing.
    if (Event->button() == Qt::LeftButton) Clicked();
  }

 private:
  std::function<void()> Clicked;
};

// Shows only on a widget that fills its own background, which is why TaskRow turns that on.
void SetBackground(QWidget* Widget, const QColor& Color) {
  QPalette p = Widget->palette();
  p.setColor(QPalette::Window, Color);
  Widget->setPalette(p);
}

}  // namespace

TForm2::TForm2(TForm1& Frame)
    : TPage(Frame, tr("Вас приветствует Orvenna!"), tr("Что вы хотите сделать?"), "") {
  auto* picture = new QLabel(Body);
  // Positions are worked out once from the height of Body, which must already have its final size
  // here.
  picture->setGeometry(0, 0, kColumnWidth, Body->height());
  picture->setPixmap(WizardPicture("welcome", kColumnWidth, Body->height()));
  auto* line = new QFrame(Body);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(kColumnWidth, 0, 2, Body->height());
  VersionLabel = new QLabel(tr("Версия 1.0"), Body);
  VersionLabel->setGeometry(12, Body->height() - 44, 200, 18);
  LinkLabel = new QLabel(QString("<a href=\"%1\">%1</a>").arg(kAddress), Body);
  LinkLabel->setOpenExternalLinks(true);
  LinkLabel->setCursor(Qt::PointingHandCursor);
  LinkLabel->setGeometry(12, Body->height() - 24, 260, 18);

  // One highlight picture serves all rows: SelectTask moves it into the chosen one.
  Image8 = new QLabel(Body);
  Image8->setPixmap(WizardPicture("highlight", 100, kRowHeight));
  Image8->setFixedSize(100, kRowHeight);
  Panel6 = TaskRow(0, tr("Записать новый CD/DVD"), WizardIcon("media-optical-burn", "task-new"));
  Panel7 = TaskRow(1, tr("Продолжить CD/DVD"), WizardIcon("media-optical-append", "task-continue"));
  Panel8 = TaskRow(2, tr("Очистить RW-диск"), WizardIcon("edit-clear", "task-erase"));
  Panel9 = TaskRow(3, tr("Подготовить ISO-образ"), WizardIcon("document-save", "task-image"));
  Panel10 = TaskRow(4, tr("Записать ISO-образ на диск"),
                    WizardIcon("media-optical-data", "task-burn-image"));
  Panel11 = TaskRow(5, tr("Получить информацию"), WizardIcon("dialog-information", "task-info"));

  auto* driveLabel = new QLabel(tr("Выбор устройства:"), Body);
  driveLabel->setStyleSheet("color: navy;");
  driveLabel->setGeometry(kRowLeft + 10, 8 + 6 * kRowHeight + 14, 200, 18);
  ComboBox1 = new TElidedComboBox(Body);
  ComboBox1->setGeometry(kRowLeft + 10, 8 + 6 * kRowHeight + 34, 201, 24);
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The activated signal comes from user choices only, so restoring DriveIndex below does not
  // select the drive again. Frame is reached through this because the constructor's parameter
  // hides the member.
  connect(ComboBox1, &QComboBox::activated, this,
          [this](int Index) { this->Frame.SelectDrive(Index); });

  Frame.SetStartEnabled(false);
  // A TaskType above 5 has no row and falls back to the first task.
  SelectTask(TaskType <= 5 ? TaskType : 0);
  ComboBox1->addItems(DriveNames);
  // The list opens wide enough for the longest name.
  ComboBox1->view()->setMinimumWidth(ComboBox1->view()->sizeHintForColumn(0) + 8);
  // An index outside the list, such as -1 or one beyond a shortened drive list, is not applied.
  if (DriveIndex >= 0 && DriveIndex < ComboBox1->count()) ComboBox1->setCurrentIndex(DriveIndex);
  // If left set, this flag would make the burn options page show the erase box ticked and locked.
  EraseFirst = false;
  EraseError = false;
  WriteError.clear();
  // An earlier task's choice to close the disc must not carry over to an image burn.
  Frame.Burner().FinalizeDisc = false;
  // Stop is hidden and enabled again: the frame's strip starts so on every new page.
  Frame.HelpContextId = 2;
}

// Task is at once the index into kClicks and Captions and the row's place: row 5 starts at 8 + 5 *
// 32 = 168 and ends at 200, above the drive label at 214. The order of kClicks must therefore
// match the task numbers.
QFrame* TForm2::TaskRow(int Task, const QString& Text, const QIcon& Icon) {
  static constexpr void (TForm2::*kClicks[])() = {&TForm2::Panel6Click,  &TForm2::Panel7Click,
                                                  &TForm2::Panel8Click,  &TForm2::Panel9Click,
                                                  &TForm2::Panel10Click, &TForm2::Panel11Click};
  auto* row = new TTaskRow(Body, [this, Task] { (this->*kClicks[Task])(); });
  row->setGeometry(kRowLeft, 8 + Task * kRowHeight, kRowWidth, kRowHeight);
  row->setAutoFillBackground(true);
  auto* icon = new QLabel(row);
  icon->setPixmap(Icon.pixmap(24, 24));
  icon->setGeometry(6, 4, 24, 24);
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* caption = new QLabel(Text, row);
  caption->setGeometry(36, 0, kRowWidth - 38, kRowHeight);
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  Captions[Task] = caption;
  return row;
}

// Resets every row without needing to know which was selected; SelectTask then marks its own, so
// just one stays highlighted.
void TForm2::DeselectAllPanels() {
  for (int task = 0; task < 6; ++task) {
    SetBackground(Rows()[task], Qt::white);
    QFont font = this->font();
    font.setBold(false);
    FitLabelFont(Captions[task], font);
  }
}

// Task must be from 0 to 5, as it indexes the rows and captions unchecked.
void TForm2::SelectTask(int Task) {
  QFrame* row = Rows()[Task];
  Image8->setParent(row);
  Image8->move(row->width() - Image8->width(), 0);
  // setParent hides a widget, so it has to be shown again; lower then puts it behind the row's
  // icon and caption.
  Image8->show();
  Image8->lower();
  DeselectAllPanels();
  SetBackground(row, QColor(0xC0, 0xC0, 0xC0));
  QFont font = this->font();
  font.setBold(true);
  FitLabelFont(Captions[Task], font);
  TaskType = static_cast<uint8_t>(Task);
  // Comes after TaskType is stored, so the frame sees the new task when it updates its buttons.
  Frame.ApplyButtonStates();
}

void TForm2::keyPressEvent(QKeyEvent* Event) {
  // The bounds stop the selection at the first and last row without wrapping; at either end the
  // key goes on to the base class.
  if (Event->key() == Qt::Key_Up && TaskType > 0) return SelectTask(TaskType - 1);
  if (Event->key() == Qt::Key_Down && TaskType < 5) return SelectTask(TaskType + 1);
  TPage::keyPressEvent(Event);
}
