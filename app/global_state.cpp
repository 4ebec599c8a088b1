/*
 * Keeps the wizard's choices, results and display texts in plain globals shared by the frame and
 * its pages, with a reset to starting values and two path helpers.
 */
#include <QDir>
#include <QFileInfo>

#include "global.h"

uint8_t TaskType = 0;
QStringList DriveNames;
int32_t DriveIndex = 0;
QString LastFolder;
QString IsoFileName;
bool EraseFirst = false;
bool QuickErase = false;
bool EraseError = false;
QString WriteError;
QString WriteSpeedText;
QString EraseSpeedText;
QString ProjectSizeText;
bool StopExtraction = false;
bool VerifyAfterWrite = true;

void ResetWizardState() {
  TaskType = 0;
  DriveNames.clear();
  DriveIndex = 0;
  // The definition above leaves this empty; the home folder comes from this reset.
  LastFolder = QDir::homePath();
  IsoFileName.clear();
  EraseFirst = false;
  QuickErase = false;
  EraseError = false;
  WriteError.clear();
  WriteSpeedText.clear();
  EraseSpeedText.clear();
  ProjectSizeText.clear();
  StopExtraction = false;
  VerifyAfterWrite = true;
}

// Zero can mean a missing path, a folder or an empty file.
int64_t FileSizeOf(const QString& Path) {
  const QFileInfo info(Path);
  return info.exists() && !info.isDir() ? info.size() : 0;
}

QString ExtractItemName(const QString& Path) {
  QString path = Path;
  // Without this, "/a/b/" would give an empty name instead of "b". A path with no slash comes back
  // whole, because -1 + 1 is 0.
  if (path.endsWith('/')) path.chop(1);
  return path.mid(path.lastIndexOf('/') + 1);
}
