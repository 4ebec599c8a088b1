#include "orvenna_app.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "single_instance.h"

int RunOrvenna(QApplication& App, const QString& InstanceName, const TFrameSetup& Setup) {
  App.setApplicationName("Orvenna");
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
