/*
 * Holds the scan rules that need no window. It expands a range into addresses and plans how rows
 * are handed to workers. It picks and draws the visible slice of the result grid, sorts and
 * filters rows through index lists, and builds progress, colour, option and export text. A
 * ScanTable is treated as its address rows followed by one trailing record that is never counted,
 * filtered or exported, and FilterSnapshot keeps that shape. Sorting and filtering return row
 * indices, which DrawGridWindow maps back to records, using an empty record for indices outside
 * the table.
 */
#include "core/scan_rules.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <limits>

#include "core/address_rules.h"
#include "core/clean_text.h"
#include "core/liveness.h"
#include "core/contrast.h"
#include "core/ip_address.h"

namespace korvane {

// ---------------------------------------------------------------------------------------
// Range enumeration

std::optional<AddressParts> SplitAddressParts(std::string_view normalForm) {
  // Any text ParseDottedV4 rejects yields no parts.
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
  // An empty or oversized range gives no addresses; RangeAddressCount tells the two cases apart.
  if (count <= 0 || count > MaxScanAddresses) return addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  // The last octet varies fastest, so addresses come out in numeric order within the box.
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
  // The typed text is trimmed before the fixed suffix is added.
  return TrimSpaces(typedText) + std::string(InvalidAddressSuffix);
}

// ---------------------------------------------------------------------------------------
// Dispatch

// The last rows of a range get a worker each, so the newest rows report soonest.
constexpr int kSingleTailRows = 26;

// Called once per row, in order, with lastTripleEnd carried between calls (DispatchPlan starts it
// at -1). Trace with 30 rows: row 0 launches rows 0-2 and row 3 launches rows 3-5. Rows 4 and 5
// are in the tail but already covered, and rows 6 to 29 get one worker each.
std::optional<WorkerLaunch> DispatchStep(int row, int count, int& lastTripleEnd) {
  if (count - (row + 1) <= kSingleTailRows - 1) {  // one of the last 26 rows
    // A tail row already inside the last triple gets no second launch.
    if (row > lastTripleEnd) return WorkerLaunch{row, 1};
    return std::nullopt;
  }
  // Rows before the tail go in threes starting at multiples of 3, and a triple may run into the
  // tail.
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
  // Field layout: the handle, then an address and a row for each of WorkerSlotCount slots, then
  // the thread rate.
  std::string line = std::to_string(handle);
  for (std::size_t i = 0; i < static_cast<std::size_t>(WorkerSlotCount); ++i) {
    line += ',';
    // Slots beyond those given leave both fields empty, so the field count never changes; slots
    // past WorkerSlotCount are dropped.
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
  // Without such a dot the last four characters are dropped instead: "abcdefgh" → "abcd0".
  return std::string(localAddress.substr(0, n > 4 ? n - 4 : 0)) + "0";
}

std::string DefaultRangeEnd(std::string_view rangeStart) {
  if (rangeStart.empty()) return {};
  return std::string(rangeStart.substr(0, rangeStart.size() - 1)) + "255";
}

// ---------------------------------------------------------------------------------------
// Grid

GridWindow ChooseGridWindow(int scrollValue, int dispatchTotal, int scrollMaximum, int gridRows) {
  const int v = scrollValue;
  // k is the last grid row index, and the window is an inclusive row range of at most k + 1 rows.
  const int k = std::max(gridRows, 1) - 1;  // 25 at the design size
  // With gridRows 26 (k = 25), scroll 10 with 100 dispatched rows shows rows 0-25.
  if (v < k && dispatchTotal > k) return {0, k};
  // Scroll 40 shows rows 15-40, ending at the scroll value; scroll 10 with 25 dispatched rows
  // shows rows 0-10.
  if (v > k - 1 || dispatchTotal > k - 1) return {v < k ? 0 : v - k, v};
  // When rows are fewer than the grid holds, the window runs from 0 to the scroll maximum.
  return {0, scrollMaximum};
}

ScrollBounds GridScrollBounds(int rowCount, int gridRows) {
  const int maximum = rowCount - 1;
  const int k = std::max(gridRows, 1) - 1;
  // With gridRows 26, 10 rows give {9, 9} and 100 rows give {25, 99}. The first value is capped at
  // k, and the second is the last row index.
  return {maximum < k + 1 ? maximum : k, maximum};
}

std::string RowColourText(RowColour colour) {
  char text[8];
  // Formats the enumerator's value as "#" followed by six upper-case hex digits.
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour));
  return text;
}

