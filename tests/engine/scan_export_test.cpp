// The scan exports: the .xlsx is opened again (unzip, then the sheet's XML) and read
// cell by cell; the text file is compared byte for byte.
#include "scanner/export/scan_export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace korvane {
namespace {

// One cell as the sheet stores it.
struct Cell {
  std::string type;   // "s": shared string, "" or "n": number, ...
  std::string value;  // the string itself for "s", else the <v> text
  int style = 0;      // index into the cell formats
};

struct Sheet {
  std::map<std::string, Cell> cells;         // "B2" -> cell
  std::map<int, double> columnWidths;        // 1-based column -> width
  std::map<int, std::string> styleFormats;   // cell format index -> number format code
};

// Runs unzip with `arguments` and returns what it prints.
QByteArray RunUnzip(const QStringList& arguments) {
  const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  if (unzip.isEmpty()) {
    ADD_FAILURE() << "unzip (Debian package unzip) is needed to read the .xlsx back";
    return {};
  }
  QProcess process;
  process.start(unzip, arguments);
  process.waitForFinished(60000);
  EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                   << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// One member of the archive; empty when the archive has no such member (a sheet
// without text has no shared strings).
QByteArray Unzip(const QString& zip, const QString& member) {
  const QList<QByteArray> members = RunUnzip({QStringLiteral("-Z1"), zip}).split('\n');
  if (!members.contains(member.toUtf8())) return {};
  return RunUnzip({QStringLiteral("-p"), zip, member});
}

std::string Attribute(const QXmlStreamReader& xml, const char* name) {
  return xml.attributes().value(QLatin1String(name)).toString().toStdString();
}

Sheet ReadSheet(const QString& path) {
  Sheet sheet;
  std::vector<std::string> shared;
  {
    QXmlStreamReader xml(Unzip(path, QStringLiteral("xl/sharedStrings.xml")));
    std::string current;
    bool inSi = false;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
        inSi = true;
        current.clear();
      } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inSi) {
        current += xml.readElementText().toStdString();
      } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
        shared.push_back(current);
        inSi = false;
      }
    }
  }
  {
    QXmlStreamReader xml(Unzip(path, QStringLiteral("xl/styles.xml")));
    std::map<int, std::string> codes = {{0, "General"}};
    bool inCellXfs = false;
    int index = 0;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("numFmt"))
        codes[std::stoi(Attribute(xml, "numFmtId"))] = Attribute(xml, "formatCode");
      if (xml.isStartElement() && xml.name() == QLatin1String("cellXfs")) inCellXfs = true;
      if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) inCellXfs = false;
      if (inCellXfs && xml.isStartElement() && xml.name() == QLatin1String("xf")) {
        const int id = std::stoi(Attribute(xml, "numFmtId"));
        sheet.styleFormats[index++] = codes.count(id) ? codes[id] : "builtin " + std::to_string(id);
      }
    }
  }
  QXmlStreamReader xml(Unzip(path, QStringLiteral("xl/worksheets/sheet1.xml")));
  std::string ref;
  Cell cell;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("col")) {
      for (int c = std::stoi(Attribute(xml, "min")); c <= std::stoi(Attribute(xml, "max")); ++c)
        sheet.columnWidths[c] = std::stod(Attribute(xml, "width"));
    } else if (xml.name() == QLatin1String("c")) {
      ref = Attribute(xml, "r");
      const std::string style = Attribute(xml, "s");
      cell = Cell{Attribute(xml, "t"), "", style.empty() ? 0 : std::stoi(style)};
    } else if (xml.name() == QLatin1String("v")) {
      cell.value = xml.readElementText().toStdString();
      if (cell.type == "s") cell.value = shared.at(std::stoul(cell.value));
      sheet.cells[ref] = cell;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return sheet;
}

std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
  return file.readAll().toStdString();
}

