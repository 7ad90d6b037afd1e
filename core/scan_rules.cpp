#include "core/scan_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/address_rules.h"
#include "core/clean_text.h"
#include "core/ip_address.h"

namespace korvane {

// ---------------------------------------------------------------------------------------
// Range enumeration

std::optional<AddressParts> SplitAddressParts(std::string_view normalForm) {
  const std::optional<IpAddress> address = ParseDottedV4(normalForm);
  if (!address) return std::nullopt;
  const std::uint32_t value = address->V4Value();
  return AddressParts{static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 255),
                      static_cast<int>((value >> 8) & 255), static_cast<int>(value & 255)};
}

std::int64_t RangeAddressCount(const AddressParts& first, const AddressParts& last) {
  std::int64_t count = 1;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::int64_t span = static_cast<std::int64_t>(last[i]) - first[i] + 1;
    if (span <= 0) return 0;
    count *= span;
  }
  return count;
}

std::vector<std::string> RangeAddresses(const AddressParts& first, const AddressParts& last) {
  std::vector<std::string> addresses;
  const std::int64_t count = RangeAddressCount(first, last);
  if (count <= 0 || count > MaxScanAddresses) return addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (int a = first[0]; a <= last[0]; ++a)
    for (int b = first[1]; b <= last[1]; ++b)
      for (int c = first[2]; c <= last[2]; ++c)
        for (int d = first[3]; d <= last[3]; ++d)
          addresses.push_back(std::to_string(a) + '.' + std::to_string(b) + '.' +
                              std::to_string(c) + '.' + std::to_string(d));
  return addresses;
}

std::string RangeTooLargeMessage(std::string_view first, std::string_view last, std::int64_t count) {
  return std::string(first) + " to " + std::string(last) + " holds " + std::to_string(count) +
         " addresses; a scan can take at most " + std::to_string(MaxScanAddresses) + ".";
}

std::string InvalidAddressMessage(std::string_view typedText) {
  return TrimSpaces(typedText) + std::string(InvalidAddressSuffix);
}

// ---------------------------------------------------------------------------------------
// Dispatch

// The last rows of a range get a worker each, so the newest rows report soonest.
constexpr int kSingleTailRows = 26;

std::optional<WorkerLaunch> DispatchStep(int row, int count, int& lastTripleEnd) {
  if (count - (row + 1) <= kSingleTailRows - 1) {  // one of the last 26 rows
    if (row > lastTripleEnd) return WorkerLaunch{row, 1};
    return std::nullopt;
  }
  if (row % 3 == 0) {
    lastTripleEnd = row + 2;
    return WorkerLaunch{row, 3};
  }
  return std::nullopt;
}

std::vector<WorkerLaunch> DispatchPlan(int count) {
  std::vector<WorkerLaunch> plan;
  int lastTripleEnd = -1;
  for (int row = 0; row < count; ++row)
    if (auto launch = DispatchStep(row, count, lastTripleEnd)) plan.push_back(*launch);
  return plan;
}

std::string ScanWorkerCommandLine(std::uint32_t handle, std::span<const WorkerSlot> workerSlots,
                                  int threadRate) {
  std::string line = std::to_string(handle);
  for (std::size_t i = 0; i < static_cast<std::size_t>(WorkerSlotCount); ++i) {
    line += ',';
    if (i < workerSlots.size()) line += workerSlots[i].Address;
    line += ',';
    if (i < workerSlots.size()) line += workerSlots[i].Row;
  }
  line += ',';
  line += std::to_string(threadRate);
  return line;
}

// ---------------------------------------------------------------------------------------
// Default range

std::string DefaultRangeStart(std::string_view localAddress) {
  if (localAddress.empty()) return {};
  const std::size_t n = localAddress.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    if (localAddress[n - back] == '.') return std::string(localAddress.substr(0, n - back + 1)) + "0";
  }
  return std::string(localAddress.substr(0, n > 4 ? n - 4 : 0)) + "0";
}

std::string DefaultRangeEnd(std::string_view rangeStart) {
  if (rangeStart.empty()) return {};
  return std::string(rangeStart.substr(0, rangeStart.size() - 1)) + "255";
}

// ---------------------------------------------------------------------------------------
// Grid

GridWindow ChooseGridWindow(int scrollValue, int dispatchTotal, int scrollMaximum) {
  const int v = scrollValue;
  if (v < 25 && dispatchTotal > 25) return {0, 25};
  if (v > 24 || dispatchTotal > 24) return {v < 25 ? 0 : v - 25, v};
  return {0, scrollMaximum};
}

ScrollBounds GridScrollBounds(int rowCount) {
  const int maximum = rowCount - 1;
  return {maximum < 26 ? maximum : 25, maximum};
}

std::string RowColourText(RowColour colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour));
  return text;
}

GridRow RowView(int index, const ScanRecord& record) {
  GridRow row;
  row.No = std::to_string(static_cast<std::int64_t>(index) + 1) + ".";
  row.Address = record.Address;
  row.Host = record.HostName;
  row.Mac = record.MacAddress;
  row.Ttl = record.Ttl;
  const std::string ping = TrimSpaces(record.PingTime);
  if (ping == "Dead") {
    row.Ping = record.PingTime;
    row.Colour = RowColour::Dead;
  } else if (ping == LostPingTime) {
    row.Ping = ping;
    row.Colour = RowColour::Lost;
  } else if (ping.empty()) {
    row.Ping = "Ping ...";
    row.Colour = RowColour::Pending;
  } else {
    row.Ping = ping + " ms";
    row.Colour = RowColour::Alive;
  }
  return row;
}

