#include "dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "os/dispatcher.h"

TQtDispatcher::TQtDispatcher() {
  // Posts without waiting: the engine's RunOnMainThread does the waiting and can be cut short
  // by its thread's stop token (a blocking queued call would deadlock against a join).
  os::InstallDispatcher([](std::function<void()> Routine) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Routine),
                              Qt::QueuedConnection);
  });
}

TQtDispatcher::~TQtDispatcher() {
  os::InstallDispatcher({});
}
