#include "orvenna_app.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "icons.h"
#include "single_instance.h"

int RunOrvenna(QApplication& App, const QString& InstanceName, const TFrameSetup& Setup) {
  App.setApplicationName("Orvenna");
  // The installed desktop entry and icon (packaging/), so that the desktop shows ours.
  App.setDesktopFileName("org.orvenna.orvenna");
  App.setWindowIcon(WizardIcon("org.orvenna.orvenna", "orvenna"));
  // Qt's own dialogs and buttons in Russian, as the wizard's texts are.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QLocale::Russian), "qtbase", "_",
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    App.installTranslator(&qtTexts);

  QPointer<TForm1> window;
  TSingleInstance instance(InstanceName.isEmpty() ? DefaultInstanceName() : InstanceName);
  const bool first = instance.Claim([&window] {
    if (!window) return;
    window->showNormal();
    window->raise();
    window->activateWindow();
  });
  if (!first) return 0;
  TForm1 form(Setup);
  if (!form.Initialized()) return 1;
  window = &form;
  form.show();
  return App.exec();
}
