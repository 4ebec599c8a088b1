/*
 * Collects the recording settings and passes them to the burner in stages. The constructor builds
 * the controls, then resets the burner to defaults and disables what the current task has no use
 * for; the drive is asked only when the page is shown. Check boxes, slider and speed list act at
 * once through their handlers, while the volume texts wait in their edits until the page is left.
 * CheckBurn then makes sure that the unit is ready, works out how many sectors the job takes and
 * lets AcceptDisc judge the disc against that number.
 */
#include "burn_options.h"

#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "disc_check.h"
#include "engine_call.h"
#include "global.h"
#include "main.h"
#include "os/datetime.h"
#include "pump.h"
#include "zenloConst.h"
#include "zenloStreamEx.h"

namespace {

constexpr int32_t kDefaultCacheSize = 33554432;  // 32 MB, track bar position 15

// The result is always false, so a check can show its message and fail in one statement. An empty
// caption falls back to the general one.
bool Refuse(const QString& Text, const QString& Caption = {}) {
  Dialogs().MessageBox(
      Text,
      Caption.isEmpty() ? QCoreApplication::translate("TForm4", "Запись невозможна") : Caption,
      TMsgIcon::Warning, TMsgButtons::Ok);
  return false;
}

QString DateText(TDateTime Value) {
  const TDateTimeFields f = DecodeDateTime(Value);
  return UiLocale().toString(QDate(f.Year, f.Month, f.Day), QLocale::ShortFormat);
}

}  // namespace

// The controls must exist before FormCreate runs, since it and DefaultSettings write into them.
// TaskType has to be set by then too: it picks the step text here and the enabled controls there.
TForm4::TForm4(TForm1& Frame)
    : TPage(Frame, tr("Настройки записи"), tr("Укажите желаемые параметры записи."),
            TaskType == 4 ? tr("Шаг 1 из 2") : tr("Шаг 2 из 3")) {
  BuildControls();
  FormCreate();
}

// Task 4 leaves early because FormCreate has emptied its edits, and copying them would blank the
// burner's texts. Edit6 and Edit7 are for display and are not copied.
void TForm4::FormDestroy() {
  if (TaskType == 4) return;
  TZenloCDBurner& burner = Frame.Burner();
  burner.IdVolume = Edit2->text().toStdString();
  burner.IdPreparer = Edit3->text().toStdString();
  burner.IdPublisher = Edit4->text().toStdString();
  burner.FileCopyright = Edit5->text().toStdString();
}

