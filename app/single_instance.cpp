#include "single_instance.h"

#include <unistd.h>

#include <QLocalSocket>

QString DefaultInstanceName() {
  return "orvenna-" + QString::number(::getuid());
}

TSingleInstance::TSingleInstance(QString Name_) : Name(std::move(Name_)) {
  Server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&Server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = Server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->readAll().contains("raise") && RaiseRequested) RaiseRequested();
      });
    }
  });
}

bool TSingleInstance::AskRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(Name);
  if (!socket.waitForConnected(1000)) return false;
  socket.write("raise\n");
  socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return true;
}

bool TSingleInstance::Claim(std::function<void()> Raise) {
  RaiseRequested = std::move(Raise);
  // Two starts at once: the one that loses the race to listen finds the other on a second try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (AskRunningCopy()) return false;
    if (Server.listen(Name)) return true;
    if (Server.serverError() == QAbstractSocket::AddressInUseError && !AskRunningCopy()) {
      QLocalServer::removeServer(Name);  // left behind by a copy that was killed
      if (Server.listen(Name)) return true;
    }
  }
  return false;
}
