/*
 * Starts the program's one window and runs the event loop until it ends. A repeated start returns
 * 0 without building a window, and a form that fails to initialize returns 1.
 */
#include "orvenna_app.h"

#include <QPointer>

#include "icons.h"
#include "language.h"
#include "single_instance.h"

int RunOrvenna(QApplication& App, const QString& InstanceName, const TFrameSetup& Setup) {
  App.setApplicationName("Orvenna");
  // The installed desktop entry and icon (packaging/), so that the desktop shows ours.
  App.setDesktopFileName("org.orvenna.orvenna");
  App.setWindowIcon(WizardIcon("org.orvenna.orvenna", "orvenna"));
  const TUiLanguage language(Setup.ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                           : Setup.ProgramFolder);

  // Empty until the form is initialized and again once it is destroyed, so a call to the lambda
  // below then does nothing.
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