GridRow RowView(int index, const ScanRecord& record) {
  GridRow row;
  row.Position = index;
  row.Reason = RowToolTip(record);
  // One-based number with a dot, e.g. index 0 → "1."; widening keeps index INT_MAX from
  // overflowing.
  row.No = std::to_string(static_cast<std::int64_t>(index) + 1) + ".";
  row.Address = record.Address;
  row.Host = record.HostName;
  row.Mac = record.MacAddress;
  row.Ttl = record.Ttl;
  // Trimmed only for the comparisons; a "Dead" row shows its text as stored.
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
    // A host only the neighbour table vouches for has no round trip to show.
    row.Ping = record.RttUs < 0 && record.Via == ViaArp ? std::string("ARP") : ping + " ms";
    row.Colour = RowColour::Alive;
  }
  return row;
}

namespace {

// Grid rows for the window, with `count` shown rows and `rowAt` giving shown row i.
template <class RowAt>
GridDrawing DrawShownRows(std::int64_t count, RowAt rowAt, GridWindow window, int gridRows) {
  GridDrawing drawing;
  // Rows is always gridRows long, and slots the window does not reach stay default.
  drawing.Rows.resize(static_cast<std::size_t>(std::max(gridRows, 0)));
  for (std::int64_t i = window.First; i <= window.Last; ++i) {
    const std::int64_t r = i - window.First;
    // A window wider than the grid stops with a failure, and rows drawn before it are kept.
    if (r >= gridRows) {
      drawing.Complete = Fail("Grid row " + std::to_string(r) + " does not exist");
      break;
    }
    // A window reaching outside the shown rows, such as a negative First, also stops with a
    // failure.
    if (i < 0 || i >= count) {
      drawing.Complete = Fail("Row " + std::to_string(i) + " is outside the scan table");
      break;
    }
    drawing.Rows[static_cast<std::size_t>(r)] = RowView(static_cast<int>(i), rowAt(static_cast<std::size_t>(i)));
  }
  return drawing;
}

}  // namespace

GridDrawing DrawGridWindow(const ScanTable& table, GridWindow window, int gridRows) {
  return DrawShownRows(
      static_cast<std::int64_t>(table.size()), [&](std::size_t i) -> const ScanRecord& { return table[i]; },
      window, gridRows);
}

GridDrawing DrawGridWindow(const ScanTable& table, std::span<const std::int32_t> shown, GridWindow window,
                           int gridRows) {
  // An index map made from another table may point past this one: such a row shows empty.
  static const ScanRecord kNoRow{};
  return DrawShownRows(
      static_cast<std::int64_t>(shown.size()),
      [&](std::size_t i) -> const ScanRecord& {
        // A negative index becomes a huge size_t here and so also lands on kNoRow.
        const auto row = static_cast<std::size_t>(shown[i]);
        return row < table.size() ? table[row] : kNoRow;
      },
      window, gridRows);
}

std::string NoReplyReason(const ScanRecord& record) {
  const std::string ping = TrimSpaces(record.PingTime);
  // A dead row without a recorded reason reads "no reply".
  if (ping == "Dead") return record.Reason.empty() ? std::string("no reply") : record.Reason;
  if (ping == LostPingTime) return "no report: the worker ended or its time ran out without one";
  // Rows with a time, and rows still pending, have no reason.
  return {};
}

