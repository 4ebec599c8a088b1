// Basic types shared by every engine unit.
#pragma once

#include <cstdint>

// Days since 1899-12-30, local time.
using TDateTime = double;

// Root of the engine's components; event callbacks receive their sender as this.
class TObject {
 public:
  virtual ~TObject() = default;
};
