// The program's icon: the built-in copy holds the build's renderings, an installed theme
// icon wins when it can be drawn, and the windows and dialogs carry what was set.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "app/app_icon.h"
#include "app/windows.h"
#include "tests/engine/fakes.h"
#include "tests/window/form_main_parts.h"

using namespace korvane;

namespace {

class RecordingLauncher : public WorkerLauncher {
 public:
  int launched = 0;
  Result<LaunchId> LaunchWorker(const std::string&, const std::string&) override {
    return static_cast<LaunchId>(++launched);
  }
};

const QList<int> kSizes{16, 32, 48, 128, 256};

// Both premultiplied, as a pixmap holds them: the edges' half-transparent pixels then
// compare exactly.
QImage Drawn(const QIcon& icon, int size) {
  return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Rendered(int size) {
  return QImage(QString(KORVANE_ICON_DIR "/%1x%1/korvane.png").arg(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Pixels of `image` within `tolerance` of `colour` in every channel, opaque ones only.
int CountNear(const QImage& image, QColor colour, int tolerance) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() == 255 && std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance && std::abs(c.blue() - colour.blue()) <= tolerance)
        ++count;
    }
  return count;
}

// A hicolor theme under `root` whose entry for the program is a solid square of
// `colour` at 16 and 256 px, or a file that is no image at all when `broken`.
void WriteTheme(const QString& root, QColor colour, bool broken) {
  const QString theme = root + "/hicolor";
  QFile index(theme + "/index.theme");
  QVERIFY(QDir().mkpath(theme));
  QVERIFY(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,256x256/apps\n\n"
              "[16x16/apps]\nSize=16\nContext=Applications\nType=Threshold\n\n"
              "[256x256/apps]\nSize=256\nContext=Applications\nType=Threshold\n");
  index.close();
  for (int size : {16, 256}) {
    const QString dir = QString("%1/%2x%2/apps").arg(theme).arg(size);
    QVERIFY(QDir().mkpath(dir));
    const QString file = dir + "/" + ApplicationIconName() + ".png";
    if (broken) {
      QFile junk(file);
      QVERIFY(junk.open(QIODevice::WriteOnly));
      junk.write("not a picture");
    } else {
      QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
      square.fill(colour);
      QVERIFY(square.save(file));
    }
  }
}

void UseThemeFolder(const QString& root) {
  QIcon::setThemeSearchPaths({root});
  QIcon::setFallbackSearchPaths({});
  QIcon::setThemeName("hicolor");
}

}  // namespace

class AppIconTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> themes;

 private slots:
  void init() {
    themes = std::make_unique<QTemporaryDir>();
    QVERIFY(themes->isValid());
    QApplication::setWindowIcon(QIcon());
  }

  void builtInCopyHoldsEveryRenderingOfTheDrawing() {
    const QIcon icon = BuiltInApplicationIcon();
    QVERIFY(!icon.isNull());
    for (int size : kSizes) {
      QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
      const QImage drawn = Drawn(icon, size);
      const QImage rendered = Rendered(size);
      QVERIFY2(!rendered.isNull(), "the build renders the drawing");
      QCOMPARE(drawn.size(), QSize(size, size));
      QVERIFY2(drawn == rendered, qPrintable(QString("%1 px differs from the build's rendering").arg(size)));
    }
    // What the drawing shows, even at 16 px: a navy square, the green trace and the
    // yellow target, with transparent corners.
    const QImage small = Rendered(16);
    QCOMPARE(small.pixelColor(0, 0).alpha(), 0);
    QVERIFY(CountNear(small, QColor(0x22, 0x2d, 0x3d), 0x14) >= 60);
    QVERIFY(CountNear(small, QColor(0x33, 0xdd, 0x44), 0x30) >= 12);
    QVERIFY(CountNear(small, QColor(0xf0, 0xc8, 0x32), 0x30) >= 4);
  }

  void withoutAThemeIconTheBuiltInCopyIsSet() {
    UseThemeFolder(themes->path());  // empty: no theme has the program's icon
    const QIcon set = SetApplicationIcon();
    const QIcon app = QApplication::windowIcon();
    QVERIFY(!app.isNull());
    QVERIFY(app.availableSizes().contains(QSize(16, 16)));
    QVERIFY(app.availableSizes().contains(QSize(256, 256)));
    QVERIFY(Drawn(app, 16) == Rendered(16));
    QVERIFY(Drawn(app, 256) == Rendered(256));
    QCOMPARE(set.cacheKey(), app.cacheKey());
    QCOMPARE(QGuiApplication::desktopFileName(), ApplicationIconName());
  }

  void anInstalledThemeIconWins() {
    WriteTheme(themes->path(), Qt::magenta, false);
    UseThemeFolder(themes->path());
    SetApplicationIcon();
    const QIcon app = QApplication::windowIcon();
    QVERIFY(app.availableSizes().contains(QSize(16, 16)));
    QVERIFY(app.availableSizes().contains(QSize(256, 256)));
    QCOMPARE(Drawn(app, 16).pixelColor(8, 8), QColor(Qt::magenta));
    QCOMPARE(Drawn(app, 256).pixelColor(128, 128), QColor(Qt::magenta));
  }

  void aThemeEntryThatCannotBeDrawnFallsBackToTheBuiltInCopy() {
    WriteTheme(themes->path(), Qt::magenta, true);
    UseThemeFolder(themes->path());
    SetApplicationIcon();
    const QIcon app = QApplication::windowIcon();
    QVERIFY(!app.isNull());
    QVERIFY(Drawn(app, 16) == Rendered(16));
    QVERIFY(Drawn(app, 256) == Rendered(256));
  }

  void windowsAndDialogsShowIt() {
    UseThemeFolder(themes->path());
    SetApplicationIcon();
    const QImage expected = Rendered(16);
    testing::FormMainParts parts;
    FormMain main(parts.desktop, parts.probe, parts.resolver, parts.shared, parts.store);
    ScanOptions options;
    RecordingLauncher launcher;
    FormIPScan scanner(parts.desktop, parts.shared, options, parts.store, launcher,
                       parts.dataDir.path().toStdString() + "/");
    ConnectWindows(main, scanner, parts.resolver);
    main.Load("");
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    scanner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scanner));
    main.ShowHelp();
    QWidget* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) help = w;
    QVERIFY2(help, "the help dialog is open");
    for (QWidget* w : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&scanner), help}) {
      QVERIFY2(Drawn(w->windowIcon(), 16) == expected, qPrintable(w->objectName()));
      // What the window system is given for the frame and the task bar.
      QVERIFY2(w->windowHandle() && Drawn(w->windowHandle()->icon(), 16) == expected, qPrintable(w->objectName()));
    }
  }
};

QTEST_MAIN(AppIconTest)
#include "app_icon_test.moc"
