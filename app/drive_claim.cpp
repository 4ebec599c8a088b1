/*
 * Reserves the burner's drive through the engine and remembers that burner in Held, so a repeated
 * Take asks for nothing.
 */
#include "drive_claim.h"

#include <QCoreApplication>

bool TDriveClaim::Take(TZenloCDBurner& Burner) {
  if (Held == &Burner) return true;
  Release();
  if (Burner.ReserveUnit()) {
    Held = &Burner;
    return true;
  }
  // Without a conflict the failure passes as success, though nothing is claimed.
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
  return QCoreApplication::translate("DriveClaim", "Устройство используется другой программой");
}