std::string RowToolTip(const ScanRecord& record) {
  const std::string ping = TrimSpaces(record.PingTime);
  // A dead row with a MAC: the neighbour table knows the host, which ignores echo.
  if (ping == "Dead" && !record.MacAddress.empty())
    return "answers ARP (MAC " + record.MacAddress + "), ignores ping";
  // An empty Via or ViaEcho leaves the reply state to decide the text.
  if (record.Via.empty() || record.Via == ViaEcho) return NoReplyReason(record);
  if (record.Via == ViaArp) return "found by ARP: ignores ping";
  const bool refused = record.Via.starts_with("tcp-rst:");
  // "tcp:443" gives port "443"; "tcp-rst:22" gives port "22", marked refused.
  const std::string port = record.Via.substr(record.Via.find(':') + 1);
  return refused ? "found by TCP: port " + port + " refused the connection; ignores ping"
                 : "found by TCP: port " + port + " accepted a connection; ignores ping";
}

namespace {

// A row's sort key: rows of a lower group come first whatever the direction; within the
// value group, by number or by text.
struct SortKey {
  int Group = 0;           // 0: has a value; higher: the kinds of rows without one
  std::uint64_t Number = 0;
  std::string Text;
};

std::optional<std::uint64_t> DecimalNumber(std::string_view text) {
  // At most 18 digits keeps the value below 10^18, so it cannot overflow uint64. "12.5", "-3" and
  // "" give no number.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string FoldedCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

SortKey KeyOf(const ScanRecord& record, GridColumn column) {
  SortKey key;
  switch (column) {
    case GridColumn::No:
      break;
    case GridColumn::Address:
      if (const auto parts = SplitAddressParts(record.Address)) {
        for (int part : *parts) key.Number = key.Number * 256 + static_cast<std::uint64_t>(part);
      } else {
        // Unparsable addresses sort after valid ones, by text; empty ones come last.
        key.Group = record.Address.empty() ? 2 : 1;
        key.Text = record.Address;
      }
      break;
    case GridColumn::Ping: {
      const std::string ping = TrimSpaces(record.PingTime);
      // Group order: whole numbers first, then dead rows and other words, then lost rows, then
      // pending ones.
      if (const auto ms = DecimalNumber(ping)) key.Number = *ms;
      else if (ping == "Dead") key.Group = 1;
      else if (ping == LostPingTime) key.Group = 2;
      else if (ping.empty()) key.Group = 3;
      else key.Group = 1;  // another word: with the rows without a reply
      break;
    }
    case GridColumn::Host:
    case GridColumn::Mac: {
      const std::string& text = column == GridColumn::Host ? record.HostName : record.MacAddress;
      // Empty names or MACs sort after every row that has one.
      if (text.empty()) key.Group = 1;
      else key.Text = FoldedCase(text);
      break;
    }
    case GridColumn::Ttl:
      if (const auto ttl = DecimalNumber(TrimSpaces(record.Ttl))) key.Number = *ttl;
      else key.Group = 1;
      break;
  }
  return key;
}

}  // namespace

std::vector<std::int32_t> SortRowIndices(const ScanTable& table, std::span<const std::int32_t> rows, GridSort sort) {
  std::vector<std::int32_t> order(rows.begin(), rows.end());
  // The No column is the table order itself, so only reversing is needed.
  if (sort.Column == GridColumn::No) {
    if (sort.Descending) std::reverse(order.begin(), order.end());
    return order;
  }
  static const ScanRecord kNoRow{};
  std::vector<SortKey> keys;
  keys.reserve(order.size());
  for (std::int32_t row : order) {
    const auto at = static_cast<std::size_t>(row);
    // An index outside the table is keyed as an empty record.
    keys.push_back(KeyOf(row >= 0 && at < table.size() ? table[at] : kNoRow, sort.Column));
  }
  // Sorting positions into keys rather than rows lets each key be computed only once.
  std::vector<std::size_t> place(order.size());
  for (std::size_t i = 0; i < place.size(); ++i) place[i] = i;
  std::stable_sort(place.begin(), place.end(), [&](std::size_t a, std::size_t b) {
    const SortKey& x = keys[a];
    const SortKey& y = keys[b];
    // Groups compare ascending even when Descending is set, so rows without a value stay at the
    // bottom.
    if (x.Group != y.Group) return x.Group < y.Group;
    // Unparsable addresses sort by text ascending in either direction.
    if (x.Group != 0 && sort.Column == GridColumn::Address && x.Group == 1) return x.Text < y.Text;
    if (x.Group != 0) return false;  // rows without a value keep their order
    // Within group 0 the number decides first, then the text. Descending tests greater instead of
    // negating less, so equal keys stay unordered, as stable_sort's strict ordering needs.
    const bool less = x.Number != y.Number ? x.Number < y.Number : x.Text < y.Text;
    const bool greater = x.Number != y.Number ? x.Number > y.Number : x.Text > y.Text;
    return sort.Descending ? greater : less;
  });
  std::vector<std::int32_t> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : place) sorted.push_back(order[i]);
  return sorted;
}

