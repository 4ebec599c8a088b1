/*
 * Shows what the selected drive can do and what its disc holds. The constructor lays out empty
 * widgets, and PageShown fills in the capability marks and starts a worker thread for the slow
 * disc queries. The worker collects its answers in a TReading and queues ShowReading back to the
 * page's thread, where the widgets are filled. The caption, mark and flag arrays are tied together
 * only by index, so their orders must change together.
 */
#include "info.h"

#include <QFrame>
#include <QMetaObject>
#include <algorithm>

#include "global.h"
#include "icons.h"
#include "main.h"

namespace {

constexpr int kHalf = 250;
// Only marked for translation here; tr() looks the texts up when the page is built, by which time
// a translator can be installed. The order is that of Values as ShowReading fills it.
const char* const kValueCaptions[] = {
    QT_TRANSLATE_NOOP("TForm6", "Носитель:"), QT_TRANSLATE_NOOP("TForm6", "Скорость:"),
    QT_TRANSLATE_NOOP("TForm6", "Статус:"),   QT_TRANSLATE_NOOP("TForm6", "Размер:"),
    QT_TRANSLATE_NOOP("TForm6", "Занято:"),   QT_TRANSLATE_NOOP("TForm6", "Свободно:")};
const char* const kFieldCaptions[] = {
    QT_TRANSLATE_NOOP("TForm6", "Метка диска:"),  QT_TRANSLATE_NOOP("TForm6", "Составитель:"),
    QT_TRANSLATE_NOOP("TForm6", "Издатель:"),     QT_TRANSLATE_NOOP("TForm6", "Copyright:"),
    QT_TRANSLATE_NOOP("TForm6", "Время записи:"), QT_TRANSLATE_NOOP("TForm6", "Программа:")};
// Row i belongs to kMarkFlags[i], and row i of the write names below to kMarkFlags[8 + i].
const char* const kReadNames[] = {"CD-R",  "CD-RW",  "DVD",    "DVD-R",
                                  "DVD+R", "DVD-RW", "DVD+RW", "DVD-RAM"};
const char* const kWriteNames[] = {"CD-R",  "CD-RW",  "Test",   "DVD-R",
                                   "DVD+R", "DVD-RW", "DVD+RW", "DVD-RAM"};

// Call it before creating the other children of Parent: later siblings are stacked above the
// picture, earlier ones would be hidden by it.
QLabel* Background(QWidget* Parent, int X, int Width, int Height) {
  auto* picture = new QLabel(Parent);
  picture->setGeometry(X, 0, Width, Height);
  picture->setScaledContents(true);
  picture->setPixmap(WizardPicture("panel", Width, Height));
  return picture;
}

QString Megabytes(uint32_t Sectors) {
  // The floating-point factor keeps the product from overflowing 32 bits, which whole numbers
  // would do from 2097152 sectors (4 GB) on. For example, 512 sectors give 1.0.
  return MegabytesText(Sectors * 2048.0 / 1048576.0);
}

}  // namespace

// Same order as Marks: eight read flags, eight write flags, then buffer underrun protection at
// index 16.
const std::array<uint32_t, 17> TForm6::kMarkFlags = {
    ReadCDR,       ReadCDRW,   ReadDVDROM,     ReadDVDR,    ReadDVDPlusR,      ReadDVDRW,
    ReadDVDPlusRW, ReadDVDRAM, WriteCDR,       WriteCDRW,   WriteTest,         WriteDVDR,
    WriteDVDPlusR, WriteDVDRW, WriteDVDPlusRW, WriteDVDRAM, BufferUnderrunFree};

TForm6::TForm6(TForm1& Frame)
    : TPage(Frame, tr("Информация о диске/приводе"),
            tr("Здесь представлена подробная информация о диске и приводе."), tr("Шаг 1 из 2")) {
  BuildLeftHalf();
  BuildRightHalf();
  Frame.HelpContextId = 61;
  Frame.SetStartEnabled(true);
}

TForm6::~TForm6() {
  // The worker's commands end within their time-outs; the burner outlives this page.
  if (Worker.joinable()) Worker.join();
}

