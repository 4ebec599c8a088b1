// Program start: the access layer, the drive list with the default writer, the burner's
// settings; drive selection and the door lock.
#include <QApplication>

#include "global.h"
#include "main.h"
#include "zenloASPI.h"
#include "zenloSPTI.h"

int32_t TForm1::DefaultDrive(const std::vector<bool>& Writers) {
  for (size_t i = Writers.size(); i-- > 0;)
    if (Writers[i]) return static_cast<int32_t>(i);
  return static_cast<int32_t>(Writers.size()) - 1;
}

void TForm1::OpenDrives() {
  ResetWizardState();
  LayerLoaded = CDBurner->InitASPI(true, Setup.LayerPath) && CDBurner->ASPIInitialized();
  if (!LayerLoaded) {
    Dialogs().MessageBox("ASPI initialization error", "ASPI ERROR", TMsgIcon::Error,
                         TMsgButtons::Ok);
    return;
  }
  const std::vector<std::string> devices = CDBurner->Devices;
  std::vector<bool> writers;
  for (size_t i = 0; i < devices.size(); ++i) {
    writers.push_back(DriveCheck(static_cast<int32_t>(i)));
    DriveNames.append(DisplayName(devices[i]));
  }
  if (!devices.empty()) SelectDrive(DefaultDrive(writers));
  CDBurner->SetCloseAfterCommand(true);
  TaskType = 0;
}

// FormatDriveName's text, which begins with the drive letter and ":" (the pages take the
// letter from there); a drive of the built-in layer also shows its device node after it.
QString TForm1::DisplayName(const std::string& Entry) {
  QString name = QString::fromStdString(FormatDriveName(Entry));
  if (!zenloASPI::BuiltInLayerActive()) return name;
  const std::string node = zenloSPTI::DeviceNode(CDBurner->HaId, CDBurner->TargetId, CDBurner->Lun);
  if (!node.empty() && name.size() >= 2 && name[1] == ':')
    name.insert(2, " (" + QString::fromStdString(node) + ")");
  return name;
}

bool TForm1::DriveCheck(int32_t Index) {
  CDBurner->SetDeviceID(CDBurner->Devices.at(Index));
  return CDBurner->HasCapability(WriteCDR) || CDBurner->HasCapability(WriteDVDR) ||
         CDBurner->HasCapability(WriteDVDRAM);
}

void TForm1::SelectDrive(int32_t Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= CDBurner->Devices.size()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  DriveIndex = Index;
  // A drive another program keeps busy is waited for (up to 30 s), so that what the selection
  // reads is the drive's own answer.
  CDBurner->SelectWhenNotBusy(CDBurner->Devices[Index]);
  CDBurner->UnderrunProtection = CDBurner->HasCapability(BufferUnderrunFree);
  QApplication::restoreOverrideCursor();
}

void TForm1::ApplyBurnerDefaults() {
  TZenloCDBurner& b = *CDBurner;
  b.UnderrunProtection = true;
  b.ReadSpeed = 0;
  b.SetWriteSpeed(0);
  b.FinalizeDisc = false;
  b.TestWrite = false;
  b.ReplaceFile = false;
  b.PerformOPC = true;
  b.SetCacheSize(33554432);
  b.WritePostGap = true;
  b.DeviceBufferSize = 0;
  b.DeviceFreeBufferSize = 0;
}

bool TForm1::PreventAllowMediumRemoval(bool Allow) {
  const bool done = CDBurner->PreventAllowMediumRemoval(Allow);
  if (done) DoorLocked = !Allow;
  return done;
}