void TForm4::BuildControls() {
  auto* grid = new QGridLayout(Body);
  grid->setContentsMargins(16, 10, 16, 10);
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(4);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  grid->addLayout(left, 0, 0, Qt::AlignTop);
  grid->addLayout(right, 0, 1, Qt::AlignTop);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  Label4 = new QLabel(tr("Скорость записи:"), Body);
  ComboBox1 = new QComboBox(Body);
  CheckBox1 = new QCheckBox(tr("Очистить перед записью"), Body);
  CheckBox2 = new QCheckBox(tr("Финализировать диск"), Body);
  VerifyBox = new QCheckBox(tr("Проверить записанные данные"), Body);
  Label5 = new QLabel(tr("Размер буфера чтения:"), Body);
  Label12 = new QLabel(MegabytesText(32), Body);
  Label12->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TrackBar1 = new QSlider(Qt::Horizontal, Body);
  TrackBar1->setRange(0, 31);
  TrackBar1->setValue(15);
  TrackBar1->setTickPosition(QSlider::NoTicks);
  CheckBox5 = new QCheckBox(tr("Сделать диск загрузочным"), Body);
  Edit1 = new QLineEdit(Body);
  Edit1->setReadOnly(true);
  auto* buffer = new QHBoxLayout;
  buffer->addWidget(Label5);
  buffer->addWidget(Label12);
  left->addWidget(Label4);
  left->addWidget(ComboBox1);
  left->addSpacing(6);
  left->addWidget(CheckBox1);
  left->addWidget(CheckBox2);
  left->addWidget(VerifyBox);
  left->addSpacing(6);
  left->addLayout(buffer);
  left->addWidget(TrackBar1);
  left->addSpacing(6);
  left->addWidget(CheckBox5);
  left->addWidget(Edit1);

  // Label and edit are taken as references to pointers, so each call fills in the two members it
  // is given.
  const auto field = [&](QLabel*& label, QLineEdit*& edit, const QString& text) {
    label = new QLabel(text, Body);
    edit = new QLineEdit(Body);
    right->addWidget(label);
    right->addWidget(edit);
  };
  field(Label6, Edit2, tr("Метка диска:"));
  field(Label7, Edit3, tr("Составитель:"));
  field(Label8, Edit4, tr("Издатель:"));
  field(Label9, Edit5, tr("Авторские права:"));
  field(Label10, Edit6, tr("Время записи:"));
  field(Label11, Edit7, tr("Программа записи:"));
  Edit6->setEnabled(false);
  Edit7->setEnabled(false);
  Edit7->setText("Orvenna");

  // The signals are connected last, so the slider's starting value above does not reach
  // TrackBar1Change. QCheckBox::clicked reports user clicks but not setChecked, so code that ticks
  // a box must set the matching state itself.
  connect(CheckBox1, &QCheckBox::clicked, this, &TForm4::CheckBox1Click);
  connect(CheckBox2, &QCheckBox::clicked, this, &TForm4::CheckBox2Click);
  connect(VerifyBox, &QCheckBox::clicked, this, &TForm4::VerifyBoxClick);
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm4::TrackBar1Change);
  connect(CheckBox5, &QCheckBox::clicked, this, &TForm4::CheckBox5Click);
}

void TForm4::FormCreate() {
  static constexpr int32_t kTopic[] = {12, 22, 2, 42, 51, 2};
  // The table has one entry for each task from 0 to 5; a larger TaskType uses entry 2 instead of
  // reading past the end.
  Frame.HelpContextId = kTopic[TaskType < 6 ? TaskType : 2];
  Frame.SetStartEnabled(true);
  // This must come before the task branches: it fills Edit2, Edit6 and Edit7, which task 4 then
  // clears.
  DefaultSettings();
  // Task 3 shows the box unticked but leaves VerifyAfterWrite alone, so the remembered choice
  // returns with the next disc task.
  VerifyBox->setChecked(VerifyAfterWrite && TaskType != 3);
  if (TaskType == 3) {
    VerifyBox->setEnabled(false);  // an image file is not a disc to read back
    for (QWidget* w : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(ComboBox1),
                       static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
                       static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label12),
                       static_cast<QWidget*>(TrackBar1)})
      w->setEnabled(false);
  }
  // Edit2 stays enabled: a continued disc may get a new label, while the other texts come from its
  // last volume in ReadContinuedVolume.
  if (TaskType == 1) {
    CheckBox1->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit3, Edit4, Edit5, CheckBox5, Edit1})
      w->setEnabled(false);
  }
  if (TaskType == 4) {
    CheckBox1->setEnabled(false);
    CheckBox5->setEnabled(false);
    Edit1->setEnabled(false);
    for (QLabel* l : {Label6, Label7, Label8, Label9, Label10, Label11}) l->setEnabled(false);
    for (QLineEdit* e : {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7}) {
      e->clear();
      e->setEnabled(false);
    }
  }
}

void TForm4::PageShown() {
  // ReadDrive has to run before the EraseFirst test below, because it may set that flag. Task 3
  // writes a file and needs no drive.
  if (TaskType != 3) {
    TBusyScope busy;
    ReadDrive();
  }
  // An erase already decided on is shown ticked and locked, so it cannot be undone here.
  if (EraseFirst) {
    CheckBox1->setChecked(true);
    CheckBox1->setEnabled(false);
  }
  if (Frame.Burner().FinalizeDisc) {
    CheckBox2->setChecked(true);
    CheckBox2->setEnabled(false);
  }
}

