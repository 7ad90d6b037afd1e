#pragma once
// Where the user left the windows: each window's size and place, and the few layout
// values a window keeps (column widths). Nothing else is kept between runs: options and
// settings start fresh each time. The file is layout.ini in the user's configuration
// folder (korvane/ under $XDG_CONFIG_HOME), written when the program ends.
#include <QByteArray>
#include <QString>

class QWidget;

namespace korvane {

class LayoutMemory {
 public:
  // An empty `file` means the user's own layout file.
  explicit LayoutMemory(QString file = {});

  static QString DefaultFile();
  const QString& File() const { return file_; }

  // Puts the window where it was left, by its objectName; false when nothing is kept for
  // it or the kept place no longer lies on any screen.
  bool Restore(QWidget* window) const;
  // False when the file could not be written (the layout is only a convenience: the
  // caller tells the user once and goes on).
  bool Save(const QWidget* window);
  QByteArray Value(const QString& key) const;
  bool SetValue(const QString& key, const QByteArray& value);
  // Forgets everything: the windows open at their design size, centred.
  bool Reset();

 private:
  QString file_;
};

}  // namespace korvane
