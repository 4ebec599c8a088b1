/*
 * Chooses between Russian and English texts once, when a TUiLanguage is constructed, and records
 * the choice in a file-wide flag that also selects the help file.
 */
#include "language.h"

#include <QLibraryInfo>

#include "os/program_files.h"

namespace {

bool English = false;

// Beside the program, or in the installed data folder (os/program_files.h); empty when missing.
QString ProgramFile(const QString& ProgramFolder, const char* Name) {
  return QString::fromStdString(
      os::FindProgramFile(ProgramFolder.toStdString(), os::ProgramFileKind::Data, Name));
}

}  // namespace

bool RussianDesktop(const QLocale& Desktop) {
  // Only the first language counts: German followed by Russian is not a Russian desktop.
  const QStringList languages = Desktop.uiLanguages();
  return !languages.isEmpty() && QLocale(languages.first()).language() == QLocale::Russian;
}

TUiLanguage::TUiLanguage(const QString& ProgramFolder, const QLocale& Desktop) {
  const QString english = ProgramFile(ProgramFolder, "orvenna_en.qm");
  // The load comes last, so it is tried only for a non-Russian desktop with the file present. If
  // it fails, English stays false and the Russian Qt texts are tried instead.
  English = !RussianDesktop(Desktop) && !english.isEmpty() && Texts.load(english);
  // Otherwise Qt's own dialogs and buttons in Russian, as the wizard's texts are.
  if (English || Texts.load(QLocale(QLocale::Russian), "qtbase", "_",
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    Installed = QCoreApplication::installTranslator(&Texts);
}

TUiLanguage::~TUiLanguage() {
  if (Installed) QCoreApplication::removeTranslator(&Texts);
  // The flag is shared by the whole program, so two overlapping TUiLanguage objects would
  // overwrite each other's choice.
  English = false;
}

bool EnglishTexts() {
  return English;
}

QString HelpFile(const QString& ProgramFolder) {
  // If the English help is missing, the empty result leads to the Russian file below.
  const QString english = EnglishTexts() ? ProgramFile(ProgramFolder, "Orvenna_en.html") : "";
  return english.isEmpty() ? ProgramFile(ProgramFolder, "Orvenna.html") : english;
}