void TForm4::ReadDrive() {
  TZenloCDBurner& burner = Frame.Burner();
  // The caption's multiple is the speed divided by the unit and rounded: 7056 with a unit of 176.4
  // gives 40x. Rounding keeps a quotient just under a whole number from losing one.
  FillWriteSpeeds(burner, *ComboBox1, [](uint16_t s, double unit) {
    return QCoreApplication::translate("TForm4", "%1x (%2 Кб/с)")
        .arg(std::lround(s / unit))
        .arg(GroupThousands(s));
  });
  WriteSpeedText = ComboBox1->currentText();
  connect(ComboBox1, &QComboBox::activated, this, &TForm4::ComboBox1Change);
  // Only a rewritable disc can be erased first.
  const bool rewritable = MediaTraits(burner.GetMediaType()).Rewritable;
  if (!rewritable) CheckBox1->setEnabled(false);
  // An image burn onto a rewritable disc that holds data needs the erase. EraseFirst is set by
  // hand because setChecked does not run CheckBox1Click.
  if (TaskType == 4 && rewritable && burner.GetUsedSpace() != 0) {
    CheckBox1->setChecked(true);
    EraseFirst = true;
  }
  if (TaskType == 1) ReadContinuedVolume();
}

void TForm4::ReadContinuedVolume() {
  TVolumeDescriptors volume;
  // When no volume can be read, the fields keep what they had.
  if (!Frame.Burner().ReadLastVolume(volume)) return;
  const auto text = [&volume](size_t offset, size_t length) {
    return QString::fromStdString(volume.Text(offset, length));
  };
  Edit3->setText(text(446, 128));
  Edit4->setText(text(318, 128));
  Edit5->setText(text(702, 37));
  Edit7->setText(text(574, 128));
  Edit6->setText(DescriptorDateText(volume.Primary.data() + 813));
  // setText leaves the cursor at the end, which would show the tail of a long text; position 0
  // shows its beginning.
  for (QLineEdit* edit : {Edit3, Edit4, Edit5, Edit7}) edit->setCursorPosition(0);
}

void TForm4::ComboBox1Change() {
  TZenloCDBurner& burner = Frame.Burner();
  // The item keeps the speed the drive took: the caption's multiple maps back to another one.
  const uint16_t v = static_cast<uint16_t>(ComboBox1->currentData().toUInt());
  // Zero, which an item without data also yields, selects the drive's highest speed.
  burner.SetWriteSpeed(v != 0 ? v : burner.GetMaxWriteSpeed());
  WriteSpeedText = ComboBox1->currentText();
}

int64_t TForm4::SectorsToRecord() {
  TZenloCDBurner& burner = Frame.Burner();
  if (TaskType == 4) {
    const std::string path = QFile::encodeName(IsoFileName).toStdString();
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(path, error);
    // The overloads with an error code report failure without throwing, and the size is asked only
    // of a regular file. An empty or unreadable image is refused below like a missing one.
    const auto bytes = regular ? std::filesystem::file_size(path, error) : 0;
    if (!regular || error || bytes == 0 || ::access(path.c_str(), R_OK) != 0) {
      Refuse(QString::fromStdString(FormatMessage(zenloConst::kCantOpenFile, path.c_str())));
      return -1;
    }
    // Rounds up to whole 2048-byte sectors: 2048 bytes give 4095 / 2048 = 1, and 2049 bytes give
    // 4096 / 2048 = 2.
    return static_cast<int64_t>((bytes + 2047) / 2048);
  }
  // The boot image chosen here counts only when the project is laid out again.
  QString failure;
  TBusyScope busy;
  // If the guarded call leaves no failure text, the burner's own LayoutError supplies the reason.
  if (!GuardedEngineCall([&] { return burner.LayoutImage(false, nullptr); }, failure)) {
    Refuse(failure.isEmpty() ? QString::fromStdString(burner.LayoutError) : failure);
    return -1;
  }
  return burner.GetImageSize();
}