void TForm6::BuildLeftHalf() {
  Background(Body, 0, kHalf, Body->height());
  QFont bold = font();
  bold.setBold(true);
  for (int i = 0; i < 6; ++i) {
    auto* caption = new QLabel(tr(kValueCaptions[i]), Body);
    caption->setStyleSheet("color: navy;");
    caption->setGeometry(14, 10 + i * 20, 80, 18);
    Values[i] = new QLabel(Body);
    Values[i]->setFont(bold);
    Values[i]->setGeometry(96, 10 + i * 20, kHalf - 104, 18);
  }
  auto* line = new QFrame(Body);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(10, 134, kHalf - 20, 2);
  for (int i = 0; i < 6; ++i) {
    auto* caption = new QLabel(tr(kFieldCaptions[i]), Body);
    caption->setStyleSheet("color: navy;");
    caption->setGeometry(14, 144 + i * 26, 92, 22);
    Fields[i] = new QLineEdit(Body);
    Fields[i]->setReadOnly(true);
    Fields[i]->setGeometry(108, 144 + i * 26, kHalf - 118, 22);
  }
}

void TForm6::BuildRightHalf() {
  auto* panel = new QWidget(Body);
  panel->setGeometry(kHalf, 0, TPage::kWidth - kHalf, Body->height());
  // The right half only displays, so mouse events pass through it to the widget beneath.
  panel->setAttribute(Qt::WA_TransparentForMouseEvents);
  const int width = panel->width();
  Background(panel, 0, width, panel->height());
  QFont bold = font();
  bold.setBold(true);
  DriveName = new QLabel(tr("Название устройства"), panel);
  DriveName->setFont(bold);
  DriveName->setAlignment(Qt::AlignCenter);
  DriveName->setWordWrap(true);
  DriveName->setGeometry(6, 4, width - 12, 36);

  auto* table = new QFrame(panel);
  table->setFrameShape(QFrame::Box);
  // A 20-pixel heading, eight rows of 22 and 6 spare make 202; the last row starts at 24 + 7 * 22
  // = 178 and ends at 198, inside the frame.
  table->setGeometry(14, 46, width - 28, 20 + 8 * 22 + 6);
  const int column = (table->width() - 2) / 2;
  for (int side = 0; side < 2; ++side) {
    auto* head = new QLabel(side == 0 ? tr("Чтение") : tr("Запись"), table);
    head->setFont(bold);
    head->setAlignment(Qt::AlignCenter);
    head->setStyleSheet("background: grey; color: white;");
    head->setGeometry(1 + side * column, 1, column, 20);
    for (int row = 0; row < 8; ++row) {
      const int y = 24 + row * 22;
      auto* name = new QLabel(side == 0 ? kReadNames[row] : kWriteNames[row], table);
      name->setGeometry(12 + side * column, y, column - 40, 20);
      // A reference to the slot, so the next line stores the label in the array. Side 1, row 3 is
      // Marks[11], which pairs "DVD-R" with WriteDVDR.
      QLabel*& mark = Marks[side * 8 + row];
      mark = new QLabel(table);
      mark->setGeometry(side * column + column - 26, y + 2, 16, 16);
    }
  }
  auto* underrun = new QLabel(tr("Защита от пустого буфера"), panel);
  underrun->setGeometry(14, table->y() + table->height() + 10, width - 56, 20);
  Marks[16] = new QLabel(panel);
  Marks[16]->setGeometry(width - 14 - 26, underrun->y() + 2, 16, 16);
}

void TForm6::PageShown() {
  for (QLabel* value : Values) value->setText("???");
  for (QLineEdit* field : Fields) field->clear();
  for (QLabel* mark : Marks) mark->hide();
  // No drive: the name stays as it is and nothing is read.
  if (DriveIndex < 0 || DriveIndex >= DriveNames.size()) {
    // Nothing will be read, so Reading() must turn false here; ShowReading will not run to do it.
    Shown = true;
    return;
  }
  DriveName->setText(DriveNames[DriveIndex]);
  TZenloCDBurner& burner = Frame.Burner();
  const QPixmap yes = WizardPicture("yes", 16, 16);
  const QPixmap no = WizardPicture("no", 16, 16);
  // Done before the worker starts, so this loop and the worker do not use the burner at the same
  // time.
  for (size_t i = 0; i < Marks.size(); ++i) {
    Marks[i]->setPixmap(burner.HasCapability(kMarkFlags[i]) ? yes : no);
    Marks[i]->show();
  }
  // Held from before the thread starts until ShowReading releases it, or until the page is
  // destroyed.
  Busy.emplace();
  // The worker touches no widget: it fills a local TReading, and the queued call carries a copy of
  // it to the page's thread. If the page is destroyed first, the destructor waits for the worker
  // and Qt drops the queued call with the object.
  Worker = std::jthread([this, &burner] {
    const TReading reading = ReadDrive(burner);
    QMetaObject::invokeMethod(
        this, [this, reading] { ShowReading(reading); }, Qt::QueuedConnection);
  });
}

