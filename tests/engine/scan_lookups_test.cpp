// The MAC lookups at the end of a scan: the flow with a fake runner that plays fixture
// output in pieces, the console runner with a fixture program, and one run against
// this machine's own neighbour table and interfaces.
#include "scanner/engine/scan_lookups.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "core/mac_lookup.h"
#include "platform/net/local_mac.h"
#include "platform/net/resolver.h"

namespace korvane {
namespace {

// What the fake runners of one test play and what they saw.
struct FakeScript {
  std::vector<QString> pieces;          // delivered in order, then the empty piece
  bool endless = false;                 // after `pieces`, repeat `endlessPiece` until stopped
  QString endlessPiece;
  bool ignoreStop = false;              // keeps delivering after Stop (a runner that lags)
  std::function<void(int)> beforePiece; // called with the piece's index before it is delivered
  QStringList commandLines;
  int delivered = 0;                    // pieces handed to the lookups, the empty ones included
  qsizetype charsDelivered = 0;         // their characters
  qsizetype lastPieceChars = 0;         // the characters of the last one
  int stops = 0;
  int deliveredAtFirstStop = -1;        // pieces handed over when the lookups said stop
};

class FakeRunner : public LookupRunner {
 public:
  explicit FakeRunner(FakeScript& script) : script_(script) {}
  void ExecuteCommand(const QString& commandLine, const PieceHandler& onPiece) override {
    script_.commandLines << commandLine;
    auto deliver = [&](const QString& piece) {
      if (stopped_ && !script_.ignoreStop) return false;
      if (script_.beforePiece) script_.beforePiece(script_.delivered);
      ++script_.delivered;
      script_.charsDelivered += piece.size();
      script_.lastPieceChars = piece.size();
      onPiece(piece);
      return true;
    };
    for (const QString& piece : script_.pieces)
      if (!deliver(piece)) return;
    // Bounded: far more pieces than any bound of the lookups.
    for (int i = 0; script_.endless && i < 10 * MaxLookupPieces; ++i)
      if (!deliver(script_.endlessPiece)) return;
    deliver(QString());
  }
  void Stop() override {
    stopped_ = true;
    if (script_.stops++ == 0) script_.deliveredAtFirstStop = script_.delivered;
  }

 private:
  FakeScript& script_;
  bool stopped_ = false;
};

// Pieces of at most `size` characters, as the console runner hands them over.
std::vector<QString> Pieces(const std::string& text, int size = 256) {
  std::vector<QString> pieces;
  const QString all = QString::fromStdString(text);
  for (qsizetype at = 0; at < all.size(); at += size) pieces.push_back(all.mid(at, size));
  return pieces;
}

ScanTable Table(const std::vector<std::pair<std::string, std::string>>& rows) {
  ScanTable table;
  for (const auto& [address, mac] : rows) table.push_back({address, "1", "", mac, "64"});
  table.emplace_back();  // the trailing empty row
  return table;
}

std::string MacOf(const ScanTable& table, const std::string& address) {
  for (const ScanRecord& r : table)
    if (r.Address == address) return r.MacAddress;
  return "(no row)";
}

// A lookup run with fakes: the runner plays `script`, the local address and its MAC
// are what the test says, the clock reads `nowSecond`.
struct Harness {
  FakeScript script;
  ScanTable table;
  std::string localAddress = "192.168.1.10";
  std::optional<std::string> localMac = std::string("00-0C-29-4F-8E-35");
  std::int32_t nowSecond = 36042;
  bool superseded = false;
  std::vector<std::string> events;  // "status:<text>", "grid", "localmac:<address>"
  std::vector<ScanTable> tablesAtRender;

  std::unique_ptr<ScanLookups> Make() {
    ScanLookupHooks hooks;
    hooks.ShowStatusText = [this](const std::string& text) { events.push_back("status:" + text); };
    hooks.RenderGrid = [this] {
      events.push_back("grid");
      tablesAtRender.push_back(table);
    };
    hooks.Superseded = [this] { return superseded; };
    ScanLookupConfig config;
    config.NewRunner = [this] { return std::make_unique<FakeRunner>(script); };
    config.LocalHostAddress = [this] { return localAddress; };
    config.LocalMac = [this](const std::string& address) {
      events.push_back("localmac:" + address);
      return localMac;
    };
    config.SecondOfDay = [this] { return nowSecond; };
    return std::make_unique<ScanLookups>(table, std::move(hooks), std::move(config));
  }

