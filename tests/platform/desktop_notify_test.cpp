// The notifier against a private bus of its own (a dbus-daemon this test starts and
// ends): a notification service that takes the call, none at all, and no bus. Skipped
// where dbus-daemon is not installed.
#include "platform/desktop/desktop_notify.h"

#include "core/product.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

namespace korvane {
namespace {

// What a desktop's notification daemon offers, reduced to the call the notifier makes.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  QStringList summaries, bodies, apps, icons, entries;

 public slots:
  uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap& hints, int) {
    apps << app;
    icons << icon;
    entries << hints.value("desktop-entry").toString();
    summaries << summary;
    bodies << body;
    return static_cast<uint>(summaries.size());
  }
};

class PrivateBus : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QProcess daemon;
  QString address;

  void SetUp() override {
    const QString program = QStandardPaths::findExecutable("dbus-daemon");
    if (program.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
    ASSERT_TRUE(dir.isValid());
    // Nothing is activated on this bus: only what the test registers answers.
    QFile config(dir.filePath("bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QString("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                         "</policy></busconfig>").arg(dir.path()).toUtf8());
    config.close();
    daemon.start(program, {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
  }
  void TearDown() override {
    if (daemon.state() != QProcess::NotRunning) {
      daemon.terminate();
      if (!daemon.waitForFinished(5000)) daemon.kill();
      daemon.waitForFinished(5000);
    }
  }
  // Runs the event loop until `done` ran; at most 10 s.
  static std::optional<Status> Await(DBusDesktopNotifier& notifier, const std::string& summary) {
    std::optional<Status> result;
    notifier.Notify(summary, "Korvane ping monitor", [&result](const Status& s) { result = s; });
    QElapsedTimer waited;
    waited.start();
    while (!result && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return result;
  }
};

TEST_F(PrivateBus, AServiceOnTheBusTakesTheNotification) {
  FakeNotificationService service;
  QDBusConnection server = QDBusConnection::connectToBus(address, "notify-test-server");
  ASSERT_TRUE(server.isConnected());
  ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
  ASSERT_TRUE(server.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
  {
    DBusDesktopNotifier notifier(address);
    const auto result = Await(notifier, "10.0.0.1 is down");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->ok()) << result->error();
  }
  EXPECT_EQ(service.summaries, QStringList{"10.0.0.1 is down"});
  EXPECT_EQ(service.bodies, QStringList{"Korvane ping monitor"});
  EXPECT_EQ(service.apps, QStringList{"Korvane"});
  // The program's own icon and menu entry, as the desktop knows them once installed.
  EXPECT_EQ(service.icons, QStringList{ProductDesktopId});
  EXPECT_EQ(service.entries, QStringList{ProductDesktopId});
  server.unregisterObject("/org/freedesktop/Notifications");
  QDBusConnection::disconnectFromBus("notify-test-server");
}

TEST_F(PrivateBus, NoServiceOnTheBusIsAFailure) {
  DBusDesktopNotifier notifier(address);
  const auto result = Await(notifier, "10.0.0.1 is down");
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok());
  EXPECT_NE(result->error().find("org.freedesktop.Notifications"), std::string::npos) << result->error();
}

TEST_F(PrivateBus, NoBusIsAFailureAtOnce) {
  DBusDesktopNotifier notifier("unix:path=" + dir.filePath("no-bus-here"));
  std::optional<Status> result;
  notifier.Notify("x", "y", [&result](const Status& s) { result = s; });
  ASSERT_TRUE(result.has_value());  // no waiting on a bus that is not there
  EXPECT_FALSE(result->ok());
  EXPECT_FALSE(result->error().empty());
}

}  // namespace
}  // namespace korvane

#include "desktop_notify_test.moc"
