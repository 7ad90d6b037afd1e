#include "app/windows.h"

#include <memory>

namespace korvane {

void ConnectWindows(FormMain& main, FormIPScan& scanner, NameResolver& resolver) {
  auto loaded = std::make_shared<bool>(false);
  QObject::connect(&main, &FormMain::activated, &scanner, [&main, &scanner, &resolver, loaded] {
    if (!*loaded) {
      *loaded = true;
      scanner.Load(resolver.LocalHostAddress().ToString());
    }
    scanner.move(main.pos());
  });
  QObject::connect(&main, &FormMain::scannerTabPressed, &scanner, [&main, &scanner] {
    scanner.move(main.pos());
    scanner.show();
    scanner.activateWindow();
    main.hide();
  });
  QObject::connect(&scanner, &FormIPScan::mainTabPressed, &main, [&main, &scanner] {
    main.show();
    main.activateWindow();
    scanner.hide();
  });
  QObject::connect(&scanner, &FormIPScan::helpRequested, &main, &FormMain::ShowHelp);
  QObject::connect(&scanner, &FormIPScan::aboutRequested, &main, &FormMain::ShowAbout);
}

}  // namespace korvane
