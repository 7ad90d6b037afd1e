/*
 * Keeps each window's geometry, under "<objectName>/geometry", plus other byte values in an INI
 * file through QSettings. Every call opens its own QSettings, so each read sees the file as it is
 * at that moment. Save and SetValue sync at once and report whether the write succeeded.
 */
#include "platform/desktop/layout_memory.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace korvane {

LayoutMemory::LayoutMemory(QString file) : file_(file.isEmpty() ? DefaultFile() : std::move(file)) {}

QString LayoutMemory::DefaultFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath("korvane/layout.ini");
}

bool LayoutMemory::Restore(QWidget* window) const {
  QSettings s(file_, QSettings::IniFormat);
  const QByteArray geometry = s.value(window->objectName() + "/geometry").toByteArray();
  if (geometry.isEmpty()) return false;
  // The kept geometry has already been applied when the screen check below returns false; what
  // happens next is up to the caller.
  if (!window->restoreGeometry(geometry)) return false;
  // A screen that was unplugged since: the window opens centred instead of off-screen.
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().intersects(window->frameGeometry())) return true;
  return false;
}

bool LayoutMemory::Save(const QWidget* window) {
  QSettings s(file_, QSettings::IniFormat);
  s.setValue(window->objectName() + "/geometry", window->saveGeometry());
  s.sync();
  return s.status() == QSettings::NoError;
}

QByteArray LayoutMemory::Value(const QString& key) const {
  return QSettings(file_, QSettings::IniFormat).value(key).toByteArray();
}

bool LayoutMemory::SetValue(const QString& key, const QByteArray& value) {
  QSettings s(file_, QSettings::IniFormat);
  s.setValue(key, value);
  s.sync();
  return s.status() == QSettings::NoError;
}

// A file that does not exist counts as already reset.
bool LayoutMemory::Reset() { return !QFile::exists(file_) || QFile::remove(file_); }

}  // namespace korvane