namespace {

// Grid rows for the window, with `count` shown rows and `rowAt` giving shown row i.
template <class RowAt>
GridDrawing DrawShownRows(std::int64_t count, RowAt rowAt, GridWindow window) {
  GridDrawing drawing;
  for (std::int64_t i = window.First; i <= window.Last; ++i) {
    const std::int64_t r = i - window.First;
    if (r >= GridRowCount) {
      drawing.Complete = Fail("Grid row " + std::to_string(r) + " does not exist");
      break;
    }
    if (i < 0 || i >= count) {
      drawing.Complete = Fail("Row " + std::to_string(i) + " is outside the scan table");
      break;
    }
    drawing.Rows[static_cast<std::size_t>(r)] = RowView(static_cast<int>(i), rowAt(static_cast<std::size_t>(i)));
  }
  return drawing;
}

}  // namespace

GridDrawing DrawGridWindow(const ScanTable& table, GridWindow window) {
  return DrawShownRows(
      static_cast<std::int64_t>(table.size()), [&](std::size_t i) -> const ScanRecord& { return table[i]; },
      window);
}

GridDrawing DrawGridWindow(const ScanTable& table, std::span<const std::int32_t> shown, GridWindow window) {
  // An index map made from another table may point past this one: such a row shows empty.
  static const ScanRecord kNoRow{};
  return DrawShownRows(
      static_cast<std::int64_t>(shown.size()),
      [&](std::size_t i) -> const ScanRecord& {
        const auto row = static_cast<std::size_t>(shown[i]);
        return row < table.size() ? table[row] : kNoRow;
      },
      window);
}

std::string RowAddress(const ScanTable& table, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return {};
  return table[static_cast<std::size_t>(index)].Address;
}

// ---------------------------------------------------------------------------------------
// Filters

std::vector<std::int32_t> FilterRowIndices(const ScanTable& snapshot, ScanFilter mode) {
  std::vector<std::int32_t> kept;
  const std::size_t rows = snapshot.empty() ? 0 : snapshot.size() - 1;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string& ping = snapshot[i].PingTime;
    const bool keep = mode == ScanFilter::All ? true
                      : mode == ScanFilter::Active ? (ping != "Dead" && ping != LostPingTime && !ping.empty())
                                                   : ping == "Dead";
    if (keep) kept.push_back(static_cast<std::int32_t>(i));
  }
  return kept;
}

FilteredTable FilterSnapshot(const ScanTable& snapshot, ScanFilter mode) {
  FilteredTable result;
  if (mode == ScanFilter::All) {
    result.Table = snapshot;
    if (result.Table.empty()) result.Table.emplace_back();
    result.Kept = static_cast<int>(result.Table.size()) - 1;
    return result;
  }
  for (const std::int32_t i : FilterRowIndices(snapshot, mode)) result.Table.push_back(snapshot[static_cast<std::size_t>(i)]);
  result.Kept = static_cast<int>(result.Table.size());
  result.Table.emplace_back();
  return result;
}

// ---------------------------------------------------------------------------------------
// Options

double LeadingNumber(std::string_view text) {
  // Kept by hand: from_chars takes no '+' or blanks, reads "1e5" and "inf", and reads on past 1e15.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Far beyond every bound the options apply; keeps the value finite.
    if (value < 1e15) value = value * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

int RoundHalfEven(double value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  const double floor = std::floor(value);
  const double diff = value - floor;
  double rounded = floor;
  if (diff > 0.5) {
    rounded = floor + 1;
  } else if (diff == 0.5) {
    rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
  }
  return static_cast<int>(rounded);
}

int ScanDelayFromSpeedText(std::string_view speedText) {
  const int speed = std::clamp(RoundHalfEven(LeadingNumber(speedText)), MinScanSpeed, MaxScanSpeed);
  return 100 - speed;
}

int ThreadRateFromText(std::string_view threadText) {
  return std::clamp(RoundHalfEven(LeadingNumber(threadText)), MinThreadRate, MaxThreadRate);
}

std::string ScanSpeedText(int scanDelay) { return std::to_string(100 - static_cast<std::int64_t>(scanDelay)); }

int BoundedScanDelay(int scanDelay) { return std::clamp(scanDelay, 100 - MaxScanSpeed, 100 - MinScanSpeed); }

// ---------------------------------------------------------------------------------------
// Text export

std::string CsvField(std::string_view raw) {
  const std::string text = SpreadsheetSafe(raw);
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string TextExportLine(int number, const ScanRecord& record) {
  return std::to_string(number) + ',' + record.Address + ',' + SpreadsheetSafe(record.PingTime) + ',' +
         SpreadsheetSafe(record.HostName) + ',' + SpreadsheetSafe(record.MacAddress) + ',' +
         SpreadsheetSafe(record.Ttl);
}

std::vector<std::string> TextExportLines(const ScanTable& snapshot) {
  std::vector<std::string> lines;
  if (snapshot.size() <= 1) return lines;
  lines.reserve(snapshot.size());
  lines.emplace_back(TextExportHeader);
  for (std::size_t i = 0; i + 1 < snapshot.size(); ++i)
    lines.push_back(TextExportLine(static_cast<int>(i) + 1, snapshot[i]));
  return lines;
}

}  // namespace korvane
