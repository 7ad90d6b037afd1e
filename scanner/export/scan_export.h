#pragma once
// The two exports of a completed scan (ScanSnapshot), as files: a spreadsheet (.xlsx,
// written with libxlsxwriter) and comma-separated text lines. QtCore only; the window
// chooses the path, shows the messages and opens the file, korvane-cli only writes it.
//
// Rows exported: snapshot rows 0 .. highest index - 1 (the trailing empty row is left
// out), numbered from 1; a snapshot of one row (no completed scan) has none.
// Both files replace the chosen file only once they are written whole: a failure leaves
// an existing file as it was.
#include <QDateTime>
#include <QString>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/scan_table.h"
#include "core/worker_report.h"

namespace korvane {

// What the window shows.
inline constexpr std::string_view ExportFailMessage = "Export Fail.   ";           // error icon
inline constexpr std::string_view NoRowsMessage = "No Password Record to Print. ";  // warning icon
inline constexpr std::string_view NoRowsTitle = "Psw Print";

// The sheet's header row and the date format of its time-stamp cell.
inline constexpr std::string_view SpreadsheetHeader[] = {"No", "IP", "Ping", "Host Name", "MAC Address", "TTL"};
inline constexpr std::string_view SpreadsheetDateFormat = "yyyy-mm-dd hh:mm:ss";

// Writes the spreadsheet to `path`:
// - with rows: row 1 the header (A to F), row k + 1 the number k in A (a number) and
//   Address, PingTime, HostName, MacAddress, Ttl in B to F (text, as stored, so "4"
//   and "Dead" alike are text; an empty value leaves its cell empty);
// - `now` in column B one row below the data with an empty row between (B1 when there
//   are no rows), as a date-time cell shown as yyyy-mm-dd hh:mm:ss;
// - each written column as wide as its longest text (the library cannot autofit).
// Fails, with the reason, when the file could not be written.
Status WriteScanXlsx(const QString& path, const ScanTable& snapshot, const QDateTime& now);

enum class TextExportOutcome {
  Written,  // the file holds the header and one line per row
  NoRows,   // no completed scan: nothing written (the window shows NoRowsMessage)
};

// Writes the header "No,IP,Ping,Host Name,MAC Address,TTL" and one line per row,
// "k,Address,PingTime,HostName,MacAddress,Ttl", each ended by LF, in UTF-8. Values are
// written as they are (no quoting), so a comma inside a host name shifts the fields
// after it on that line, as the lines always have. Fails, with the reason, when the
// file could not be written.
Result<TextExportOutcome> WriteScanText(const QString& path, const ScanTable& snapshot);

}  // namespace korvane
