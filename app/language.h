// The language of the wizard's texts. They are written in Russian; a desktop in any other
// language gets the English translation when it is beside the program or installed (the data
// folder of os/program_files.h).
#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

// Whether Desktop asks for Russian: its first user-interface language (for the system locale
// as Qt reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG).
bool RussianDesktop(const QLocale& Desktop);

// The texts for as long as it lives: English (orvenna_en.qm) unless Desktop is
// Russian or the translation is missing; otherwise Russian, with Qt's own texts in Russian too.
class TUiLanguage {
 public:
  explicit TUiLanguage(const QString& ProgramFolder, const QLocale& Desktop = QLocale::system());
  ~TUiLanguage();
  TUiLanguage(const TUiLanguage&) = delete;
  TUiLanguage& operator=(const TUiLanguage&) = delete;

 private:
  QTranslator Texts;
  bool Installed = false;
};

// Whether the English texts are in use (false outside a TUiLanguage).
bool EnglishTexts();

// The help file in the language of the texts: Orvenna_en.html in English when it is there,
// else Orvenna.html; empty when neither is found.
QString HelpFile(const QString& ProgramFolder);