// Readiness is tested first, so no layout is made for a unit that cannot record. A negative sector
// count means SectorsToRecord has already told the user, so no second message follows.
bool TForm4::CheckBurn() {
  TZenloCDBurner& burner = Frame.Burner();
  if (!UnitReady(burner, 5000)) return Refuse(tr("Устройство не готово"), tr("Запись не возможна"));
  const int64_t sectors = SectorsToRecord();
  return sectors >= 0 && AcceptDisc(burner, sectors);
}

// Runs for every new page, so a boot image chosen on an earlier one is dropped, in step with the
// unticked CheckBox5. IdVolume is only read, which lets the label survive.
void TForm4::DefaultSettings() {
  TZenloCDBurner& burner = Frame.Burner();
  burner.PerformOPC = true;
  burner.SetCacheSize(kDefaultCacheSize);
  burner.JolietFileSystem = true;
  burner.BootImageEnabled = false;
  burner.BootImageFile.clear();
  Edit2->setText(QString::fromStdString(burner.IdVolume));
  // The whole part of a TDateTime counts days, so floor drops the time: 45000.75 becomes 45000,
  // midnight of that day.
  burner.DateCreation = std::floor(NowDateTime());
  Edit6->setText(DateText(burner.DateCreation));
  burner.IdApplication = Frame.windowTitle().toStdString();
  Edit7->setText(Frame.windowTitle());
}

void TForm4::CheckBox1Click() {
  EraseFirst = CheckBox1->isChecked();
}

void TForm4::VerifyBoxClick() {
  VerifyAfterWrite = VerifyBox->isChecked();
}

void TForm4::CheckBox2Click() {
  Frame.Burner().FinalizeDisc = CheckBox2->isChecked();
}

void TForm4::TrackBar1Change() {
  const int position = TrackBar1->value();
  Label12->setText(MegabytesText(position * 2 + 2));
  // Each step adds 2 MB to a minimum of 2 MB: position 0 gives 2097152 bytes, 15 gives 33554432
  // (32 MB) and 31 gives 67108864 (64 MB). The label above uses the same formula in megabytes.
  Frame.Burner().SetCacheSize(position * 2097152 + 2097152);
}

// Only a successful choice returns early. Unticking, cancelling the dialog and an unreadable file
// all reach the end, which clears the boot image, so box, edit and burner agree.
void TForm4::CheckBox5Click() {
  TZenloCDBurner& burner = Frame.Burner();
  if (CheckBox5->isChecked()) {
    const QString file = Dialogs().OpenFile(
        {tr("Укажите загрузочный образ"), LastFolder, tr("Образы дискет (*.img)"), false});
    if (!file.isEmpty()) {
      const std::string path = QFile::encodeName(file).toStdString();
      // The layout opens the image again; one that cannot be read is refused now, by name
      // (and a FIFO is never opened: that would wait for a writer).
      try {
        std::error_code error;
        // Thrown only to share the message in the handler below with a failed open.
        if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error(path);
        // Opened just as a test and closed when the block ends; the burner's fields are set after
        // it, so a failed open leaves them untouched.
        TFileStreamEx probe(path, TFileStreamEx::fmOpenRead | TFileStreamEx::fmShareDenyNone);
        burner.BootImageEnabled = true;
        burner.BootImageFile = path;
        Edit1->setText(file);
        return;
      } catch (const std::exception&) {
        Dialogs().MessageBox(
            QString::fromStdString(FormatMessage(zenloConst::kCantOpenFile, path.c_str())),
            tr("Ошибка"), TMsgIcon::Warning, TMsgButtons::Ok);
      }
    }
    CheckBox5->setChecked(false);
  }
  burner.BootImageEnabled = false;
  burner.BootImageFile.clear();
  Edit1->clear();
}
