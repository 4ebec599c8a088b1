/*
 * Converts between TDateTime, a count of days from 1899-12-30 with the time of day as its
 * fraction, and calendar fields, time_t and packed DOS times. The conversions meet in
 * TDateTimeFields, which EncodeDateTime and DecodeDateTime turn into a TDateTime and back.
 * Underneath, dates become day numbers from 1970-01-01, shifted by kEpochDay.
 */
#include "os/datetime.h"

#include <cmath>

int16_t TimeZoneOffset = 0;

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last: February 2000 belongs to 1999.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, the formula gives the days before each month: 0, 31, 61, 92 and so on.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1970-01-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Comes to -25569, the day number of TDateTime 0.
const int64_t kEpochDay = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

TDateTimeFields FromTm(const std::tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0};
}

}  // namespace

void ReadTimeZoneOffset() {
  // Must come first, as it sets timezone. For UTC+5:30 that is -19800, which gives 22 quarter
  // hours.
  tzset();
  // timezone is the standard-time offset in seconds west of UTC.
  TimeZoneOffset = static_cast<int16_t>(-(timezone / 60) / 15);
}

// Negative values follow the TDateTime convention: the day is the truncated part and the
// time of day is the absolute fraction.
TDateTime EncodeDateTime(const TDateTimeFields& f) {
  const double day = static_cast<double>(DaysFromCivil(f.Year, f.Month, f.Day) - kEpochDay);
  const double time =
      ((f.Hour * 60.0 + f.Minute) * 60.0 + f.Second) / 86400.0 + f.Millisecond / 86400000.0;
  // Six in the morning on 1899-12-29 is day -1 and becomes -1.25, not -0.75.
  return day < 0 ? day - time : day + time;
}

TDateTimeFields DecodeDateTime(TDateTime value) {
  double day = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - day) * kMsPerDay);
  // Rounding can reach a full day: 1.999999999999 gives 86400000 ms and becomes day 2 at 00:00
  // instead of hour 24.
  if (ms >= kMsPerDay) {
    ms = 0;
    day += value < 0 ? -1 : 1;
  }
  TDateTimeFields f;
  CivilFromDays(static_cast<int64_t>(day) + kEpochDay, f.Year, f.Month, f.Day);
  f.Millisecond = static_cast<int>(ms % 1000);
  f.Second = static_cast<int>(ms / 1000 % 60);
  f.Minute = static_cast<int>(ms / 60000 % 60);
  f.Hour = static_cast<int>(ms / 3600000);
  return f;
}

TDateTime NowDateTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  TDateTimeFields f = FromTm(t);
  f.Millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return EncodeDateTime(f);
}

TDateTime TimeToDateTime(time_t time) {
  std::tm t{};
  if (!localtime_r(&time, &t)) return 0;
  return EncodeDateTime(FromTm(t));
}

time_t DateTimeToTime(TDateTime value) {
  const TDateTimeFields f = DecodeDateTime(value);
  std::tm t{};
  t.tm_year = f.Year - 1900;
  t.tm_mon = f.Month - 1;
  t.tm_mday = f.Day;
  t.tm_hour = f.Hour;
  t.tm_min = f.Minute;
  t.tm_sec = f.Second;
  // Lets mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  return mktime(&t);
}

uint32_t DateTimeToDosTime(TDateTime value) {
  const TDateTimeFields f = DecodeDateTime(value);
  // The year has seven bits, so 1980 + 127 is the last one that fits.
  if (f.Year < 1980 || f.Year > 2107) return 0;
  const uint32_t date = (f.Year - 1980) << 9 | f.Month << 5 | f.Day;
  // Seconds are halved to fit five bits, so 31 comes back as 30.
  const uint32_t time = f.Hour << 11 | f.Minute << 5 | f.Second / 2;
  return date << 16 | time;
}

bool DosTimeToDateTime(uint32_t dosTime, TDateTime& value) {
  TDateTimeFields f;
  f.Year = 1980 + (dosTime >> 25);
  f.Month = dosTime >> 21 & 0x0F;
  f.Day = dosTime >> 16 & 0x1F;
  f.Hour = dosTime >> 11 & 0x1F;
  f.Minute = dosTime >> 5 & 0x3F;
  f.Second = (dosTime & 0x1F) * 2;
  // The bit fields can hold month 15 or second 62. The month is tested before DaysInMonth uses it
  // as an index, and value stays unchanged on failure.
  if (f.Month < 1 || f.Month > 12 || f.Day < 1 || f.Day > DaysInMonth(f.Year, f.Month) ||
      f.Hour > 23 || f.Minute > 59 || f.Second > 59)
    return false;
  value = EncodeDateTime(f);
  return true;
}
