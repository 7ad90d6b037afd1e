#pragma once
// What a ping window under test is built from: fakes for the network, a desktop that
// records, and a saved list in a temporary data folder. A test class derives from it
// (after QObject) so the window it builds can name these parts.
#include <QTemporaryDir>
#include <chrono>
#include <string>

#include "core/process_state.h"
#include "lists/engine/address_list_store.h"
#include "tests/engine/fakes.h"
#include "tests/window/recording_desktop.h"

namespace korvane::testing {

struct FormMainParts {
  FakeProbe probe;
  FakeResolver resolver;
  RecordingDesktop desktop;
  ProcessState shared;
  QTemporaryDir dataDir;
  AddressListStore store{dataDir.path().toStdString() + "/", ListStoreOptions{0, std::chrono::milliseconds(5000)}};
};

}  // namespace korvane::testing
