/*
 * Checks that SetCacheSize rounds 5000000 to 4999168, 2441 blocks of 2048 bytes, and lifts smaller
 * values to 2 MiB.
 */
#include <gtest/gtest.h>

#include "zenloCDBC.h"

TEST(Burner, CacheSizeRoundsAndHasFloor) {
  struct Case {
    int32_t set, expect;
  };
  for (Case c :
       {Case{0, 2097152}, Case{2097151, 2097152}, Case{4194305, 4194304}, Case{5000000, 4999168}}) {
    TZenloCDBurner b;
    b.SetCacheSize(c.set);
    EXPECT_EQ(b.CacheSize(), c.expect) << c.set;
  }
}
