// libFuzzer entry for the two readers of another process's bytes: the report decoder
// with its handler, and the NetBIOS node status reader.
#include <cstddef>
#include <cstdint>

#include "core/node_status.h"
#include "core/scan_table.h"
#include "core/worker_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (std::optional<korvane::WorkerReport> report = korvane::DecodeReportDatagram(data, size)) {
    korvane::ProcessState process;
    korvane::ScanProgress scan;
    scan.Table.resize(size % 17);
    const auto receiver = size % 3 ? korvane::ReportWindow::Scan : korvane::ReportWindow::Ping;
    korvane::OnWorkerReport(*report, receiver, process, scan);
  }
  const std::uint16_t id = size >= 2 ? static_cast<std::uint16_t>((data[0] << 8) | data[1]) : 0;
  (void)korvane::ParseNodeStatusReply(data, size, id);
  return 0;
}
