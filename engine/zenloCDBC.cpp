#include "zenloCDBC.h"

TZenloCDBurner::TZenloCDBurner() {
  WritePostGap = true;
  ClearProject(65535, 8191);
  SetCacheSize(4194304);
  JolietFileSystem = true;
  FinalizeTrack = true;
  UnderrunProtection = true;
}

TZenloCDBurner::~TZenloCDBurner() {
  StopErase();
}

void TZenloCDBurner::SetCacheSize(int32_t Value) {
  CacheSizeValue = Value < 2097152 ? 2097152 : Value - Value % 2048;
}