  void Run(std::int32_t startSecond = 36000) { Make()->StartArpLookup(startSecond); }
};

const std::string kNeighbours =
    "192.168.1.1 dev eth0 lladdr 00:14:bf:3a:2c:11 REACHABLE\n"
    "192.168.1.7 dev eth0 lladdr 00:14:bf:3a:2c:17 STALE\n"
    "192.168.1.9 dev eth0 INCOMPLETE\n"
    "192.168.1.5 dev eth0 lladdr 00:14:bf:3a:2c:15 FAILED\n"
    "10.0.0.15 dev eth1 lladdr 02:00:00:00:00:0f router REACHABLE\n";

TEST(ScanLookupsFlow, FillsMissingMacsThenTheLocalOneThenTheCaption) {
  Harness h;
  h.script.pieces = Pieces(kNeighbours, 40);
  h.table = Table({{"192.168.1.1", ""},
                   {"192.168.1.7", "00-1A-2B-3C-4D-5E"},  // from its worker: kept
                   {"192.168.1.9", ""},
                   {"192.168.1.5", ""},
                   {"10.0.0.1", ""},                       // only 10.0.0.15 is listed
                   {"10.0.0.15", ""},
                   {"192.168.1.10", ""}});                 // this machine
  h.Run();

  EXPECT_EQ(h.script.commandLines, QStringList{"ip -4 neigh show"});
  const std::map<std::string, std::string> expected = {
      {"192.168.1.1", "00-14-BF-3A-2C-11"}, {"192.168.1.7", "00-1A-2B-3C-4D-5E"},
      {"192.168.1.9", ""},  {"192.168.1.5", ""}, {"10.0.0.1", ""},
      {"10.0.0.15", "02-00-00-00-00-0F"},   {"192.168.1.10", "00-0C-29-4F-8E-35"}};
  for (const auto& [address, mac] : expected) EXPECT_EQ(MacOf(h.table, address), mac) << address;
  EXPECT_EQ(h.table.back().MacAddress, "");

  // A redraw with the table's MACs, another with the local one, then the caption
  // (42 s after the start).
  EXPECT_EQ(h.events, (std::vector<std::string>{"grid", "localmac:192.168.1.10", "grid",
                                                "status:Scanning finished:   42  Second    "}));
  ASSERT_EQ(h.tablesAtRender.size(), 2u);
  EXPECT_EQ(MacOf(h.tablesAtRender[0], "192.168.1.1"), "00-14-BF-3A-2C-11");
  EXPECT_EQ(MacOf(h.tablesAtRender[1], "192.168.1.10"), "00-0C-29-4F-8E-35");
}

TEST(ScanLookupsFlow, CaptionOutlivesTheRedrawsCompletionMark) {
  // The scanner's redraw writes "OK" into the status line once every address reported.
  Harness h;
  h.script.pieces = Pieces(kNeighbours);
  h.table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  std::string statusLine;
  ScanLookupHooks hooks;
  hooks.ShowStatusText = [&](const std::string& text) { statusLine = text; };
  hooks.RenderGrid = [&] { statusLine = "OK"; };
  ScanLookupConfig config;
  config.NewRunner = [&h] { return std::make_unique<FakeRunner>(h.script); };
  config.LocalHostAddress = [] { return std::string("192.168.1.10"); };
  config.LocalMac = [](const std::string&) { return std::optional<std::string>("00-0C-29-4F-8E-35"); };
  config.SecondOfDay = [] { return 42; };
  ScanLookups lookups(h.table, hooks, config);
  lookups.StartArpLookup(0);
  EXPECT_EQ(statusLine, "Scanning finished:   42  Second    ");
}

TEST(ScanLookupsFlow, LocalRowCases) {
  const std::string caption = "status:Scanning finished:   42  Second    ";
  const std::string asked = "localmac:192.168.1.10";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::optional<std::string> localMac;
    std::vector<std::string> events;
    std::string localRowMac;  // afterwards; "(no row)" when the scan has none
  };
  const Case cases[] = {
      {"no local row", {{"192.168.1.1", ""}}, "00-0C-29-4F-8E-35", {"grid"}, "(no row)"},
      {"local row with a worker MAC", {{"192.168.1.10", "00-11-22-33-44-55"}}, "00-0C-29-4F-8E-35",
       {"grid"}, "00-11-22-33-44-55"},
      {"no interface holds the address", {{"192.168.1.10", ""}}, std::nullopt, {"grid", asked}, ""},
      {"interface without a MAC", {{"192.168.1.10", ""}}, std::string(), {"grid", asked, "grid", caption}, ""},
      {"first of two local rows", {{"192.168.1.10", ""}, {"192.168.1.10", ""}}, "00-0C-29-4F-8E-35",
       {"grid", asked, "grid", caption}, "00-0C-29-4F-8E-35"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.script.pieces = Pieces(kNeighbours);
    h.table = Table(c.rows);
    h.localMac = c.localMac;
    h.Run();
    EXPECT_EQ(h.events, c.events) << c.name;
    EXPECT_EQ(MacOf(h.table, "192.168.1.10"), c.localRowMac) << c.name;
  }
  // Of two rows of the local address only the first is filled.
  Harness h;
  h.script.pieces = Pieces(kNeighbours);
  h.table = Table({{"192.168.1.10", ""}, {"192.168.1.10", ""}});
  h.Run();
  EXPECT_EQ(h.table[0].MacAddress, "00-0C-29-4F-8E-35");
  EXPECT_EQ(h.table[1].MacAddress, "");
}

TEST(ScanLookupsFlow, ScanOverMidnightShowsTheTrueElapsedTime) {
  Harness h;
  h.script.pieces = Pieces(kNeighbours);
  h.table = Table({{"192.168.1.10", ""}});
  h.nowSecond = 30;   // 00:00:30
  h.Run(86390);       // started 23:59:50
  EXPECT_EQ(h.events.back(), "status:Scanning finished:   40  Second    ");
}

// Neighbour line for entry i of a big table: 10.A.B.C with a MAC built from i.
std::string BigAddress(int i) {
  return "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 0xFF) + "." + std::to_string(i & 0xFF);
}
std::string BigMac(int i, char sep) {
  char text[32];
  std::snprintf(text, sizeof text, "02%c4b%c%02x%c%02x%c%02x%c%02x", sep, sep, (i >> 24) & 0xFF, sep,
                (i >> 16) & 0xFF, sep, (i >> 8) & 0xFF, sep, i & 0xFF);
  return text;
}
std::string BigTable(int entries) {
  std::string out;
  for (int i = 0; i < entries; ++i)
    out += BigAddress(i) + " dev eth0 lladdr " + BigMac(i, ':') + (i % 2 ? " STALE\n" : " REACHABLE\n");
  return out;
}
std::string UpperMac(int i) { return UpperAscii(BigMac(i, '-')); }

TEST(ScanLookupsFlow, ReadsAWholeTableOf32768Entries) {
  Harness h;
  const std::string text = BigTable(MaxNeighbourEntries);
  h.script.pieces = Pieces(text, 256);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < MaxNeighbourEntries; ++i) rows.emplace_back(BigAddress(i), "");
  h.table = Table(rows);
  auto lookups = h.Make();
  lookups->StartArpLookup(36000);

