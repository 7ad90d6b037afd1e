#include "app/app_icon.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QPixmap>

#include "core/product.h"

// Q_INIT_RESOURCE must be used outside a namespace. It also keeps the resource's object
// file in the link: nothing else refers to it inside a static library.
static void InitIconResource() { Q_INIT_RESOURCE(korvane_icon); }

namespace korvane {

QString ApplicationIconName() { return QString::fromLatin1(ProductDesktopId); }

QIcon BuiltInApplicationIcon() {
  InitIconResource();
  QIcon icon;
  const QDir dir(QStringLiteral(":/appicon"));
  for (const QString& name : dir.entryList({QStringLiteral("korvane-*.png")}, QDir::Files)) {
    const QString path = dir.filePath(name);
    const QSize size = QImageReader(path).size();
    if (size.isValid()) icon.addFile(path, size);
  }
  return icon;
}

QIcon SetApplicationIcon() {
  QIcon icon = QIcon::fromTheme(ApplicationIconName());
  // A theme entry Qt cannot draw (an SVG without Qt's SVG support) is not null, yet
  // every window would show an empty icon: the built-in copy draws everywhere.
  if (icon.isNull() || icon.pixmap(16).isNull()) icon = BuiltInApplicationIcon();
  QApplication::setWindowIcon(icon);
  // Wayland compositors show no window's own icon: they find it through the desktop
  // entry of this name.
  QGuiApplication::setDesktopFileName(ApplicationIconName());
  return icon;
}

}  // namespace korvane
