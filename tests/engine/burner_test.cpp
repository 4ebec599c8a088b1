/*
 * Checks the settings a newly constructed burner starts with, before a project or a drive is
 * touched.
 */
#include <gtest/gtest.h>

#include "zenloCDBC.h"

TEST(Burner, DefaultsAfterConstruction) {
  TZenloCDBurner b;
  EXPECT_FALSE(b.ReplaceFile);
  EXPECT_TRUE(b.FinalizeTrack);
  EXPECT_FALSE(b.PerformOPC);
  EXPECT_TRUE(b.JolietFileSystem);
  EXPECT_TRUE(b.WritePostGap);
  EXPECT_TRUE(b.UnderrunProtection);
  EXPECT_FALSE(b.DoDebug);
  EXPECT_EQ(b.CacheSize(), 4194304);
  EXPECT_EQ(b.DateCreation, 0);
  EXPECT_EQ(b.DateExpiration, 0);
  EXPECT_TRUE(b.IdVolume.empty());
  EXPECT_TRUE(b.ISOFileName.empty());
  EXPECT_FALSE(b.BootImageEnabled);
  EXPECT_EQ(b.ImportSessionNumber, 0);
  EXPECT_FALSE(b.UseNextWritableAddress);
  EXPECT_TRUE(b.HeaderStream.empty());
  EXPECT_EQ(b.MaxFiles, 65535);
  EXPECT_EQ(b.MaxDirectories, 8191);
  ASSERT_NE(b.RootDirectory, nullptr);
  // The root directory counts as one, so an empty project already reports 1.
  EXPECT_EQ(b.DirectoryCount(), 1);
  // SetVersion has no effect on what Version returns, which stays "1.21".
  b.SetVersion("2.0");
  EXPECT_EQ(b.Version(), "1.21");
}