  EXPECT_GT(h.script.pieces.size(), 40u * 100);  // far beyond a cap of 40 pieces
  // Every piece and the end were read before the lookups let the runner go.
  EXPECT_EQ(h.script.deliveredAtFirstStop, static_cast<int>(h.script.pieces.size()) + 1);
  EXPECT_EQ(h.script.charsDelivered, static_cast<qsizetype>(text.size()));
  int wrong = 0;
  for (int i = 0; i < MaxNeighbourEntries; ++i)
    if (h.table[static_cast<std::size_t>(i)].MacAddress != UpperMac(i) && ++wrong <= 5)
      ADD_FAILURE() << "row " << i << " " << h.table[static_cast<std::size_t>(i)].MacAddress;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(h.events.back(), "grid");
}

TEST(ScanLookupsFlow, EndlessOutputIsCutAtTheBound) {
  struct Case { const char* name; QString piece; };
  const Case cases[] = {
      {"full pieces: the character bound", QString(255, QLatin1Char('x')) + QLatin1Char('\n')},
      {"one-character pieces: the piece bound", QStringLiteral("x")},
  };
  for (const Case& c : cases) {
    Harness h;
    h.script.pieces = Pieces(kNeighbours);
    h.script.endless = true;
    h.script.endlessPiece = c.piece;
    h.table = Table({{"192.168.1.1", ""}});
    h.Run();

    EXPECT_GE(h.script.stops, 1) << c.name;  // the runner was told to stop reading
    EXPECT_EQ(h.script.delivered, h.script.deliveredAtFirstStop) << c.name;  // nothing after the cut
    EXPECT_LE(h.script.delivered, MaxLookupPieces) << c.name;
    // The piece that reached the bound ends the reading; it is not read itself.
    const qsizetype read = h.script.charsDelivered - h.script.lastPieceChars;
    EXPECT_LT(read, MaxLookupOutputChars + 256) << c.name;
    EXPECT_TRUE(h.script.delivered == MaxLookupPieces || read >= MaxLookupOutputChars) << c.name;
    // The table read so far is applied and the flow completes.
    EXPECT_EQ(MacOf(h.table, "192.168.1.1"), "00-14-BF-3A-2C-11") << c.name;
    EXPECT_EQ(h.events, std::vector<std::string>{"grid"}) << c.name;
  }
}

TEST(ScanLookupsFlow, PiecesOfTheRunnerAfterTheEndNoLongerArrive) {
  Harness h;
  h.script.ignoreStop = true;
  h.script.pieces = Pieces(kNeighbours);
  h.script.pieces.push_back(QString());  // the end ...
  h.script.pieces.push_back(QStringLiteral("10.9.9.9 dev eth0 lladdr 02:00:00:09:09:09 REACHABLE\n"));
  for (const bool localRow : {false, true}) {
    h.events.clear();
    h.table = localRow ? Table({{"10.9.9.9", ""}, {"192.168.1.10", ""}}) : Table({{"10.9.9.9", ""}});
    h.Run();
    EXPECT_EQ(MacOf(h.table, "10.9.9.9"), "") << localRow;
    EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "grid"), localRow ? 2 : 1) << localRow;
    EXPECT_EQ(std::count_if(h.events.begin(), h.events.end(),
                            [](const std::string& e) { return e.rfind("status:", 0) == 0; }),
              localRow ? 1 : 0);
  }
}

