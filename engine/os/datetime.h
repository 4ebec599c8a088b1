// Date-time helpers: TDateTime, calendar fields, time_t, DOS date-times and the time-zone offset.
#pragma once

#include <cstdint>
#include <ctime>

#include "zenloTypes.h"

// Standard-time offset from UTC in 15-minute units, east positive; daylight saving not applied.
extern int16_t TimeZoneOffset;

// Sets TimeZoneOffset from the system's time-zone rules (TZ included).
void ReadTimeZoneOffset();

struct TDateTimeFields {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

TDateTime EncodeDateTime(const TDateTimeFields& Fields);
TDateTimeFields DecodeDateTime(TDateTime Value);

// The current local date and time.
TDateTime NowDateTime();

// Local time on both sides.
TDateTime TimeToDateTime(time_t Time);
time_t DateTimeToTime(TDateTime Value);

// Packed DOS date-time: date in the high word, time (two-second steps) in the low word.
// Dates outside 1980..2107 have no DOS form and give 0, which is not a valid DOS time.
uint32_t DateTimeToDosTime(TDateTime Value);
// False when DosTime is not a valid date and time.
bool DosTimeToDateTime(uint32_t DosTime, TDateTime& Value);