// ---------------------------------------------------------------------------------------
// Progress

std::int64_t SecondsLeftEstimate(std::int64_t done, std::int64_t total, std::int64_t elapsedMs) {
  // No estimate is given before the first second has passed or before any row is done.
  if (done <= 0 || total <= 0 || elapsedMs < 1000) return -1;
  if (done >= total) return 0;
  // Linear: elapsed time per done row times rows left. With 50 of 200 done after 10000 ms: 10000 *
  // 150 / 50 / 1000 = 30 s. long double keeps the product from overflowing int64.
  const long double left = static_cast<long double>(elapsedMs) * static_cast<long double>(total - done) /
                           static_cast<long double>(done) / 1000.0L;
  // Rounded up, so any fraction counts as a whole second.
  return static_cast<std::int64_t>(std::ceil(left));
}

std::string ScanProgressText(std::int64_t done, std::int64_t total, std::int64_t secondsLeft) {
  std::string text = std::to_string(done) + " / " + std::to_string(total);
  if (secondsLeft < 0) return text;
  if (secondsLeft >= 100 * 3600) return text;  // no pace worth telling
  text += "  -  about ";
  // 3725 s reads "1 h 2 min left"; 125 s reads "2 min 5 s left".
  if (secondsLeft >= 3600)
    text += std::to_string(secondsLeft / 3600) + " h " + std::to_string(secondsLeft % 3600 / 60) + " min left";
  else if (secondsLeft >= 60)
    text += std::to_string(secondsLeft / 60) + " min " + std::to_string(secondsLeft % 60) + " s left";
  else
    text += std::to_string(secondsLeft) + " s left";
  return text;
}

std::string ScanStoppedCaption(std::int32_t seconds, std::int64_t notScanned) {
  return "Scan stopped:   " + std::to_string(seconds) + "  Second   -   " + std::to_string(notScanned) +
         (notScanned == 1 ? " address" : " addresses") + " not scanned";
}

std::int64_t UnansweredRows(const ScanTable& table) {
  std::int64_t count = 0;
  // The last record is the trailing one and is not counted.
  for (std::size_t i = 0; i + 1 < table.size(); ++i)
    if (!table[i].Answered) ++count;
  return count;
}

// ---------------------------------------------------------------------------------------
// Colours

std::uint32_t ReadableTextColour(std::uint32_t preferred, std::uint32_t background, double ratio) {
  if (ContrastRatio(preferred, background) >= ratio) return preferred;
  // Mixing heads toward black or white, whichever BetterTextColour picks against this background.
  const std::uint32_t end = BetterTextColour(background, 0x000000, 0xFFFFFF);
  auto mix = [](std::uint32_t a, std::uint32_t b, int step) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
      const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
      // Each channel moves step sixteenths of the way: 0x80 toward 0xFF at step 8 gives 0x80 +
      // 127*8/16 = 0xBF.
      out |= static_cast<std::uint32_t>(ca + (cb - ca) * step / 16) << shift;
    }
    return out;
  };
  // Returns the first mix that meets the ratio, changing the colour as little as the steps allow;
  // if none does, the pure end colour.
  for (int step = 1; step < 16; ++step) {
    const std::uint32_t candidate = mix(preferred, end, step);
    if (ContrastRatio(candidate, background) >= ratio) return candidate;
  }
  return end;
}

std::string RowAddress(const ScanTable& table, std::int64_t index) {
  // Indices outside the table give empty text.
  if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return {};
  return table[static_cast<std::size_t>(index)].Address;
}

// ---------------------------------------------------------------------------------------
// Filters

