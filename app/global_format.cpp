/*
 * Turns sizes, speeds and dates into the texts of the user interface, and a speed caption back
 * into KB/s. Each function asks EnglishTexts() or UiLocale() when called, so the language in force
 * at that moment decides separators and date order.
 */
#include <QDateTime>
#include <cmath>

#include <QCoreApplication>

#include "global.h"
#include "language.h"
#include "os/datetime.h"

const QLocale& UiLocale() {
  static const QLocale russian(QLocale::Russian, QLocale::Russia);
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return EnglishTexts() ? english : russian;
}

QString GroupThousands(int64_t Value) {
  QString digits = QString::number(Value);
  const QChar separator = EnglishTexts() ? ',' : ' ';
  QString out;
  // The sign is set aside so that it does not count as a digit; otherwise -123 would become "-
  // 123".
  if (digits.startsWith('-')) {
    out = "-";
    digits.remove(0, 1);
  }
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A separator goes in where a multiple of three digits remains: 1234567 gets one before the 2
    // and the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

QString GroupedNumber(double Value, int Decimals) {
  return UiLocale().toString(Value, 'f', Decimals);
}

QString MegabytesText(double Megabytes) {
  return QCoreApplication::translate("Format", "%1 Мб").arg(std::llround(Megabytes));
}

QString SizeText(int64_t Bytes) {
  return QCoreApplication::translate("Format", "%1 Мб (%2 байт)")
      .arg(GroupedNumber(Bytes / 1048576.0, 2), GroupThousands(Bytes));
}

QString SpeedMultipleText(uint32_t KBps, uint8_t MediaType) {
  // Media types below 4 count as CD: 7056 / 176.4 gives "40X".
  const double multiple = MediaType < 4 ? KBps / 176.4 : KBps / 1385.0;
  return QString::number(std::lround(multiple)) + "X";
}

QString DateTimeText(TDateTime Value) {
  const TDateTimeFields f = DecodeDateTime(Value);
  const QDateTime time(QDate(f.Year, f.Month, f.Day), QTime(f.Hour, f.Minute, f.Second));
  return UiLocale().toString(time, QLocale::ShortFormat);
}

QString DescriptorDateText(const uint8_t* Field) {
  const QString text = QString::fromStdString(DescriptorText(Field, 17));
  if (text.isEmpty()) return {};
  // The field starts with year, month and day: "20261222" becomes "22.12.2026".
  const QString day = text.mid(6, 2), month = text.mid(4, 2), year = text.mid(0, 4);
  return EnglishTexts() ? month + "/" + day + "/" + year : day + "." + month + "." + year;
}

int32_t SpeedTextToKBps(const QString& Text, uint8_t MediaType) {
  if (Text.isEmpty()) return 0;
  // Without an "x" the index is -1 and left() returns the whole text.
  const QString number = Text.left(Text.indexOf('x')).trimmed();
  const double value = UiLocale().toDouble(number);
  // "16x" on a CD gives 16 * 177 = 2832; an unreadable number counts as 0.
  return static_cast<int32_t>(std::nearbyint(value * (MediaType < 4 ? 177 : 1385)));
}
