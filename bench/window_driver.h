#pragma once
// The main window as the program builds it, for the drivers that measure it: over a data
// folder of its own, loaded with no command line and shown.
#include <QTemporaryDir>
#include <string>

#include "bench/driver_support.h"
#include "core/process_state.h"
#include "lists/engine/address_list_store.h"
#include "monitor/ui/form_main.h"

struct BenchWindow {
  BenchWindow(const char* driver, korvane::EchoProbe& probe, korvane::NameResolver& resolver)
      : desktop(driver), form(desktop, probe, resolver, shared, store) {
    form.Load("");
    form.show();
  }
  QTemporaryDir data;
  QuietDesktop desktop;
  korvane::ProcessState shared;
  korvane::AddressListStore store{data.path().toStdString() + "/"};
  korvane::FormMain form;
};
