/*
 * Turns the session's echoes into down/up alerts: each session start resets the watch and takes
 * the host text as typed, each echo goes to the watch while alerts are on, and a change of state
 * becomes a text sent to the desktop notifier or, without one or when it fails, to fallbackLine
 * with a time stamp.
 */
#include "monitor/engine/outage_alerts.h"

#include <QDateTime>
#include <QPointer>

namespace korvane {

OutageAlerts::OutageAlerts(PingSession& session, const ProcessState& shared, DesktopNotifier* notifier,
                           QObject* parent)
    : QObject(parent), shared_(shared), notifier_(notifier) {
  // The typed name, as the session started on it (a report may replace the shared text).
  connect(&session, &PingSession::sessionStarted, this, [this] {
    watch_.Reset();
    hostText_ = shared_.SessionHostText;
  });
  connect(&session, &PingSession::echoRecorded, this, &OutageAlerts::EchoRecorded);
}

void OutageAlerts::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  watch_.Reset();  // turned on mid-outage, it counts from the next echo
}

QString OutageAlerts::TargetName(const std::string& hostText, const std::string& address) {
  const QString host = QString::fromStdString(hostText).trimmed();
  const QString addr = QString::fromStdString(address).trimmed();
  if (host.isEmpty() || host == addr) return addr;
  return QString("%1 (%2)").arg(host, addr);
}

void OutageAlerts::EchoRecorded(const PingSession::EchoReport& report) {
  if (!enabled_) return;
  // The watch answers None for every echo that does not change the state, so only the transitions
  // raise an alert.
  const OutageWatch::Change change = watch_.Record(report.Outcome.Replied());
  if (change == OutageWatch::Change::None) return;
  const QString target = TargetName(hostText_, report.Address);
  Alert(change == OutageWatch::Change::WentDown ? target + " is down" : target + " is back up");
}

void OutageAlerts::Alert(const QString& text) {
  emit alerted(text);
  // The stamp is taken now, so a fallback line reported later by the notifier still shows when the
  // alert happened.
  const QString stamped = QDateTime::currentDateTime().toString("HH:mm:ss  ") + text;
  if (!notifier_) {
    emit fallbackLine(stamped);
    return;
  }
  // If the notifier's callback runs after this object is destroyed, the QPointer is null and no
  // signal is emitted on it.
  QPointer<OutageAlerts> self(this);
  notifier_->Notify(text.toStdString(), "Korvane ping monitor", [self, stamped](const Status& shown) {
    if (self && !shown) emit self->fallbackLine(stamped + "  (no desktop notification: " + QString::fromStdString(shown.error()) + ")");
  });
}

}  // namespace korvane
