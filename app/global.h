// global: the wizard state that outlives the pages, the page trees' node records and the
// helpers several pages share (file sizes, names, numbers in the Russian format, dialogs,
// power-off).
#pragma once

#include <QDBusConnection>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

class QComboBox;

#include "zenloCDBC.h"

// ---- Wizard state (user-interface thread only) ----

extern uint8_t TaskType;        // 0 new disc ... 5 drive and disc information
extern QStringList DriveNames;  // display names, in the order of the burner's Devices
extern int32_t DriveIndex;      // selected entry of Devices and DriveNames
extern QString LastFolder;      // folder the folder picker opens at and returns
extern QString IsoFileName;     // image to record (task 4) or to create (task 3)
extern bool EraseFirst;
extern bool QuickErase;
extern bool EraseError;
extern QString WriteError;
extern QString WriteSpeedText;
extern QString EraseSpeedText;
extern QString ProjectSizeText;
extern bool StopExtraction;
extern bool VerifyAfterWrite;  // the recording is read back and compared once it is closed

// The values of a program start (LastFolder: the home folder, Linux has no drive root).
void ResetWizardState();

// The record behind a node of the add-files tree; TNodePath is the sessions tree's record with
// the same fields.
struct TNodeData {
  TFEntry Entry;
  QString SourcePath;
  int64_t Size = 0;
  QString DateText;
  bool FromDisc = false;
};
struct TNodePath : TNodeData {};

// ---- Files and names ----

// Size of an existing file that is not a directory (links followed), else 0.
int64_t FileSizeOf(const QString& Path);
// Last component of a path, one trailing "/" ignored.
QString ExtractItemName(const QString& Path);

// ---- Numbers in the user interface's format (Russian; American with the English texts) ----

const QLocale& UiLocale();
// Digits with an ASCII space (English: a comma) before every group of three from the right:
// "1 234 567".
QString GroupThousands(int64_t Value);
// "##,##0.00"-style: groups of the UI locale, Decimals places.
QString GroupedNumber(double Value, int Decimals);
// "0 Мб": whole megabytes, rounded.
QString MegabytesText(double Megabytes);
// "##,##0.00 Мб (1 234 567 байт)".
QString SizeText(int64_t Bytes);
// Maximum write speed as a multiple of the basic speed of the medium: "40X".
QString SpeedMultipleText(uint32_t KBps, uint8_t MediaType);
// A date and time in the UI locale's short format ("22.12.2026 15:04").
QString DateTimeText(TDateTime Value);
// The creation date of a volume descriptor (17 bytes) as "dd.mm.yyyy" (English texts:
// "mm/dd/yyyy"), "" when blank.
QString DescriptorDateText(const uint8_t* Field);
// A speed caption ("16x (2 822 Кб/с)") back to KB/s: the number before the first "x" (the
// UI locale's decimal separator) times 177 on CD media, 1385 on DVD media, ties to even.
int32_t SpeedTextToKBps(const QString& Text, uint8_t MediaType);

// ---- Drives ----

// TEST UNIT READY, asked once more when the drive answers UNIT ATTENTION (as it does once after
// a medium change).
bool UnitReady(TSCSIDevice& Drive, int32_t TimeoutMs);

// The write speeds of the medium in the drive, probed from the fastest down in steps of about
// one basic speed (Unit: KB/s of 1x), one item per caption with the speed the drive took as its
// data; the first item selected and the drive left at its fastest. Pumps between probes.
void FillWriteSpeeds(TSCSIDevice& Drive, QComboBox& List,
                     const std::function<QString(uint16_t KBps, double Unit)>& Caption);

// ---- Dialogs ----

enum class TMsgIcon { Information, Warning, Error, Question };
enum class TMsgButtons { Ok, YesNo };
enum class TMsgAnswer { Ok, Yes, No };

// What a file or folder dialog is asked: its title, the folder it opens at, the filter
// ("Файлы ISO-образов (*.iso)"), whether hidden files are shown.
struct TFileRequest {
  QString Title;
  QString Folder;
  QString Filter;
  bool ShowHidden = false;
};

// Every message box and file dialog of the wizard goes through here, so that tests answer
// them from a script (SetDialogService) and no person is needed.
class TDialogService {
 public:
  virtual ~TDialogService() = default;
  // "\r" in Text is a line break; Yes/No read "Да"/"Нет".
  virtual TMsgAnswer MessageBox(const QString& Text, const QString& Caption, TMsgIcon Icon,
                                TMsgButtons Buttons) = 0;
  // An existing file, "" when cancelled.
  virtual QString OpenFile(const TFileRequest& Request) = 0;
  virtual QStringList OpenFiles(const TFileRequest& Request) = 0;
  virtual QString SaveFile(const TFileRequest& Request) = 0;
  virtual QString ExistingFolder(const TFileRequest& Request) = 0;
};

TDialogService& Dialogs();
// Replaces the service (tests); nullptr returns to the real dialogs.
void SetDialogService(TDialogService* Service);

// Folder picker at LastFolder (Root has no meaning on Linux); true only for an existing
// directory, which Folder then holds.
bool BrowseForFolder(const QString& Title, const QString& Root, QString& Folder);
// The open dialog of task 4: IsoFileName := the chosen image (true), or "" (false).
bool SelectIsoFile();

// ---- Power ----

// Switches the computer off through the login manager (not forced, no prompt); failures are
// not reported.
void ShutdownComputer();

// The bus that carries the power-off request: the system bus, unless tests give a private
// one on which their own login manager answers.
void SetPowerOffBus(const QDBusConnection& Bus);