TEST(ScanLookupsFlow, FailingCommandChangesNothing) {
  Harness h;
  h.script.pieces.clear();
  // A runner that could not start its command delivers nothing at all.
  struct Silent : LookupRunner {
    void ExecuteCommand(const QString&, const PieceHandler&) override {}
    void Stop() override {}
  };
  h.table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  const ScanTable before = h.table;
  ScanLookupHooks hooks;
  hooks.ShowStatusText = [&](const std::string& t) { h.events.push_back("status:" + t); };
  hooks.RenderGrid = [&] { h.events.push_back("grid"); };
  ScanLookupConfig config;
  config.NewRunner = [] { return std::make_unique<Silent>(); };
  config.LocalHostAddress = [] { return std::string("192.168.1.10"); };
  config.LocalMac = [](const std::string&) { return std::optional<std::string>("00-0C-29-4F-8E-35"); };
  ScanLookups lookups(h.table, hooks, config);
  lookups.StartArpLookup(0);
  EXPECT_EQ(h.table[0].MacAddress, before[0].MacAddress);
  EXPECT_EQ(h.table[1].MacAddress, "");
  EXPECT_TRUE(h.events.empty());
}

TEST(ScanLookupsFlow, NewerScanLeavesItsRowsAndStatusAlone) {
  Harness h;
  h.script.pieces = Pieces(kNeighbours);
  h.table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  // The user starts another scan while the table is being read.
  h.script.beforePiece = [&h](int index) {
    if (index == 0) h.superseded = true;
  };
  h.Run();
  EXPECT_EQ(MacOf(h.table, "192.168.1.1"), "");
  EXPECT_EQ(MacOf(h.table, "192.168.1.10"), "");
  EXPECT_TRUE(h.events.empty());
}

