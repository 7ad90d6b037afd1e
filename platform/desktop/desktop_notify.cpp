/*
 * Shows notifications through an asynchronous org.freedesktop.Notifications Notify call. Given a
 * bus address, the constructor opens a private connection under a name numbered by a shared
 * counter, and the destructor closes it; with no address the session bus is used. Each Notify
 * reports through `done`, either at once when the bus is not connected or when the call's reply
 * arrives.
 */
#include "platform/desktop/desktop_notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <atomic>

#include "core/product.h"

namespace korvane {

namespace {
const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
const char* kInterface = "org.freedesktop.Notifications";

QDBusConnection Bus(const QString& name) {
  return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}
}  // namespace

DBusDesktopNotifier::DBusDesktopNotifier(const QString& busAddress, QObject* parent) : QObject(parent) {
  if (busAddress.isEmpty()) return;
  static std::atomic<int> count{0};
  // The counter is static and atomic, so two notifiers never share a connection name.
  connectionName_ = QString("korvane-notify-%1").arg(++count);
  QDBusConnection::connectToBus(busAddress, connectionName_);
}

DBusDesktopNotifier::~DBusDesktopNotifier() {
  if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

void DBusDesktopNotifier::Notify(const std::string& summary, const std::string& body, Done done) {
  QDBusConnection bus = Bus(connectionName_);
  if (!bus.isConnected()) {
    const QString why = bus.lastError().isValid() ? bus.lastError().message() : QString("no session bus");
    done(Fail(why.toStdString()));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  // The icon and the menu entry by the desktop id: the desktop shows the program's own.
  const QString id = QString::fromLatin1(ProductDesktopId);
  // The Notify arguments are: app name, replaces-id 0 (a new notification), icon, summary, body,
  // no actions, hints, and timeout -1 (the server's default).
  call << QString("Korvane") << 0u << id << QString::fromStdString(summary) << QString::fromStdString(body)
       << QStringList() << QVariantMap{{"desktop-entry", id}} << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint> reply = *w;
    // deleteLater, because the watcher is still emitting this very signal.
    w->deleteLater();
    if (reply.isError())
      done(Fail(reply.error().message().toStdString()));
    else
      done(Ok());
  });
}

}  // namespace korvane