// Static and free of widgets, which is what lets it run on the worker. The disc is loaded and the
// unit polled before the first question about the media.
TForm6::TReading TForm6::ReadDrive(TSCSIDevice& Drive) {
  TReading r;
  Drive.LoadEject(false);
  Drive.SetCloseAfterCommand(true);
  Drive.TestUnitReady(5000);  // takes a pending medium change; its answer is not needed
  r.MediaType = Drive.GetMediaType();
  // Without a media type the remaining queries are skipped, and the caller gets the defaults:
  // status -1, zero sizes and no volume.
  if (r.MediaType == 0) return r;
  r.MaxWriteSpeed = Drive.GetMaxWriteSpeed();
  r.DiscStatus = Drive.GetDiscStatus();
  r.Capacity = Drive.GetDiscCapacity();
  r.Used = Drive.GetUsedSpace();
  r.HaveVolume = Drive.ReadLastVolume(r.Volume);
  return r;
}

void TForm6::ShowReading(const TReading& Reading) {
  // Queuing this call was the worker's last step, so the wait is short. Afterwards Worker is no
  // longer joinable and the destructor skips its own join.
  Worker.join();
  Busy.reset();
  // Set before the early returns below, so Reading() also ends for unknown media and for discs
  // without a volume.
  Shown = true;
  // Type numbers from 15 up share entry 0, which keeps the index within the range expected of the
  // table.
  const QString media = MediaTypeNames.at(Reading.MediaType < 15 ? Reading.MediaType : 0);
  if (media == "UNKNOWN") return;
  Values[0]->setText(media);
  Values[1]->setText(SpeedMultipleText(Reading.MaxWriteSpeed, Reading.MediaType));
  // Rewritable DVDs can always be written again.
  const bool rewritable = media == "DVD+RW" || media == "DVD-RW";
  // With status 2 a DVD-R counts as closed and shows no free space, while a DVD-RW counts as open
  // and shows the remainder. CD-RW is not exempted and follows the status.
  const bool closed = !rewritable && Reading.DiscStatus == 2;
  Values[2]->setText(!rewritable && Reading.DiscStatus == -1 ? QString("???")
                     : closed                                ? tr("Закрыт")
                                                             : tr("Открыт"));
  Values[3]->setText(Megabytes(Reading.Capacity));
  Values[4]->setText(Megabytes(Reading.Used));
  // More used than the capacity (a drive's odd answer) shows no free space, not a wrap.
  Values[5]->setText(!closed && Reading.Capacity > Reading.Used
                         ? Megabytes(Reading.Capacity - Reading.Used)
                         : Megabytes(0));
  // A disc without an ISO 9660 primary descriptor (blank, audio, other data) leaves the
  // fields empty.
  if (!Reading.HaveVolume) return;
  // The texts as written: the Joliet copy holds what the primary's characters cannot.
  const TVolumeDescriptors& volume = Reading.Volume;
  Fields[0]->setText(QString::fromStdString(volume.VolumeLabel()));
  // The numbers are zero-based byte offsets and lengths in the ISO 9660 volume descriptor, one
  // less than the standard's positions. Preparer, publisher and application take 128 bytes each,
  // so the publisher at 318 ends where the preparer starts, at 446.
  Fields[1]->setText(QString::fromStdString(volume.Text(446, 128)));
  Fields[2]->setText(QString::fromStdString(volume.Text(318, 128)));
  Fields[3]->setText(QString::fromStdString(volume.Text(702, 37)));
  // The creation date is read from the primary descriptor's raw bytes, not through Text() like its
  // neighbours.
  Fields[4]->setText(DescriptorDateText(volume.Primary.data() + 813));
  Fields[5]->setText(QString::fromStdString(volume.Text(574, 128)));
  // Setting a text leaves the cursor at its end; moving it back shows the beginning of texts wider
  // than the field.
  for (QLineEdit* field : Fields) field->setCursorPosition(0);
}
