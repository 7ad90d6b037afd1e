#pragma once
// The two main windows of the program, shown one at a time like two tabs.
#include "monitor/ui/form_main.h"
#include "scanner/ui/form_ip_scan.h"

namespace korvane {

// Tab switching, the scanner's load at the main window's first activation, the
// scanner following the main window's place, and the shared help and about boxes.
void ConnectWindows(FormMain& main, FormIPScan& scanner, NameResolver& resolver);

}  // namespace korvane
