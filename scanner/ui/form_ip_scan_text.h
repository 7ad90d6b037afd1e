#pragma once
// Small text helpers the scanner window's files share.
#include <QByteArray>
#include <QListWidgetItem>
#include <QString>

namespace korvane::scanner_window {

// The group entry as the list file holds it (the item shows it in another form).
inline QString StoredEntry(const QListWidgetItem* item) {
  return QString::fromStdString(item->data(Qt::UserRole).toByteArray().toStdString());
}

inline QString Trimmed(QString text) {
  while (text.startsWith(' ')) text.remove(0, 1);
  while (text.endsWith(' ')) text.chop(1);
  return text;
}

}  // namespace korvane::scanner_window
