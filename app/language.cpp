#include "language.h"

#include <QFileInfo>
#include <QLibraryInfo>

namespace {

bool English = false;

}  // namespace

bool RussianDesktop(const QLocale& Desktop) {
  const QStringList languages = Desktop.uiLanguages();
  return !languages.isEmpty() && QLocale(languages.first()).language() == QLocale::Russian;
}

TUiLanguage::TUiLanguage(const QString& ProgramFolder, const QLocale& Desktop) {
  English = !RussianDesktop(Desktop) && Texts.load("orvenna_en", ProgramFolder);
  // Otherwise Qt's own dialogs and buttons in Russian, as the wizard's texts are.
  if (English || Texts.load(QLocale(QLocale::Russian), "qtbase", "_",
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    Installed = QCoreApplication::installTranslator(&Texts);
}

TUiLanguage::~TUiLanguage() {
  if (Installed) QCoreApplication::removeTranslator(&Texts);
  English = false;
}

bool EnglishTexts() {
  return English;
}

QString HelpFile(const QString& ProgramFolder) {
  const QString english = ProgramFolder + "/Orvenna_en.html";
  return EnglishTexts() && QFileInfo(english).isFile() ? english : ProgramFolder + "/Orvenna.html";
}
