/*
 * Checks the conversions between day-count date values, calendar fields, packed DOS times and
 * time_t. The tests that depend on the zone switch it through a guard object and convert within
 * its lifetime. The quarter-hour offset is a global, so ReadTimeZoneOffset runs after each switch
 * and before the comparison.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/datetime.h"

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. HadOld
    // tells an unset TZ from an empty one, so the destructor can remove the variable again.
    if (const char* old = std::getenv("TZ")) Old = old, HadOld = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (HadOld)
      setenv("TZ", Old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string Old;
  bool HadOld = false;
};

}  // namespace

TEST(DateTime, EncodesAndDecodesCalendarFields) {
  struct Case {
    TDateTimeFields f;
    TDateTime value;
  };
  // Values count days from 1899-12-30 and the fraction is the time of day: 2026-12-22 18:00 is day
  // 46378 plus 18/24.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{2026, 12, 22, 18, 0, 0, 0}, 46378.75},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // negative days keep a positive time of day
      {{1600, 3, 1, 0, 0, 0, 0}, -109511},
      {{2024, 2, 29, 23, 59, 59, 999}, 45351 + 86399.999 / 86400},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(EncodeDateTime(c.f), c.value, 1e-9) << c.value;
    const TDateTimeFields d = DecodeDateTime(c.value);
    EXPECT_EQ(
        std::tie(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second, d.Millisecond),
        std::tie(c.f.Year, c.f.Month, c.f.Day, c.f.Hour, c.f.Minute, c.f.Second, c.f.Millisecond))
        << c.value;
  }
}

TEST(DateTime, DecodeRoundsToTheMillisecondAcrossMidnight) {
  // 1e-10 of a day is about 8.6 microseconds, so the time rounds up to midnight and the carry must
  // reach the date.
  const TDateTimeFields d = DecodeDateTime(2.0 - 1e-10);
  EXPECT_EQ(std::tie(d.Year, d.Month, d.Day, d.Hour), std::make_tuple(1900, 1, 1, 0));
}

TEST(DateTime, DosTimePacksAndRejectsInvalidFields) {
  const TDateTime t = EncodeDateTime({2007, 6, 15, 13, 45, 31, 0});
  const uint32_t dos = DateTimeToDosTime(t);
  // The year is stored from 1980, so 2007 gives 27, and 31 seconds are halved to 15.
  EXPECT_EQ(dos, (27u << 25 | 6u << 21 | 15u << 16 | 13u << 11 | 45u << 5 | 15u));
  TDateTime back = 0;
  ASSERT_TRUE(DosTimeToDateTime(dos, back));
  EXPECT_NEAR(back, EncodeDateTime({2007, 6, 15, 13, 45, 30, 0}), 1e-9);  // two-second steps

  // Seven bits of year cover 1980 to 2107; a date on either side packs to 0.
  EXPECT_EQ(DateTimeToDosTime(EncodeDateTime({1979, 12, 31, 23, 0, 0, 0})), 0u);
  EXPECT_EQ(DateTimeToDosTime(EncodeDateTime({2108, 1, 1, 0, 0, 0, 0})), 0u);

  struct Invalid {
    const char* what;
    uint32_t dos;
  };
  const uint32_t date = 27u << 25 | 6u << 21 | 15u << 16;
  for (Invalid c : {Invalid{"zero", 0}, Invalid{"month 13", 27u << 25 | 13u << 21 | 1u << 16},
                    Invalid{"February 30", 28u << 25 | 2u << 21 | 30u << 16},
                    Invalid{"hour 24", date | 24u << 11}, Invalid{"minute 60", date | 60u << 5},
                    Invalid{"second 60", date | 30u}}) {
    TDateTime v = 7;
    EXPECT_FALSE(DosTimeToDateTime(c.dos, v)) << c.what;
    EXPECT_EQ(v, 7) << c.what;
  }
}

TEST(DateTime, TimeZoneOffsetIsStandardBiasInQuarterHours) {
  struct Case {
    const char* tz;
    int16_t offset;
  };
  // POSIX zone texts count west as positive, so MSK-3 is three hours east and gives 12. EST5EDT
  // stays at -20 because daylight time is not counted.
  for (Case c : {Case{"UTC0", 0}, Case{"MSK-3", 12}, Case{"EST5EDT", -20}, Case{"NST3:30NDT", -14},
                 Case{"<+0545>-5:45", 23}}) {
    ScopedTimeZone zone(c.tz);
    ReadTimeZoneOffset();
    EXPECT_EQ(TimeZoneOffset, c.offset) << c.tz;
  }
}

TEST(DateTime, TimeTConversionsUseLocalTime) {
  ScopedTimeZone zone("MSK-3");
  const time_t t = 1183900000;  // 2007-07-08 13:06:40 UTC
  const TDateTime local = TimeToDateTime(t);
  const TDateTimeFields f = DecodeDateTime(local);
  EXPECT_EQ(std::tie(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second),
            std::make_tuple(2007, 7, 8, 16, 6, 40));
  EXPECT_EQ(DateTimeToTime(local), t);
  EXPECT_NEAR(NowDateTime(), TimeToDateTime(time(nullptr)), 2.0 / 86400);
}
