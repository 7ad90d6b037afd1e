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

// Rows of the grid, and the scroll bar's large change.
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

// The window for scroll value V: rows 0..25 when V < 25 and more than 25 rows were
// dispatched; else rows V-25..V (from 0 when V < 25) when V > 24 or more than 24 rows
// were dispatched; else rows 0..scrollMaximum.
GridWindow ChooseGridWindow(int scrollValue, int dispatchTotal, int scrollMaximum);

struct ScrollBounds {
  int Minimum = 0;
  int Maximum = 0;
  bool operator==(const ScrollBounds&) const = default;
};

// Scroll-bar bounds for `rowCount` shown rows: the maximum is the last row's index; the
// minimum is 25 (so the value, the last visible row, leaves a full page above it), or the
// maximum itself when there are fewer than 27 rows.
ScrollBounds GridScrollBounds(int rowCount);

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
  std::string No;       // sTYPE: 1-based position and "." ("16.")
  std::string Address;  // sIP
  std::string Ping;     // sMS: "Ping ...", "Dead", "Lost" or "N ms"
  std::string Host;     // sHOST
  std::string Mac;      // sMAC
  std::string Ttl;      // sTTL
  RowColour Colour = RowColour::Cleared;
  bool operator==(const GridRow&) const = default;
};
using GridRows = std::array<GridRow, GridRowCount>;

// How table row `index` is shown.
GridRow RowView(int index, const ScanRecord& record);

// A drawn grid: the rows, whole or up to where drawing stopped, and why it stopped.
struct GridDrawing {
  GridRows Rows{};
  Status Complete;  // failed when drawing stopped early (the window shows it with " (11)")
};

// The grid for a window of `table`: grid row r shows table row First + r; the other grid
// rows stay cleared. Drawing stops at the first index outside the table or past the 26th
// grid row, and says which.
GridDrawing DrawGridWindow(const ScanTable& table, GridWindow window);
// The same for a view of `table` through an index map: shown row i is table row
// shown[i], numbered i + 1; an index outside `shown` ends the drawing as above.
GridDrawing DrawGridWindow(const ScanTable& table, std::span<const std::int32_t> shown, GridWindow window);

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