TEST(ScanLookupsFlow, DeletedDuringTheRunStopsCleanly) {
  Harness h;
  h.script.pieces = Pieces(kNeighbours, 20);
  h.table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  std::unique_ptr<ScanLookups> lookups = h.Make();
  // The window closes while the table is being read.
  h.script.beforePiece = [&lookups](int index) {
    if (index == 3) lookups.reset();
  };
  lookups->StartArpLookup(36000);  // returns without touching the deleted object
  EXPECT_EQ(lookups, nullptr);
  EXPECT_GE(h.script.stops, 1);
  EXPECT_EQ(h.script.delivered, 4);  // the piece in hand when it went, then none
  EXPECT_TRUE(h.events.empty());
}

// ---------------------------------------------------------------------------------------
// The console runner with a fixture program in place of ip.

class ConsoleLookupTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;

  // An executable script; `ip` is found there instead of the system's.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path) << "#!/bin/sh\n" << body;
    QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
};

TEST_F(ConsoleLookupTest, ReadsTheWholeOutputOfTheCommand) {
  const int entries = 3000;  // about 150 KB: hundreds of pieces
  const std::string fixture = dir.filePath("neigh.txt").toStdString();
  std::ofstream(fixture) << BigTable(entries);
  const std::string ip = Script("ip", "[ \"$*\" = \"-4 neigh show\" ] || { echo \"unexpected: $*\"; exit 1; }\n"
                                      "exec cat '" + fixture + "'\n");
  Harness h;
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < entries; ++i) rows.emplace_back(BigAddress(i), "");
  rows.emplace_back("192.168.1.10", "");
  h.table = Table(rows);
  ScanLookupHooks hooks;
  hooks.ShowStatusText = [&](const std::string& t) { h.events.push_back("status:" + t); };
  // The console runner, with the pieces it hands over counted on their way.
  struct CountingRunner : LookupRunner {
    CountingRunner(std::unique_ptr<LookupRunner> runner, int& count) : inner(std::move(runner)), pieces(count) {}
    void ExecuteCommand(const QString& commandLine, const PieceHandler& onPiece) override {
      inner->ExecuteCommand(commandLine, [&](const QString& piece) {
        ++pieces;
        onPiece(piece);
      });
    }
    void Stop() override { inner->Stop(); }
    std::unique_ptr<LookupRunner> inner;
    int& pieces;
  };
  int pieces = 0;
  ScanLookupConfig config;
  config.NewRunner = [ip, &pieces] {
    return std::make_unique<CountingRunner>(
        std::make_unique<ClassDosLookupRunner>(
            [ip](const std::string& name) { return name == "ip" ? ip : std::string(); }),
        pieces);
  };
  config.LocalHostAddress = [] { return std::string("192.168.1.10"); };
  config.LocalMac = [](const std::string&) { return std::optional<std::string>("00-0C-29-4F-8E-35"); };
  config.SecondOfDay = [] { return 100; };
  ScanLookups lookups(h.table, hooks, config);
  lookups.StartArpLookup(58);

  EXPECT_GT(pieces, entries / 10);
  int wrong = 0;
  for (int i = 0; i < entries; ++i)
    if (h.table[static_cast<std::size_t>(i)].MacAddress != UpperMac(i)) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(MacOf(h.table, "192.168.1.10"), "00-0C-29-4F-8E-35");
  EXPECT_EQ(h.events, std::vector<std::string>{"status:Scanning finished:   42  Second    "});
}

TEST_F(ConsoleLookupTest, StopEndsTheRunOfAProgramThatNeverEnds) {
  const std::string endless = Script("endless", "exec yes 10.0.0.1 dev eth0 lladdr 02:00:00:00:00:01 REACHABLE\n");
  ClassDosLookupRunner runner([endless](const std::string&) { return endless; });
  int pieces = 0;
  bool emptyPiece = false;
  runner.ExecuteCommand(QStringLiteral("endless"), [&](const QString& piece) {
    if (piece.isEmpty()) emptyPiece = true;
    if (++pieces == 10) runner.Stop();
  });
  EXPECT_EQ(pieces, 10);
  EXPECT_FALSE(emptyPiece);
}

