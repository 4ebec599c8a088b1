// The wizard's claim on the drive while it records or erases: the one the command line takes,
// so that two programs never write to one drive at once.
#pragma once

#include <QString>

#include "zenloCDBC.h"

class TDriveClaim {
 public:
  TDriveClaim() = default;
  ~TDriveClaim() { Release(); }
  TDriveClaim(const TDriveClaim&) = delete;
  TDriveClaim& operator=(const TDriveClaim&) = delete;

  // Claims the burner's selected drive; false only when another program holds it (a layer
  // without reservations has nothing to claim, and the operation goes on unclaimed).
  bool Take(TZenloCDBurner& Burner);
  // Gives the claim back once the engine has let go of the drive. A claim that a running
  // operation still needs stays until the program ends, which ends it too.
  void Release();

 private:
  TZenloCDBurner* Held = nullptr;
};

// Whether another program holds the burner's drive now: a claim of ours, taken and given back
// at once. The disc checks ask it first, so that the user hears why nothing works.
bool DriveInUseElsewhere(TZenloCDBurner& Burner);
// "Устройство используется другой программой"
QString DriveInUseText();
