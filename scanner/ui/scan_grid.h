#pragma once
// The result grid: 26 rows of six columns under a header row with the alive/dead
// counters. It only draws what it is given; the controller decides which rows.
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

namespace korvane {

struct GridRowView {
  std::array<QString, 6> cells;  // No., IP, Ping, Host Name, MAC Address, TTL
  QColor background;
};

class ScanGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int Rows = 26;
  static constexpr int Columns = 6;
  explicit ScanGrid(QWidget* parent = nullptr);

  // Room for a cell's text in a column (0 No. .. 5 TTL), in pixels of the grid's font.
  static int CellTextWidth(int column);

  // Rows beyond the given ones are drawn empty, in the cleared colour.
  void SetRows(std::vector<GridRowView> rows);
  void SetCounters(const QString& alive, const QString& separator, const QString& dead);
  void ClearGridRows();

  // Names the vendor of a MAC ("00-14-BF-3A-2C-11"); empty when unknown.
  using VendorSource = std::function<QString(const QString& mac)>;
  // The MAC cells' tool tips ask `source`; without one they have none.
  void SetVendorSource(VendorSource source) { vendors_ = std::move(source); }
  // The tool tip at a point of the grid: the vendor of the MAC in the cell there, or
  // empty text (another column, an empty cell, an unknown vendor).
  QString ToolTipAt(const QPoint& pos) const;
  // The grid cell (row 0..25, column 0..5) at a point, or {-1, -1} between cells.
  static std::pair<int, int> CellAt(const QPoint& pos);
  // The rectangle of a cell, for tests and the tool tip.
  static QRect CellRect(int row, int column);
  const std::vector<GridRowView>& Rows_() const { return rows_; }
  const std::array<QString, 3>& Counters() const { return counters_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  std::vector<GridRowView> rows_;
  std::array<QString, 3> counters_;  // LabelOK, Label9, LabelDead
  VendorSource vendors_;
};

}  // namespace korvane
