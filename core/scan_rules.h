#pragma once
// The scanner's plain rules: which addresses a range holds and in what order, how they
// are handed to workers, which rows of the result table the grid shows and how, the
// filters, the option texts and the comma-separated export lines. No Qt, no OS calls.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/worker_command.h"
#include "core/product.h"
#include "core/result.h"
#include "core/scan_table.h"

namespace korvane {

// The grid's scroll bar takes the last row index as a 16-bit signed value, so a scan
// holds at most this many addresses.
inline constexpr std::int64_t MaxScanAddresses = 32768;

// Rows of the grid at the window's design size, and the scroll bar's large change there.
// A taller window shows more rows; never fewer.
inline constexpr int GridRowCount = 26;

// Status texts of Text2.
inline constexpr std::string_view ScanningStatus = "Scanning ...";
inline constexpr std::string_view CompletionMark = "OK";  // every dispatched address reported
inline constexpr std::string_view ProductWebsiteAddress = ProductWebsite;
// Shown when a range holds no address (a part of the first address is above the same
// part of the last), instead of "Scanning ..." that nothing would ever end.
inline constexpr std::string_view NoAddressStatus =
    "No address in this range: a part of the first address is above the same part of the last";

// Appended to the typed text of a rejected range end.
inline constexpr std::string_view InvalidAddressSuffix = "  is an invalid IP address  ";

// ---------------------------------------------------------------------------------------
// Range enumeration

// The four parts of an address in normal form ("10.0.1.1" -> {10, 0, 1, 1}); nullopt
// for anything else.
using AddressParts = std::array<int, 4>;
std::optional<AddressParts> SplitAddressParts(std::string_view normalForm);

// Number of addresses of the range: four nested counting loops, the first part outermost,
// each from its first to its last value. The product of the four spans (last - first + 1),
// and 0 when any span is negative: 192.168.1.250 to 192.168.2.5 holds none.
std::int64_t RangeAddressCount(const AddressParts& first, const AddressParts& last);

// The addresses of the range in loop order: 10.0.1.1 to 10.0.2.3 gives 10.0.1.1,
// 10.0.1.2, 10.0.1.3, 10.0.2.1, 10.0.2.2, 10.0.2.3. Empty when the count is 0 or above
// MaxScanAddresses (a range the scanner refuses is never spelt out).
std::vector<std::string> RangeAddresses(const AddressParts& first, const AddressParts& last);

// The refusal of a range above MaxScanAddresses, naming the count and the limit.
std::string RangeTooLargeMessage(std::string_view first, std::string_view last, std::int64_t count);

// The text of the first (or the last) range field when it is no address.
std::string InvalidAddressMessage(std::string_view typedText);

// ---------------------------------------------------------------------------------------
// Dispatch

// One worker start: rows FirstRow .. FirstRow + Rows - 1 (Rows is 3 or 1).
struct WorkerLaunch {
  int FirstRow = 0;
  int Rows = 0;
  bool operator==(const WorkerLaunch&) const = default;
};

// The dispatch step of row `row` of a range of `count` addresses. Rows whose index is a
// multiple of 3 start a worker for three rows while more than 25 rows follow them; each
// of the last 26 rows that no such triple covered starts a worker of its own. Rows inside
// a triple start nothing. `lastTripleEnd` carries the last row of the latest triple
// (start with -1).
std::optional<WorkerLaunch> DispatchStep(int row, int count, int& lastTripleEnd);

// Every start of a range of `count` addresses, in order: 30 gives triples at rows 0 and
// 3, then singles for rows 6 to 29.
std::vector<WorkerLaunch> DispatchPlan(int count);

// The scan worker's command line: handle, the slots (address and row each; slots past
// those given stay empty), and the pause count ThreadRate.
// {h, [(10.0.0.1, 0)], 350} -> "h,10.0.0.1,0,,,,,350".
std::string ScanWorkerCommandLine(std::uint32_t handle, std::span<const WorkerSlot> workerSlots,
                                  int threadRate);

// ---------------------------------------------------------------------------------------
// Default range of the scanner window

// The range start proposed for a local address: the text up to and including a "." among
// its last four characters (the last one found from the end), followed by "0":
// 192.168.1.37 -> 192.168.1.0. Without a "." there, the text minus its last four
// characters (empty when shorter) and "0". Empty text stays empty.
std::string DefaultRangeStart(std::string_view localAddress);

// The range end for a start text: the text without its last character, then "255":
// 192.168.1.0 -> 192.168.1.255. Empty text stays empty.
std::string DefaultRangeEnd(std::string_view rangeStart);

// ---------------------------------------------------------------------------------------
// Grid

// Rows of ScanTable that the grid shows (indices, both ends included).
struct GridWindow {
  int First = 0;
  int Last = 0;
  bool operator==(const GridWindow&) const = default;
};

// The window for scroll value V and a grid of n rows (k = n - 1; k is 25 at the design
// size): rows 0..k when V < k and more than k rows were dispatched; else rows V-k..V
// (from 0 when V < k) when V > k-1 or more than k-1 rows were dispatched; else rows
// 0..scrollMaximum.
GridWindow ChooseGridWindow(int scrollValue, int dispatchTotal, int scrollMaximum, int gridRows = GridRowCount);

struct ScrollBounds {
  int Minimum = 0;
  int Maximum = 0;
  bool operator==(const ScrollBounds&) const = default;
};

// Scroll-bar bounds for `rowCount` shown rows in a grid of n rows: the maximum is the last
// row's index; the minimum is n - 1 (so the value, the last visible row, leaves a full
// page above it), or the maximum itself when there are fewer than n + 1 rows.
ScrollBounds GridScrollBounds(int rowCount, int gridRows = GridRowCount);

// Background of a grid row, 0xRRGGBB.
enum class RowColour : std::uint32_t {
  Cleared = 0xC0FFFF,  // light cyan: cleared, or beyond the data
  Pending = 0xFFC0FF,  // light pink: no report yet ("Ping ...")
  Dead = 0xFFFFC0,     // light yellow: no reply
  Alive = 0x80FF80,    // light green: a reply
  Lost = 0xD8D8D8,     // light grey: closed without a report (its worker was lost)
};
std::string RowColourText(RowColour colour);  // "#C0FFFF"

// The six texts of one grid row and its colour.
struct GridRow {
  int Position = -1;    // 0-based place in the shown order (No. shows it + 1); -1: cleared row
  std::string No;       // sTYPE: 1-based position and "." ("16.")
  std::string Address;  // sIP
  std::string Ping;     // sMS: "Ping ...", "Dead", "Lost" or "N ms" ("ARP": alive by the neighbour table)
  std::string Host;     // sHOST
  std::string Mac;      // sMAC
  std::string Ttl;      // sTTL
  std::string Reason;   // the row's tool tip (RowToolTip): why no reply came, or how a host was found
  RowColour Colour = RowColour::Cleared;
  bool operator==(const GridRow&) const = default;
};
// As many rows as the grid has (GridRowCount at the design size).
using GridRows = std::vector<GridRow>;

// How table row `index` is shown.
GridRow RowView(int index, const ScanRecord& record);

// A drawn grid: the rows, whole or up to where drawing stopped, and why it stopped.
struct GridDrawing {
  GridRows Rows;
  Status Complete;  // failed when drawing stopped early (the window shows it with " (11)")
};

// The grid of `gridRows` rows for a window of `table`: grid row r shows table row
// First + r; the other grid rows stay cleared. Drawing stops at the first index outside
// the table or past the last grid row, and says which.
GridDrawing DrawGridWindow(const ScanTable& table, GridWindow window, int gridRows = GridRowCount);
// The same for a view of `table` through an index map: shown row i is table row
// shown[i], numbered i + 1; an index outside `shown` ends the drawing as above.
GridDrawing DrawGridWindow(const ScanTable& table, std::span<const std::int32_t> shown, GridWindow window,
                           int gridRows = GridRowCount);

// Why a row has no reply, for its tool tip: the sweep's reason, "no reply" for a worker's
// "Dead", what happened to a lost row; empty for any other row.
std::string NoReplyReason(const ScanRecord& record);
// The row's tool tip: NoReplyReason, except that a dead row whose MAC is known says the
// host answers ARP and ignores ping, and a host found otherwise than by echo says how
// ("found by ARP", "found by TCP: port 443 accepted a connection").
std::string RowToolTip(const ScanRecord& record);

// The grid's columns, for sorting.
enum class GridColumn { No = 0, Address, Ping, Host, Mac, Ttl };
inline constexpr int GridColumnCount = 6;

// How the shown rows are ordered: by No. ascending is the scan's own order.
struct GridSort {
  GridColumn Column = GridColumn::No;
  bool Descending = false;
  bool operator==(const GridSort&) const = default;
};

// `rows` (indices into `table`, in their shown order) ordered by a column. Addresses by
// their numeric value (10.77.1.9 before 10.77.1.10), Ping and TTL by number, names and
// MACs by text ignoring ASCII case. Rows without a value come after all rows with one,
// in either direction: for Ping the "Dead" rows, then "Lost", then those still waiting;
// elsewhere the empty cells. Equal keys keep their shown order. No. orders by the
// position in `rows` (descending reverses it).
std::vector<std::int32_t> SortRowIndices(const ScanTable& table, std::span<const std::int32_t> rows, GridSort sort);

// ---------------------------------------------------------------------------------------
// Progress

// Seconds left of a scan that has `done` of `total` addresses in after `elapsedMs`, at
// the pace so far; -1 while there is nothing to go by (no address in, or under a second).
std::int64_t SecondsLeftEstimate(std::int64_t done, std::int64_t total, std::int64_t elapsedMs);
// "1234 / 4096" and, with an estimate, "  -  about 40 s left" ("about 2 min 5 s left").
std::string ScanProgressText(std::int64_t done, std::int64_t total, std::int64_t secondsLeft);
// The status after a scan that Stop ended: how long it ran and how many of its addresses
// got no answer (their rows still read "Ping ...").
std::string ScanStoppedCaption(std::int32_t seconds, std::int64_t notScanned);
// Rows 0 .. highest index - 1 of `table` that no result reached.
std::int64_t UnansweredRows(const ScanTable& table);

// ---------------------------------------------------------------------------------------
// Colours (0xRRGGBB)

// `preferred` when it reaches `ratio` against `background`; else the first mix of it
// toward black or white (whichever end reads better on the background) that does.
std::uint32_t ReadableTextColour(std::uint32_t preferred, std::uint32_t background, double ratio = 4.5);

// Address of a row, or empty text when the index is outside the table.
std::string RowAddress(const ScanTable& table, std::int64_t index);

// ---------------------------------------------------------------------------------------
// Filters

enum class ScanFilter {
  Active,    // rows with a reply: PingTime neither "Dead", "Lost" nor empty
  Inactive,  // rows without a reply: PingTime exactly "Dead"
  All,       // every row of the completed scan
};

struct FilteredTable {
  ScanTable Table;  // the kept rows in order, then one empty row
  int Kept = 0;     // rows kept (the new DispatchedCount)
};

// The rows of a completed scan's snapshot (rows 0 .. highest index - 1) that the filter
// keeps; the comparisons are exact, case-sensitive and untrimmed. Rows without a report
// are in neither Active nor Inactive. All gives the snapshot itself.
FilteredTable FilterSnapshot(const ScanTable& snapshot, ScanFilter mode);
// The same rows as an index map into `snapshot`, in order.
std::vector<std::int32_t> FilterRowIndices(const ScanTable& snapshot, ScanFilter mode);

// ---------------------------------------------------------------------------------------
// Options

// Program-wide scan options; they last as long as the process.
struct ScanOptions {
  int ScanDelay = 10;    // ms of pause after every dispatched address, 0..100 (Scan Speed = 100 - this)
  int ThreadRate = 350;  // pause count given to every worker, 0..1000
  // The sweep instead of workers: one socket, every address in flight ("Fast sweep",
  // korvane-cli scan --sweep). Off unless the user turns it on.
  bool FastSweep = false;
  int SweepRate = 1000;  // echoes per second of a sweep, 1 and up (korvane-cli scan --rate)
  // A second look at rows of a sweep whose echo got no answer ("Find hosts that ignore
  // ping", korvane-cli scan --find-all): ARP on the link, TCP connects behind a router.
  bool SweepArp = false;
  bool SweepTcp = false;
  std::vector<std::uint16_t> SweepTcpPorts = {443, 80, 22, 445, 3389};
  // The wait for each echo of a sweep, ms; 0: adaptive (from the round trips seen, at
  // most 1000 ms).
  int SweepTimeoutMs = 0;
};

// Scan Speed is taken within 0..100: a typed speed above 100 means no pause and one below
// 0 the longest pause (100 ms), so no typed value can make a long or negative sleep.
inline constexpr int MinScanSpeed = 0, MaxScanSpeed = 100;
// Thread Rate is taken within 0..1000, the range the dialog names.
inline constexpr int MinThreadRate = 0, MaxThreadRate = 1000;

// The number at the start of a typed text: leading spaces, an optional sign, digits and
// an optional fraction ("12.5ms" -> 12.5); 0 when the text starts with none.
double LeadingNumber(std::string_view text);

// Nearest integer, halves to the even neighbour (12.5 -> 12, 13.5 -> 14); saturates at
// the int range.
int RoundHalfEven(double value);

// ScanDelay from the Scan Speed text: 100 - the rounded number, the speed bounded to
// MinScanSpeed..MaxScanSpeed.
int ScanDelayFromSpeedText(std::string_view speedText);
// ThreadRate from its text: the rounded number, bounded to MinThreadRate..MaxThreadRate.
int ThreadRateFromText(std::string_view threadText);
// What the dialog shows for a ScanDelay: 100 - ScanDelay.
std::string ScanSpeedText(int scanDelay);
// The pause the dispatch actually sleeps for a ScanDelay: within 0..100 ms.
int BoundedScanDelay(int scanDelay);

// ---------------------------------------------------------------------------------------
// Text export

inline constexpr std::string_view TextExportHeader = "No,IP,Ping,Host Name,MAC Address,TTL";

// "k,Address,PingTime,HostName,MacAddress,Ttl": no spaces added, no quoting, PingTime as
// stored (digits, "Dead" or empty).
std::string TextExportLine(int number, const ScanRecord& record);

// The header and one line per row 0 .. highest index - 1 (the trailing empty row is left
// out), numbered from 1. Empty when the table has no rows (highest index 0): nothing
// to export.
std::vector<std::string> TextExportLines(const ScanTable& snapshot);

// A field added after the export's six (korvane-cli scan --vendor): as it is, or in
// double quotes with its quotes doubled when it holds a comma, a quote or a line break,
// so a vendor such as "Cisco Systems, Inc" stays one field.
std::string CsvField(std::string_view text);

}  // namespace korvane
