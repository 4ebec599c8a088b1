#include <QDBusMessage>
#include <QDBusPendingCall>
#include <optional>

#include "global.h"

namespace {

std::optional<QDBusConnection>& PowerBus() {
  static std::optional<QDBusConnection> bus;
  return bus;
}

}  // namespace

void SetPowerOffBus(const QDBusConnection& Bus) {
  PowerBus() = Bus;
}

void ShutdownComputer() {
  // logind (with polkit) decides whether this user may switch the machine off; "interactive"
  // false: no forcing, no prompt.
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "PowerOff");
  call << false;
  (PowerBus() ? *PowerBus() : QDBusConnection::systemBus()).asyncCall(call);
}
