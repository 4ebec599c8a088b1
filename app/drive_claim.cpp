#include "drive_claim.h"

bool TDriveClaim::Take(TZenloCDBurner& Burner) {
  if (Held == &Burner) return true;
  Release();
  if (Burner.ReserveUnit()) {
    Held = &Burner;
    return true;
  }
  return !Burner.ReservationConflict;
}

void TDriveClaim::Release() {
  if (!Held || Held->Erasing || Held->WriteInProgress) return;
  Held->ReleaseUnit();
  Held = nullptr;
}

bool DriveInUseElsewhere(TZenloCDBurner& Burner) {
  TDriveClaim probe;
  return !probe.Take(Burner);
}

QString DriveInUseText() {
  return QStringLiteral("Устройство используется другой программой");
}