// A three-row scan with one reply, as ScanSnapshot holds it.
ScanTable ThreeRows() {
  return {{"10.0.0.1", "4", "host1", "00-0C-29-4F-8E-35", "128"},
          {"10.0.0.2", "Dead", "", "", ""},
          {"10.0.0.3", "Dead", "", "", ""},
          {}};
}

// The sheet's serial number of a local date and time: days since 1899-12-30.
double SerialOf(const QDateTime& t) {
  return QDate(1899, 12, 30).daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

class ScanExportTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(ScanExportTest, SpreadsheetOfThreeRows) {
  const Status written = WriteScanXlsx(Path("scan.xlsx"), ThreeRows(), kNow);
  ASSERT_TRUE(written) << written.error();
  const Sheet sheet = ReadSheet(Path("scan.xlsx"));

  // Every cell there is, with its kind: text ("s") or number (no type). Ping and TTL are
  // numbers where they are whole numbers, so a spreadsheet sorts and sums them.
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"A1", {"s", "No"}},   {"B1", {"s", "IP"}},       {"C1", {"s", "Ping"}},
      {"D1", {"s", "Host Name"}}, {"E1", {"s", "MAC Address"}}, {"F1", {"s", "TTL"}},
      {"A2", {"", "1"}},     {"B2", {"s", "10.0.0.1"}}, {"C2", {"", "4"}},
      {"D2", {"s", "host1"}}, {"E2", {"s", "00-0C-29-4F-8E-35"}}, {"F2", {"", "128"}},
      {"A3", {"", "2"}},     {"B3", {"s", "10.0.0.2"}}, {"C3", {"s", "Dead"}},
      {"A4", {"", "3"}},     {"B4", {"s", "10.0.0.3"}}, {"C4", {"s", "Dead"}},
  };
  std::map<std::string, std::pair<std::string, std::string>> got;
  for (const auto& [ref, cell] : sheet.cells)
    if (ref != "B6") got[ref] = {cell.type, cell.value};
  EXPECT_EQ(got, expected);

  // The time stamp: one empty row (5) below the data, a date-time cell.
  ASSERT_EQ(sheet.cells.count("B6"), 1u);
  const Cell& stamp = sheet.cells.at("B6");
  EXPECT_EQ(stamp.type, "");
  EXPECT_NEAR(std::stod(stamp.value), SerialOf(kNow), 1e-6);
  EXPECT_EQ(sheet.styleFormats.at(stamp.style), "yyyy-mm-dd hh:mm:ss");

  // Columns at least as wide as their longest text; the date's column holds the date.
  const std::map<int, std::size_t> longest = {{1, 2}, {2, 19}, {3, 4}, {4, 9}, {5, 17}, {6, 3}};
  for (const auto& [column, length] : longest) {
    ASSERT_EQ(sheet.columnWidths.count(column), 1u) << column;
    EXPECT_GE(sheet.columnWidths.at(column), static_cast<double>(length)) << column;
    EXPECT_LE(sheet.columnWidths.at(column), length + 3.0) << column;
  }
}

TEST_F(ScanExportTest, SpreadsheetWithoutRowsHoldsOnlyTheDateInB1) {
  for (const ScanTable& snapshot : {ScanTable(1), ScanTable()}) {
    const Status written = WriteScanXlsx(Path("empty.xlsx"), snapshot, kNow);
    ASSERT_TRUE(written) << written.error();
    const Sheet sheet = ReadSheet(Path("empty.xlsx"));
    ASSERT_EQ(sheet.cells.size(), 1u);
    ASSERT_EQ(sheet.cells.count("B1"), 1u);
    EXPECT_NEAR(std::stod(sheet.cells.at("B1").value), SerialOf(kNow), 1e-6);
    EXPECT_EQ(sheet.styleFormats.at(sheet.cells.at("B1").style), "yyyy-mm-dd hh:mm:ss");
  }
}

