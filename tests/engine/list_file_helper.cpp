// Helper process for the list tests.
//   list_file_helper rewrite-loop FOLDER
//     rewrites the list in FOLDER with CrashLinesA and CrashLinesB in turn, prints "R"
//     after the first rewrite, and stops by itself after 20 s or 100,000 rewrites.
//   list_file_helper add FOLDER PREFIX COUNT GOFILE
//     waits (at most 30 s) for GOFILE to exist, then adds PREFIX-0 .. PREFIX-(COUNT-1)
//     one by one through the add-target writer. Exit code 0 when every add succeeded.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/list_file.h"
#include "lists/engine/address_list_store.h"
#include "tests/engine/list_test_support.h"

using namespace korvane;

namespace {

int RewriteLoop(const std::string& folder) {
  AddressListStore store(folder, {0, std::chrono::milliseconds(5000)});
  const std::vector<std::string> contents[2] = {testing::CrashLinesA(), testing::CrashLinesB()};
  auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < stop; ++i) {
    const std::string error = store.RewriteListFile(contents[i % 2]).error();
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (i == 0) {
      std::fputs("R", stdout);
      std::fflush(stdout);
    }
  }
  return 0;
}

int Add(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string folder = argv[2], prefix = argv[3], go = argv[5];
  const int count = std::stoi(argv[4]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::access(go.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A few yields around each locked section, as in the window, so the two processes'
  // writers interleave.
  AddressListStore store(folder, {20, std::chrono::milliseconds(20000)});
  for (int i = 0; i < count; ++i) {
    ListResult r = store.AddTarget(prefix + "-" + std::to_string(i));
    if (!r.outcome || !r.changed) {
      std::fprintf(stderr, "add %d: %s\n", i, r.outcome.error().c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "rewrite-loop" && argc == 3) return RewriteLoop(argv[2]);
  if (mode == "add" && argc == 6) return Add(argc, argv);
  std::fprintf(stderr, "usage: %s rewrite-loop FOLDER | add FOLDER PREFIX COUNT GOFILE\n", argv[0]);
  return 64;
}
