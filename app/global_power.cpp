#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
  auto* watcher = new QDBusPendingCallWatcher(
      (PowerBus() ? *PowerBus() : QDBusConnection::systemBus()).asyncCall(call),
      QCoreApplication::instance());
  // A refusal (no permission, no login manager) is said; the finished task stays as it is.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher] {
    watcher->deleteLater();
    const QDBusPendingReply<> reply = *watcher;
    if (reply.isError())
      Dialogs().MessageBox(
          QCoreApplication::translate("Power", "Не удалось выключить компьютер: %1")
              .arg(reply.error().message()),
          QCoreApplication::translate("Power", "Выключение компьютера"), TMsgIcon::Warning,
          TMsgButtons::Ok);
  });
}
