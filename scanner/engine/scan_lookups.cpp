#include "scanner/engine/scan_lookups.h"

#include <QPointer>
#include <QTime>

#include "platform/process/program_search.h"
#include "core/mac_lookup.h"
#include "platform/process/event_yield.h"
#include "platform/net/local_mac.h"
#include "platform/net/resolver.h"

namespace korvane {

namespace {

// Event passes after each piece. The runner already lets events run 202 times per
// piece; a large count here would multiply with the pieces of a big table.
constexpr int kYieldsPerPiece = 1;

bool OnlySpaces(const QString& text) {
  for (const QChar c : text)
    if (c != QLatin1Char(' ')) return false;
  return true;
}

std::int32_t LocalSecondOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / 1000; }

}  // namespace

ClassDosLookupRunner::ClassDosLookupRunner(ClassDos::ProgramFinder findProgram)
    : dos_(stop_, findProgram ? std::move(findProgram) : ClassDos::ProgramFinder(FindProgram)) {}

void ClassDosLookupRunner::ExecuteCommand(const QString& commandLine, const PieceHandler& onPiece) {
  const QMetaObject::Connection connection =
      QObject::connect(&dos_, &ClassDos::ReceiveOutputs, [&onPiece](const QString& piece) { onPiece(piece); });
  dos_.ExecuteCommand(commandLine);
  QObject::disconnect(connection);
}

std::optional<std::string> SystemLocalMac(const std::string& address) {
  const std::optional<LocalInterface> holder = InterfaceHoldingAddress(address);
  if (!holder) return std::nullopt;
  return MacFromHardwareAddress(holder->HardwareAddress);
}

ScanLookups::ScanLookups(ScanTable& table, ScanLookupHooks hooks, ScanLookupConfig config, QObject* parent)
    : QObject(parent), table_(table), hooks_(std::move(hooks)), config_(std::move(config)) {
  if (!config_.NewRunner) config_.NewRunner = [] { return std::make_unique<ClassDosLookupRunner>(); };
  if (!config_.LocalMac) config_.LocalMac = SystemLocalMac;
  if (!config_.LocalHostAddress) config_.LocalHostAddress = LocalIPv4Address;
  if (!config_.SecondOfDay) config_.SecondOfDay = LocalSecondOfDay;
}

ScanLookups::~ScanLookups() {
  // A run still on the stack (the window closed during it) returns at its next step.
  if (objDOS_) objDOS_->Stop();
}

void ScanLookups::DetachRunner() {
  if (objDOS_) objDOS_->Stop();
  objDOS_.reset();
  ++runToken_;
}

void ScanLookups::StartArpLookup(std::int32_t scanStartSecond) {
  DetachRunner();  // a lookup of an earlier completion still running is cut off
  scanStartSecond_ = scanStartSecond;
  lookupOutput_.clear();
  lookupEvents_ = 0;
  lookupPhase_ = 0;
  lookupRow_ = -1;

  // The local reference keeps the runner alive until its run has returned, even when
  // the flow replaces objDOS_ or this object goes away meanwhile.
  const std::shared_ptr<LookupRunner> runner(config_.NewRunner());
  if (!runner) return;
  objDOS_ = runner;
  const std::uint64_t token = runToken_;
  const QPointer<ScanLookups> self(this);
  runner->ExecuteCommand(config_.NeighbourCommand, [self, token](const QString& piece) {
    if (self && self->runToken_ == token) self->ReceiveOutputs(piece);
  });
}

void ScanLookups::ReceiveOutputs(const QString& piece) {
  ++lookupEvents_;
  const bool ended = OnlySpaces(piece) || lookupEvents_ >= MaxLookupPieces ||
                     lookupOutput_.size() >= MaxLookupOutputChars;
  if (ended) {
    // The local MAC is read without a command, so only the table's output ends here.
    if (lookupPhase_ == 0) ApplyArpTable();
    return;
  }
  lookupOutput_ += piece;
  YieldEvents(kYieldsPerPiece);
}

void ScanLookups::ApplyArpTable() {
  // The output has ended (or was cut off by the bound): nothing more is read from it,
  // also not while the hooks below let events run.
  DetachRunner();
  if (IsSuperseded()) return;
  const auto macs = NeighbourMacs(lookupOutput_.toStdString());
  for (ScanRecord& row : table_) {
    if (!row.MacAddress.empty() || row.Address.size() <= 4) continue;
    const auto found = macs.find(row.Address);
    if (found != macs.end()) row.MacAddress = found->second;
  }
  // The redraw comes before the local lookup: a redraw of a scan whose every address
  // reported puts the completion mark "OK" into the status line, which would wipe the
  // finished caption if it came after it.
  const QPointer<ScanLookups> self(this);
  if (hooks_.RenderGrid) hooks_.RenderGrid();
  if (!self) return;
  StartLocalNbtLookup();
}

void ScanLookups::StartLocalNbtLookup() {
  DetachRunner();  // no runner of an earlier step reaches the local lookup
  const std::string local = config_.LocalHostAddress();
  if (local.empty()) return;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (!table_[i].MacAddress.empty() || table_[i].Address != local) continue;
    lookupRow_ = static_cast<std::int32_t>(i);
    lookupPhase_ = 1;
    lookupOutput_.clear();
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
  if (hooks_.RenderGrid) hooks_.RenderGrid();
  if (!self || IsSuperseded()) return;
  if (hooks_.ShowStatusText)
    hooks_.ShowStatusText(ScanFinishedCaption(ElapsedScanSeconds(scanStartSecond_, config_.SecondOfDay())));
}

}  // namespace korvane
