#include "scanner/engine/scan_lookups.h"

#include <QPointer>
#include <QTime>
#include <unordered_map>

#include "core/address_rules.h"
#include "core/mac_lookup.h"
#include "platform/net/local_mac.h"
#include "platform/net/resolver.h"

namespace korvane {

namespace {

std::int32_t LocalSecondOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / 1000; }

// Address text -> MAC of the entries that fill rows: IPv4, a state whose address the
// kernel trusts (what "ip -4 neigh show" lists with an address), and a six-byte address.
// An address on two interfaces keeps the MAC of its first entry.
std::unordered_map<std::string, std::string> UsableMacs(const std::vector<Neighbour>& neighbours) {
  std::unordered_map<std::string, std::string> macs;
  for (const Neighbour& n : neighbours) {
    if (!n.Address.IsV4() || !IsResolvedState(n.State)) continue;
    std::string mac = MacText(n.LinkAddress);
    // Keyed by the text the table's rows hold (the normal dotted form).
    if (!mac.empty()) macs.try_emplace(n.Address.ToString(), std::move(mac));
  }
  return macs;
}

}  // namespace

Result<std::vector<Neighbour>> SystemNeighbourTable() { return ReadNeighbourTable(NeighbourFamilies::IPv4); }

std::optional<std::string> SystemLocalMac(const std::string& address) {
  const std::optional<LocalInterface> holder = InterfaceHoldingAddress(address);
  if (!holder) return std::nullopt;
  return MacFromHardwareAddress(holder->HardwareAddress);
}

ScanLookups::ScanLookups(ScanTable& table, ScanLookupHooks hooks, ScanLookupConfig config, QObject* parent)
    : QObject(parent), table_(table), hooks_(std::move(hooks)), config_(std::move(config)) {
  if (!config_.ReadNeighbours) config_.ReadNeighbours = SystemNeighbourTable;
  if (!config_.LocalMac) config_.LocalMac = SystemLocalMac;
  // As text: the rows and the interface lookup still match addresses by their text.
  if (!config_.LocalHostAddress) config_.LocalHostAddress = [] { return LocalIPv4Address().ToString(); };
  if (!config_.SecondOfDay) config_.SecondOfDay = LocalSecondOfDay;
}

ScanLookups::~ScanLookups() = default;

void ScanLookups::StartArpLookup(std::int32_t scanStartSecond) {
  const std::uint64_t token = ++runToken_;
  scanStartSecond_ = scanStartSecond;
  lookupRow_ = -1;

  // A source that lets events run may outlive this object (the copy of the function
  // stays alive meanwhile), or see a later run start.
  const QPointer<ScanLookups> self(this);
  const NeighbourTableSource read = config_.ReadNeighbours;
  const Result<std::vector<Neighbour>> neighbours = read();
  if (!self || runToken_ != token) return;
  if (!neighbours) return;  // as a table that cannot be read: nothing changes
  ApplyArpTable(*neighbours);
}

void ScanLookups::ApplyArpTable(const std::vector<Neighbour>& neighbours) {
  if (IsSuperseded()) return;
  const auto macs = UsableMacs(neighbours);
  for (ScanRecord& row : table_) {
    if (!row.MacAddress.empty() || row.Address.size() <= 4) continue;
    const auto found = macs.find(row.Address);
    if (found != macs.end()) row.MacAddress = found->second;
  }
  // Told before the local lookup: a window's redraw of a scan whose every address
  // reported puts its completion mark into the status line, which would wipe what it
  // shows for Done if it came after it.
  const QPointer<ScanLookups> self(this);
  const std::uint64_t token = runToken_;
  Redraw();
  if (!self || runToken_ != token) return;
  StartLocalNbtLookup();
}

void ScanLookups::Redraw() {
  // A copy: the hook may delete this object, and with it hooks_, while it runs.
  if (const std::function<void()> changed = hooks_.RowsChanged) changed();
}

void ScanLookups::StartLocalNbtLookup() {
  const std::string local = config_.LocalHostAddress();
  if (local.empty()) return;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (!table_[i].MacAddress.empty() || table_[i].Address != local) continue;
    lookupRow_ = static_cast<std::int32_t>(i);
    ApplyNbtOutput(config_.LocalMac(local));
    return;
  }
}

void ScanLookups::ApplyNbtOutput(const std::optional<std::string>& localMac) {
  if (!localMac || IsSuperseded()) return;
  // The row is checked again: the table may have been rebuilt while events ran.
  if (lookupRow_ >= 0 && static_cast<std::size_t>(lookupRow_) < table_.size())
    table_[static_cast<std::size_t>(lookupRow_)].MacAddress = *localMac;
  // Shows the local MAC now rather than at some later redraw; the caption comes last.
  const QPointer<ScanLookups> self(this);
  const std::uint64_t token = runToken_;
  Redraw();
  if (!self || runToken_ != token || IsSuperseded()) return;
  if (hooks_.Done) hooks_.Done(ElapsedScanSeconds(scanStartSecond_, config_.SecondOfDay()));
}

}  // namespace korvane
