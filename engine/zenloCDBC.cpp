#include "zenloCDBC.h"

#include <cassert>

TZenloCDBurner::TZenloCDBurner() {
  WritePostGap = true;
  ClearProject(65535, 8191);
  SetCacheSize(4194304);
  JolietFileSystem = true;
  FinalizeTrack = true;
  UnderrunProtection = true;
}

TZenloCDBurner::TZenloCDBurner(const TZenloCDBurner& Owner, TSameDrive)
    : TSCSIDevice(Owner, TSameDrive{}) {
  ClearProject(Owner.MaxFiles, Owner.MaxDirectories);
  JolietFileSystem = Owner.JolietFileSystem;
}

TZenloCDBurner::~TZenloCDBurner() {
  // Joining from inside an event would wait for the very thread that waits for the event.
  assert(!InsideOwnEvent() && "the burner is destroyed from inside its own event");
  StopErase();
}

void TZenloCDBurner::SetCacheSize(int32_t Value) {
  CacheSizeValue = Value < 2097152 ? 2097152 : Value - Value % 2048;
}
