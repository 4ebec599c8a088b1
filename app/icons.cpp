#include "icons.h"

// The pictures are a resource of the static library: registered on first use, so that the
// linker cannot leave them out. (Q_INIT_RESOURCE must stand outside any namespace.)
static QString IconResource(const QString& Name) {
  static const bool registered = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  (void)registered;
  return ":/icons/" + Name + ".svg";
}

QIcon WizardIcon(const QString& ThemeName, const QString& Fallback) {
  return QIcon::fromTheme(ThemeName, QIcon(IconResource(Fallback)));
}

QPixmap WizardPicture(const QString& Name, int Width, int Height) {
  return QIcon(IconResource(Name)).pixmap(Width, Height);
}
