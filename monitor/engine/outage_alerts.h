#pragma once
// Down/up alerts for the ping session: after three echoes in a row without a reply a
// desktop notification "TARGET is down", once; when replies come again, "TARGET is back
// up", once. Off until turned on; each session, and each turning on, starts afresh.
// Where no notification service takes it, the text goes to `fallbackLine` for the
// window to show. QtCore only.
#include <QObject>
#include <QString>

#include "core/outage_watch.h"
#include "core/process_state.h"
#include "monitor/engine/ping_session.h"
#include "platform/desktop/desktop_notify.h"

namespace korvane {

class OutageAlerts : public QObject {
  Q_OBJECT
 public:
  // `notifier` may be null: every alert is then a fallback line.
  OutageAlerts(PingSession& session, const ProcessState& shared, DesktopNotifier* notifier,
               QObject* parent = nullptr);

  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  void SetNotifier(DesktopNotifier* notifier) { notifier_ = notifier; }
  const OutageWatch& Watch() const { return watch_; }

  // The target as the alerts name it: the typed host name with its address, or the
  // address alone.
  static QString TargetName(const std::string& hostText, const std::string& address);

 signals:
  // An alert that no notification service took, with the reason, ready to show.
  void fallbackLine(const QString& text);
  void alerted(const QString& text);  // every alert, however it was shown

 private:
  void EchoRecorded(const PingSession::EchoReport& report);
  void Alert(const QString& text);

  const ProcessState& shared_;
  DesktopNotifier* notifier_;
  OutageWatch watch_;
  bool enabled_ = false;
  std::string hostText_;
};

}  // namespace korvane