std::vector<std::int32_t> FilterRowIndices(const ScanTable& snapshot, ScanFilter mode) {
  std::vector<std::int32_t> kept;
  // Leaves out the trailing record; an empty snapshot has no rows.
  const std::size_t rows = snapshot.empty() ? 0 : snapshot.size() - 1;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string& ping = snapshot[i].PingTime;
    // Active keeps rows with a time, that is neither dead, lost nor pending. Any mode other than
    // All and Active keeps dead rows only. PingTime is compared as stored.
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
    // All copies everything, and an empty snapshot still gets its trailing record, so Kept is
    // never negative.
    result.Table = snapshot;
    if (result.Table.empty()) result.Table.emplace_back();
    result.Kept = static_cast<int>(result.Table.size()) - 1;
    return result;
  }
  for (const std::int32_t i : FilterRowIndices(snapshot, mode)) result.Table.push_back(snapshot[static_cast<std::size_t>(i)]);
  result.Kept = static_cast<int>(result.Table.size());
  // A filtered table gets a fresh trailing record after the kept rows.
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
  // One sign is taken: "  +12.5x" → 12.5, "-3" → -3, "" → 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Far beyond every bound the options apply; keeps the value finite.
    if (value < 1e15) value = value * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    // Reading ends at the first non-digit, so a second '.' ends the number.
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

int RoundHalfEven(double value) {
  // NaN fails the self-comparison and gives 0.
  if (!(value == value)) return 0;
  // Saturates at int's bounds before the cast.
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  const double floor = std::floor(value);
  const double diff = value - floor;
  double rounded = floor;
  if (diff > 0.5) {
    rounded = floor + 1;
  } else if (diff == 0.5) {
    // Exact halves go to the even neighbour: 2.5 → 2, 3.5 → 4, -2.5 → -2 (floor -3 is odd).
    rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
  }
  return static_cast<int>(rounded);
}

int ScanDelayFromSpeedText(std::string_view speedText) {
  const int speed = std::clamp(RoundHalfEven(LeadingNumber(speedText)), MinScanSpeed, MaxScanSpeed);
  // Speed and delay add up to 100: speed 70 gives delay 30.
  return 100 - speed;
}

int ThreadRateFromText(std::string_view threadText) {
  return std::clamp(RoundHalfEven(LeadingNumber(threadText)), MinThreadRate, MaxThreadRate);
}

// Inverse of ScanDelayFromSpeedText; widening keeps 100 minus a very negative delay from
// overflowing.
std::string ScanSpeedText(int scanDelay) { return std::to_string(100 - static_cast<std::int64_t>(scanDelay)); }

// Clamps to the delays that the allowed speeds map to.
int BoundedScanDelay(int scanDelay) { return std::clamp(scanDelay, 100 - MaxScanSpeed, 100 - MinScanSpeed); }

// ---------------------------------------------------------------------------------------
// Text export

std::string CsvField(std::string_view raw) {
  const std::string text = SpreadsheetSafe(raw);
  // Quoting is needed only for a comma, quote or line break; otherwise the field goes out as is.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // Quotes are doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string TextExportLine(int number, const ScanRecord& record) {
  // Fields are joined with bare commas and not quoted, and the address does not go through
  // SpreadsheetSafe.
  return std::to_string(number) + ',' + record.Address + ',' + SpreadsheetSafe(record.PingTime) + ',' +
         SpreadsheetSafe(record.HostName) + ',' + SpreadsheetSafe(record.MacAddress) + ',' +
         SpreadsheetSafe(record.Ttl);
}

std::vector<std::string> TextExportLines(const ScanTable& snapshot) {
  std::vector<std::string> lines;
  // A snapshot holding only the trailing record, or nothing, exports no lines, not even the
  // header.
  if (snapshot.size() <= 1) return lines;
  lines.reserve(snapshot.size());
  lines.emplace_back(TextExportHeader);
  // One numbered line per address row, starting at 1, leaving out the trailing record.
  for (std::size_t i = 0; i + 1 < snapshot.size(); ++i)
    lines.push_back(TextExportLine(static_cast<int>(i) + 1, snapshot[i]));
  return lines;
}

}  // namespace korvane
