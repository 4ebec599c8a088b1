/*
 * Builds the page that offers a quick or a full erase and publishes the choice through the shared
 * QuickErase and EraseSpeedText. The constructor lays out the controls, and PageShown fills the
 * speed list by probing the drive. Picking a speed sets it on the drive at once, while CheckErase
 * tests drive and disc before the erase may go ahead.
 */
#include "erase_options.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "drive_claim.h"
#include "global.h"
#include "main.h"
#include "pump.h"

namespace {

constexpr uint8_t kDvdRam = 6;

QLabel* Description(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setContentsMargins(20, 0, 0, 0);
  return label;
}

}  // namespace

TForm7::TForm7(TForm1& Frame)
    : TPage(Frame, tr("Настройки очистки"), tr("Укажите желаемые параметры очистки."),
            tr("Шаг 1 из 2")) {
  Frame.HelpContextId = 31;
  RadioButton1 = new QRadioButton(tr("Быстрая очистка диска"), Body);
  QFont bold = RadioButton1->font();
  bold.setBold(true);
  RadioButton1->setFont(bold);
  RadioButton1->setChecked(true);
  Label4 = Description(
      tr("Информация физически не удаляется, очищается лишь заголовок диска. Применяется для "
         "повседневной очистки."),
      Body);
  RadioButton2 = new QRadioButton(tr("Полная очистка диска"), Body);
  RadioButton2->setFont(bold);
  Label5 = Description(tr("Вся информация удаляется физически. Применяется для уничтожения "
                          "конфиденциальных данных."),
                       Body);
  Label6 = new QLabel(tr("Скорость:"), Body);
  ComboBox1 = new QComboBox(Body);
  ComboBox1->setMinimumWidth(120);

  auto* speed = new QHBoxLayout;
  speed->setContentsMargins(20, 0, 0, 0);
  speed->addWidget(Label6);
  speed->addWidget(ComboBox1);
  speed->addStretch();
  auto* column = new QVBoxLayout(Body);
  column->setContentsMargins(24, 20, 24, 12);
  column->setSpacing(6);
  column->addWidget(RadioButton1);
  column->addWidget(Label4);
  column->addSpacing(12);
  column->addWidget(RadioButton2);
  column->addWidget(Label5);
  column->addSpacing(6);
  column->addLayout(speed);
  column->addStretch();

  connect(RadioButton1, &QRadioButton::clicked, this, &TForm7::RadioButton1Click);
  // Both buttons share one handler: they exclude each other as siblings in Body, so the state of
  // RadioButton1 alone tells the mode.
  connect(RadioButton2, &QRadioButton::clicked, this, &TForm7::RadioButton1Click);
  connect(ComboBox1, &QComboBox::activated, this, &TForm7::ComboBox1Change);
  // clicked comes only from the user, so the handler is called once by hand to disable the speed
  // controls for the preselected quick erase.
  RadioButton1Click();
  Frame.SetStartEnabled(true);
  QuickErase = true;
}

void TForm7::PageShown() {
  FormCreate();
}

void TForm7::FormCreate() {
  TBusyScope busy;
  FillSpeeds();
}

void TForm7::FillSpeeds() {
  // The caption is the rounded multiple of the unit: on a CD 7056 KB/s / 176.4 gives "40x", on a
  // DVD 11080 / 1385 gives "8x".
  FillWriteSpeeds(Frame.Burner(), *ComboBox1, [](uint16_t s, double unit) {
    return QString::number(std::lround(s / unit)) + "x";
  });
  // Filling the list does not emit activated, so the text is stored here as well.
  EraseSpeedText = ComboBox1->currentText();
}

void TForm7::RadioButton1Click() {
  QuickErase = RadioButton1->isChecked();
  Label6->setEnabled(!QuickErase);
  ComboBox1->setEnabled(!QuickErase);
}

void TForm7::ComboBox1Change() {
  TZenloCDBurner& burner = Frame.Burner();
  const uint16_t v = static_cast<uint16_t>(ComboBox1->currentData().toUInt());
  // An item without data reads as 0 and selects the drive's maximum speed.
  burner.SetWriteSpeed(v != 0 ? v : burner.GetMaxWriteSpeed());
  EraseSpeedText = ComboBox1->currentText();
}

bool TForm7::CheckErase() {
  TZenloCDBurner& burner = Frame.Burner();
  if (DriveInUseElsewhere(burner)) {
    Dialogs().MessageBox(DriveInUseText(), tr("Очистка не возможна"), TMsgIcon::Warning,
                         TMsgButtons::Ok);
    return false;
  }
  // The order matters: a claim by another program is reported as such before readiness is tested,
  // and the disc is queried only once the drive is ready.
  if (!UnitReady(burner, 5000)) {
    Dialogs().MessageBox(tr("Устройство не готово"), tr("Очистка не возможна"), TMsgIcon::Warning,
                         TMsgButtons::Ok);
    return false;
  }
  if (burner.IsErasable()) return true;
  // This medium is let through for a quick erase even when IsErasable says no; a full erase of it
  // is refused.
  if (QuickErase && burner.GetMediaType() == kDvdRam) return true;
  // The tray opens before the message, so the disc can be changed while the message is still up.
  burner.LoadEject(true);
  Dialogs().MessageBox(tr("Вставьте перезаписываемый диск для очистки"),
                       tr("Диск не перезаписываемый"), TMsgIcon::Warning, TMsgButtons::Ok);
  return false;
}
