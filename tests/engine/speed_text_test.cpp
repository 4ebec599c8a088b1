/*
 * Checks that a rate in KB/s prints as a speed multiple, whole for CD and with one decimal for
 * DVD, followed by the rate with grouped thousands.
 */
#include <gtest/gtest.h>

#include "zenloDrvLib.h"

TEST(SpeedText, MultipleAndGroupedKilobytes) {
  struct Case {
    uint16_t kbps;
    bool dvd;
    const char* gap;
    const char* expect;
  };
  // For DVD, 3324 / 1385 gives 2.4X.
  for (Case c :
       {Case{1764, false, "", "10X(1,764 KB/s)"}, Case{4234, false, " ", "24X (4,234 KB/s)"},
        Case{176, false, " ", "1X (176 KB/s)"}, Case{1385, true, "", "1.0X(1,385 KB/s)"},
        Case{11080, true, " ", "8.0X (11,080 KB/s)"}, Case{3324, true, " ", "2.4X (3,324 KB/s)"},
        Case{0, true, " ", "0.0X (0 KB/s)"}}) {
    EXPECT_EQ(SpeedText(c.kbps, c.dvd, c.gap), c.expect) << c.kbps;
  }
}
