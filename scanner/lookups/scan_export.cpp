#include "scanner/lookups/scan_export.h"

#include <xlsxwriter.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <vector>

#include "core/scan_rules.h"
#include "platform/atomic_file.h"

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

}  // namespace

Status WriteScanXlsx(const QString& path, const ScanTable& snapshot, const QDateTime& now) {
  // libxlsxwriter writes the file in place; it is built in a private folder first.
  QTemporaryDir work;
  if (!work.isValid()) return Fail("cannot create a temporary folder: " + work.errorString().toStdString());
  const std::string built = work.filePath(QStringLiteral("scan.xlsx")).toStdString();
  const std::string tmpdir = work.path().toStdString();

  lxw_error failure = LXW_NO_ERROR;
  auto check = [&failure](lxw_error result) {
    if (failure == LXW_NO_ERROR) failure = result;
  };
  {
    Workbook book(built, tmpdir);
    if (!book.get()) return Fail("cannot start a workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    lxw_format* dateFormat = workbook_add_format(book.get());
    if (!sheet || !dateFormat) return Fail("cannot start a worksheet");
    format_set_num_format(dateFormat, std::string(SpreadsheetDateFormat).c_str());

    std::array<int, kColumns> widths{};  // longest text per column, 0: nothing written
    auto text = [&](lxw_row_t row, lxw_col_t col, const std::string& value) {
      if (value.empty()) return;  // an empty value leaves the cell empty
      check(worksheet_write_string(sheet, row, col, value.c_str(), nullptr));
      widths[col] = std::max(widths[col], TextWidth(value));
    };

    // Row (0-based) of the time stamp: B1 without rows, else one empty row below the data.
    lxw_row_t stampRow = 0;
    const std::size_t rows = snapshot.size() > 1 ? snapshot.size() - 1 : 0;
    if (rows > 0) {
      for (int c = 0; c < kColumns; ++c)
        text(0, static_cast<lxw_col_t>(c), std::string(SpreadsheetHeader[c]));
      for (std::size_t k = 1; k <= rows; ++k) {
        const ScanRecord& record = snapshot[k - 1];
        const auto row = static_cast<lxw_row_t>(k);
        check(worksheet_write_number(sheet, row, 0, static_cast<double>(k), nullptr));
        widths[0] = std::max(widths[0], TextWidth(std::to_string(k)));
        text(row, 1, record.Address);
        text(row, 2, record.PingTime);
        text(row, 3, record.HostName);
        text(row, 4, record.MacAddress);
        text(row, 5, record.Ttl);
      }
      stampRow = static_cast<lxw_row_t>(rows + 2);
    }

    const QDate day = now.date();
    const QTime time = now.time();
    lxw_datetime stamp{day.year(), day.month(), day.day(), time.hour(), time.minute(),
                       static_cast<double>(time.second())};
    check(worksheet_write_datetime(sheet, stampRow, 1, &stamp, dateFormat));
    widths[1] = std::max(widths[1], static_cast<int>(SpreadsheetDateFormat.size()));

    // One character of room beyond the longest text, as a fitted column has.
    for (int c = 0; c < kColumns; ++c) {
      if (widths[c] == 0) continue;
      const double width = std::min(kMaxWidth, widths[c] + 1.0);
      check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr));
    }
    check(book.Close());
  }
  if (failure != LXW_NO_ERROR) return Fail(std::string("cannot write the spreadsheet: ") + lxw_strerror(failure));

  QFile result(QString::fromStdString(built));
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
  if (Status written = ReplaceFile(path, bytes); !written.ok()) return Fail(written.error());
  return TextExportOutcome::Written;
}

}  // namespace korvane
