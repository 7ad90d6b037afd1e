#pragma once
// Desktop notifications ("... is down"), behind a small interface so the engines can be
// tested with a fake. The real one asks the session bus's notification service
// (org.freedesktop.Notifications).
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "core/result.h"

namespace korvane {

class DesktopNotifier {
 public:
  using Done = std::function<void(const Status&)>;
  virtual ~DesktopNotifier() = default;
  // Shows a notification; `done` runs once, later or at once, with whether a
  // notification service took it (the failure says why, e.g. "no session bus"). Never
  // blocks on the service.
  virtual void Notify(const std::string& summary, const std::string& body, Done done) = 0;
};

class DBusDesktopNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT
 public:
  // `busAddress` empty: the user's session bus; else a bus at that address (tests).
  explicit DBusDesktopNotifier(const QString& busAddress = {}, QObject* parent = nullptr);
  ~DBusDesktopNotifier() override;
  void Notify(const std::string& summary, const std::string& body, Done done) override;

  static constexpr int CallTimeoutMs = 3000;

 private:
  QString connectionName_;
};

}  // namespace korvane
