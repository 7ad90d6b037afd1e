#include "app/windows.h"

#include <memory>
#include <QWidget>

namespace korvane {
namespace {
void FollowPlace(QWidget& shown, const QWidget& hidden) {
  if (hidden.isMaximized()) {
    shown.move(hidden.pos());
    shown.showMaximized();
    return;
  }
  if (shown.isMaximized()) shown.showNormal();
  shown.resize(hidden.size().expandedTo(shown.minimumSizeHint()));
  shown.move(hidden.pos());
}
}  // namespace

void ConnectWindows(FormMain& main, FormIPScan& scanner, NameResolver& resolver) {
  auto loaded = std::make_shared<bool>(false);
  QObject::connect(&main, &FormMain::activated, &scanner, [&main, &scanner, &resolver, loaded] {
    if (!*loaded) {
      *loaded = true;
      scanner.Load(resolver.LocalHostAddress().ToString());
    }
    scanner.move(main.pos());
  });
  // The tab switch shows the other window in the place and at the size of this one.
  QObject::connect(&main, &FormMain::scannerTabPressed, &scanner, [&main, &scanner] {
    FollowPlace(scanner, main);
    scanner.show();
    scanner.activateWindow();
    main.hide();
  });
  const auto toMain = [&main, &scanner] {
    FollowPlace(main, scanner);
    main.show();
    main.activateWindow();
    scanner.hide();
  };
  QObject::connect(&scanner, &FormIPScan::mainTabPressed, &main, toMain);
  // The grid's "Ping This Address": the ping tab shows and pings it.
  QObject::connect(&scanner, &FormIPScan::pingAddressRequested, &main, [&main, toMain](const QString& address) {
    toMain();
    main.PingAddress(address);
  });
  QObject::connect(&scanner, &FormIPScan::helpRequested, &main, &FormMain::ShowHelp);
  QObject::connect(&scanner, &FormIPScan::aboutRequested, &main, &FormMain::ShowAbout);
}

}  // namespace korvane