TEST_F(ConsoleLookupTest, MissingProgramDeliversNothing) {
  ClassDosLookupRunner runner([](const std::string&) { return std::string(); });
  int pieces = 0;
  runner.ExecuteCommand(QStringLiteral("ip -4 neigh show"), [&](const QString&) { ++pieces; });
  EXPECT_EQ(pieces, 0);
}

// ---------------------------------------------------------------------------------------
// This machine: its own neighbour table (read only, nothing is probed) and interfaces.

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(LocalInterface, HolderOfAnAddressAndItsHardwareAddress) {
  const auto loopback = InterfaceHoldingAddress("127.0.0.1");
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->Name, "lo");
  EXPECT_EQ(MacFromHardwareAddress(loopback->HardwareAddress), "");
  EXPECT_FALSE(InterfaceHoldingAddress("127.0.0.2"));  // in 127/8, but held by nobody
  EXPECT_FALSE(InterfaceHoldingAddress("not an address"));
  EXPECT_FALSE(InterfaceHoldingAddress(""));

  const std::string local = LocalIPv4Address();
  const auto holder = InterfaceHoldingAddress(local);
  ASSERT_TRUE(holder) << local;
  // The kernel's own text for the interface's address, read another way.
  const std::string sysfs = ReadFirstLine("/sys/class/net/" + holder->Name + "/address");
  std::string bytes;
  for (std::uint8_t b : holder->HardwareAddress) {
    char pair[4];
    std::snprintf(pair, sizeof pair, bytes.empty() ? "%02X" : "-%02X", b);
    bytes += pair;
  }
  EXPECT_EQ(bytes, MacFromColonText(sysfs)) << holder->Name;
  const std::string expected = sysfs == "00:00:00:00:00:00" ? std::string() : MacFromColonText(sysfs);
  EXPECT_EQ(SystemLocalMac(local), expected);
}

TEST(ScanLookupsSystem, RunsAgainstThisMachine) {
  // Complete entries of the kernel's ARP table, read from /proc (not through ip).
  std::map<std::string, std::string> kernel;
  std::ifstream arp("/proc/net/arp");
  std::string line;
  std::getline(arp, line);  // column titles
  while (std::getline(arp, line)) {
    std::istringstream words(line);
    std::string address, type, flags, hw;
    words >> address >> type >> flags >> hw;
    if (std::stoul(flags, nullptr, 16) & 0x2) kernel[address] = MacFromColonText(hw);
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [address, mac] : kernel) rows.emplace_back(address, "");
  rows.emplace_back("127.0.0.2", "");                    // never a neighbour
  rows.emplace_back("127.0.0.3", "00-11-22-33-44-55");   // a worker's MAC
  const std::string local = LocalIPv4Address();
  rows.emplace_back(local, "");

  Harness h;
  h.table = Table(rows);
  ScanLookupHooks hooks;
  hooks.ShowStatusText = [&](const std::string& t) { h.events.push_back("status:" + t); };
  hooks.RenderGrid = [&] { h.events.push_back("grid"); };
  ScanLookups lookups(h.table, hooks);  // the system's runner, clock and interfaces
  lookups.StartArpLookup(QTime::currentTime().msecsSinceStartOfDay() / 1000);

  ASSERT_EQ(h.events.size(), 3u) << "ip -4 neigh show did not run to its end";
  EXPECT_EQ(h.events[0], "grid");
  EXPECT_EQ(h.events[1], "grid");
  EXPECT_EQ(h.events[2].rfind("status:Scanning finished:   ", 0), 0u) << h.events[2];
  EXPECT_EQ(MacOf(h.table, "127.0.0.2"), "");
  EXPECT_EQ(MacOf(h.table, "127.0.0.3"), "00-11-22-33-44-55");
  EXPECT_EQ(MacOf(h.table, local), SystemLocalMac(local).value_or("?"));
  // An entry can age out between the two reads; one that was read must agree.
  for (const auto& [address, mac] : kernel) {
    const std::string got = MacOf(h.table, address);
    if (!got.empty()) {
      EXPECT_EQ(got, mac) << address;
    }
  }
}

}  // namespace
}  // namespace korvane
