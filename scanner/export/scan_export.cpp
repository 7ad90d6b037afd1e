#include "scanner/export/scan_export.h"

#include <xlsxwriter.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/ip_address.h"
#include "core/scan_rules.h"
#include "platform/files/atomic_file.h"

namespace korvane {

namespace {

constexpr int kColumns = 6;        // A to F
constexpr double kMaxWidth = 255;  // the widest column a sheet allows

// Width in characters, as the sheet counts them (not bytes).
int TextWidth(const std::string& text) { return static_cast<int>(QString::fromStdString(text).size()); }

// Writes `bytes` to `path` through a temporary file that replaces it only once complete;
// a symbolic link at the path stays and the file it leads to is replaced.
Status ReplaceFile(const QString& path, const QByteArray& bytes) {
  return ReplaceFileAtomically(QFile::encodeName(path).toStdString(),
                               std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               {.mode = std::nullopt, .followSymlink = true});
}

// The workbook as libxlsxwriter builds it; closed (and freed) exactly once.
class Workbook {
 public:
  Workbook(const std::string& file, const std::string& tmpdir) {
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    book_ = workbook_new_opt(file.c_str(), &options);
  }
  ~Workbook() {
    if (book_) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  lxw_workbook* get() const { return book_; }
  lxw_error Close() {
    lxw_workbook* book = book_;
    book_ = nullptr;
    return book ? workbook_close(book) : LXW_ERROR_MEMORY_MALLOC_FAILED;
  }

 private:
  lxw_workbook* book_ = nullptr;
};

// Fills one sheet: the cells, the time stamp and the column widths. Keeps the first
// failure of the library.
class SheetWriter {
 public:
  SheetWriter(lxw_worksheet* sheet, lxw_format* dateFormat) : sheet_(sheet), dateFormat_(dateFormat) {}

  void Rows(const ScanTable& snapshot) {
    const std::size_t rows = snapshot.size() > 1 ? snapshot.size() - 1 : 0;
    if (rows == 0) return;
    for (int c = 0; c < kColumns; ++c) Text(0, static_cast<lxw_col_t>(c), std::string(SpreadsheetHeader[c]));
    for (std::size_t k = 1; k <= rows; ++k) {
      const ScanRecord& record = snapshot[k - 1];
      const auto row = static_cast<lxw_row_t>(k);
      Check(worksheet_write_number(sheet_, row, 0, static_cast<double>(k), nullptr));
      widths_[0] = std::max(widths_[0], TextWidth(std::to_string(k)));
      Text(row, 1, record.Address);
      NumberOrText(row, 2, record.PingTime);
      Text(row, 3, record.HostName);
      Text(row, 4, record.MacAddress);
      NumberOrText(row, 5, record.Ttl);
    }
    stampRow_ = static_cast<lxw_row_t>(rows + 2);  // one empty row below the data
  }

  void Stamp(const QDateTime& now) {
    const QDate day = now.date();
    const QTime time = now.time();
    lxw_datetime stamp{day.year(), day.month(), day.day(), time.hour(), time.minute(),
                       static_cast<double>(time.second())};
    Check(worksheet_write_datetime(sheet_, stampRow_, 1, &stamp, dateFormat_));
    widths_[1] = std::max(widths_[1], static_cast<int>(SpreadsheetDateFormat.size()));
  }

  void Widths() {
    // One character of room beyond the longest text, as a fitted column has.
    for (int c = 0; c < kColumns; ++c) {
      if (widths_[c] == 0) continue;
      const double width = std::min(kMaxWidth, widths_[c] + 1.0);
      Check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr));
    }
  }

  void Check(lxw_error result) {
    if (failure_ == LXW_NO_ERROR) failure_ = result;
  }
  lxw_error Failure() const { return failure_; }

 private:
  // A whole number as a number cell, so a spreadsheet can sort and sum the column;
  // "Dead", "Lost" and the like stay text.
  void NumberOrText(lxw_row_t row, lxw_col_t col, const std::string& value) {
    const std::optional<std::uint64_t> number = ParseDecimal(value, 999'999'999);
    if (!number || value.size() != std::to_string(*number).size()) return Text(row, col, value);
    Check(worksheet_write_number(sheet_, row, col, static_cast<double>(*number), nullptr));
    widths_[col] = std::max(widths_[col], TextWidth(value));
  }

  void Text(lxw_row_t row, lxw_col_t col, const std::string& value) {
    if (value.empty()) return;  // an empty value leaves the cell empty
    Check(worksheet_write_string(sheet_, row, col, value.c_str(), nullptr));
    widths_[col] = std::max(widths_[col], TextWidth(value));
  }

  lxw_worksheet* sheet_;
  lxw_format* dateFormat_;
  std::array<int, kColumns> widths_{};  // longest text per column, 0: nothing written
  lxw_row_t stampRow_ = 0;              // B1 when there are no rows
  lxw_error failure_ = LXW_NO_ERROR;
};

// Builds the workbook at `file`, with libxlsxwriter's temporary files in `tmpdir`.
Status BuildWorkbook(const std::string& file, const std::string& tmpdir, const ScanTable& snapshot,
                     const QDateTime& now) {
  Workbook book(file, tmpdir);
  if (!book.get()) return Fail("cannot start a workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
  lxw_format* dateFormat = workbook_add_format(book.get());
  if (!sheet || !dateFormat) return Fail("cannot start a worksheet");
  format_set_num_format(dateFormat, std::string(SpreadsheetDateFormat).c_str());
  SheetWriter writer(sheet, dateFormat);
  writer.Rows(snapshot);
  writer.Stamp(now);
  writer.Widths();
  writer.Check(book.Close());
  if (writer.Failure() != LXW_NO_ERROR)
    return Fail(std::string("cannot write the spreadsheet: ") + lxw_strerror(writer.Failure()));
  return Ok();
}

}  // namespace

Status WriteScanXlsx(const QString& path, const ScanTable& snapshot, const QDateTime& now) {
  // libxlsxwriter writes the file in place; it is built in a private folder first.
  QTemporaryDir work;
  if (!work.isValid()) return Fail("cannot create a temporary folder: " + work.errorString().toStdString());
  const QString built = work.filePath(QStringLiteral("scan.xlsx"));
  if (Status made = BuildWorkbook(built.toStdString(), work.path().toStdString(), snapshot, now); !made)
    return made;
  QFile result(built);
  if (!result.open(QIODevice::ReadOnly))
    return Fail("cannot read the spreadsheet back: " + result.errorString().toStdString());
  return ReplaceFile(path, result.readAll());
}

Result<TextExportOutcome> WriteScanText(const QString& path, const ScanTable& snapshot) {
  const std::vector<std::string> lines = TextExportLines(snapshot);
  if (lines.empty()) return TextExportOutcome::NoRows;
  QByteArray bytes;
  for (const std::string& line : lines) {
    bytes.append(line.data(), static_cast<qsizetype>(line.size()));
    bytes.append('\n');
  }
  if (Status written = ReplaceFile(path, bytes); !written) return Fail(written.error());
  return TextExportOutcome::Written;
}

}  // namespace korvane