TEST_F(ScanExportTest, TextOfThreeRowsByteForByte) {
  const Result<TextExportOutcome> written = WriteScanText(Path("scan.txt"), ThreeRows());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, TextExportOutcome::Written);
  EXPECT_EQ(ReadAll(Path("scan.txt")),
            "No,IP,Ping,Host Name,MAC Address,TTL\n"
            "1,10.0.0.1,4,host1,00-0C-29-4F-8E-35,128\n"
            "2,10.0.0.2,Dead,,,\n"
            "3,10.0.0.3,Dead,,,\n");
}

TEST_F(ScanExportTest, TextWithoutRowsWritesNothing) {
  for (const ScanTable& snapshot : {ScanTable(1), ScanTable()}) {
    const Result<TextExportOutcome> written = WriteScanText(Path("none.txt"), snapshot);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, TextExportOutcome::NoRows);
    EXPECT_FALSE(QFileInfo::exists(Path("none.txt")));
  }
}

TEST_F(ScanExportTest, ValuesAreWrittenAsTheyAre) {
  // A name from another source may hold a comma or XML's special characters.
  const ScanTable snapshot = {{"10.0.0.1", "12", "a,b <&> \"q\"", "", "64"}, {}};
  const Result<TextExportOutcome> text = WriteScanText(Path("odd.txt"), snapshot);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, TextExportOutcome::Written);
  EXPECT_EQ(ReadAll(Path("odd.txt")),
            "No,IP,Ping,Host Name,MAC Address,TTL\n1,10.0.0.1,12,a,b <&> \"q\",,64\n");
  const Status sheetWritten = WriteScanXlsx(Path("odd.xlsx"), snapshot, kNow);
  ASSERT_TRUE(sheetWritten) << sheetWritten.error();
  const Sheet sheet = ReadSheet(Path("odd.xlsx"));
  EXPECT_EQ(sheet.cells.at("D2").value, "a,b <&> \"q\"");
  EXPECT_EQ(sheet.cells.count("E2"), 0u);
  EXPECT_EQ(sheet.cells.at("F2").value, "64");
  EXPECT_EQ(sheet.cells.count("B4"), 1u);  // the stamp below one row of data
}

TEST_F(ScanExportTest, ReplacesAnEarlierFile) {
  ASSERT_EQ(WriteScanText(Path("scan.txt"), ThreeRows()).value(), TextExportOutcome::Written);
  const ScanTable one = {{"10.0.0.9", "Dead", "", "", ""}, {}};
  ASSERT_EQ(WriteScanText(Path("scan.txt"), one).value(), TextExportOutcome::Written);
  EXPECT_EQ(ReadAll(Path("scan.txt")), "No,IP,Ping,Host Name,MAC Address,TTL\n1,10.0.0.9,Dead,,,\n");

  ASSERT_TRUE(WriteScanXlsx(Path("scan.xlsx"), ThreeRows(), kNow));
  ASSERT_TRUE(WriteScanXlsx(Path("scan.xlsx"), one, kNow));
  const Sheet sheet = ReadSheet(Path("scan.xlsx"));
  EXPECT_EQ(sheet.cells.at("B2").value, "10.0.0.9");
  EXPECT_EQ(sheet.cells.count("B3"), 0u);
}

TEST_F(ScanExportTest, FailuresAreReported) {
  // A folder where the file should go, and a folder that does not exist (root too
  // fails on both, unlike a read-only folder).
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
  for (const QString& path : {Path("taken"), Path("missing/scan.out")}) {
    const Status sheet = WriteScanXlsx(path, ThreeRows(), kNow);
    EXPECT_FALSE(sheet) << path.toStdString();
    EXPECT_FALSE(sheet.error().empty());
    const Result<TextExportOutcome> text = WriteScanText(path, ThreeRows());
    EXPECT_FALSE(text) << path.toStdString();
    EXPECT_FALSE(text.error().empty());
  }
  EXPECT_TRUE(QFileInfo(Path("taken")).isDir());  // left as it was
  EXPECT_FALSE(QFileInfo::exists(Path("missing")));
}

}  // namespace
}  // namespace korvane
