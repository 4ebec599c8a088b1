// A burner whose debug lines are collected, and listing records for the add operations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zenloCDBC.h"

class TreeTest : public ::testing::Test {
 protected:
  TreeTest() {
    Burner.OnDebugMessage = [this](TObject*, const std::string& m, uint8_t type) {
      Debug.emplace_back(m, type);
    };
  }

  static ListingRecord File(const std::string& name, const std::string& alternate = "",
                            int64_t size = 1) {
    ListingRecord l;
    l.Name = name;
    l.AlternateName = alternate;
    l.Attr = 0x20;
    l.DosTime = 27u << 25 | 6u << 21 | 15u << 16;  // 2007-06-15
    l.Size = size;
    return l;
  }

  static ListingRecord Folder(const std::string& name, const std::string& alternate = "") {
    ListingRecord l = File(name, alternate, 0);
    l.Attr = 0x10;
    return l;
  }

  std::vector<std::string> ChildNames(const TDEntry* dir) const {
    std::vector<std::string> names;
    for (const TFEntry* e = dir->FirstChild; e; e = e->Next) names.push_back(e->LongName);
    return names;
  }

  TZenloCDBurner Burner;
  std::vector<std::pair<std::string, uint8_t>> Debug;
};
