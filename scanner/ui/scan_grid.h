#pragma once
// The result grid: a table of six columns under a header row that also carries the
// alive/dead counters. It shows the rows it is given (26 at the design size, more when
// the window is taller) and draws them as the design's coloured rows; which rows, their
// order and the selection are the window's and the presenter's business. A table view,
// so screen readers read its cells as a table.
#include <QColor>
#include <QString>
#include <QTableView>
#include <array>
#include <functional>
#include <vector>

namespace korvane {

struct GridRowView {
  std::array<QString, 6> cells;  // No., IP, Ping, Host Name, MAC Address, TTL
  QColor background;
  int position = -1;   // place in the shown order; -1: a cleared row
  QString reason;      // a row without a reply: why, for its tool tip
  bool selected = false;
  bool current = false;  // the keyboard's row
};

class ScanGridModel;

class ScanGrid : public QTableView {
  Q_OBJECT
 public:
  static constexpr int Rows = 26;  // at the design size
  static constexpr int Columns = 6;
  static constexpr int RowHeight = 16;    // a row's step: 240 twips
  static constexpr int HeaderHeight = 17;  // the first row's top: 255 twips
  explicit ScanGrid(QWidget* parent = nullptr);
  ~ScanGrid() override;

  // Room for a cell's text in a column (0 No. .. 5 TTL) at the default widths, in pixels
  // of the grid's font; and as the columns are now.
  static int CellTextWidth(int column);
  int ColumnTextWidth(int column) const;
  static std::vector<int> DefaultColumnWidths();
  std::vector<int> ColumnWidths() const;
  // Widths the user chose before (six, each within reason); others are ignored. Host Name
  // then takes what the others leave.
  bool SetColumnWidths(const std::vector<int>& widths);

  // Rows beyond the given ones are drawn empty, in the cleared colour.
  void SetRows(std::vector<GridRowView> rows);
  void SetCounters(const QString& alive, const QString& separator, const QString& dead);
  void ClearGridRows();
  // The header's sort mark: the column (-1: none, the scan's order) and its direction.
  void SetSortMark(int column, bool descending);

  // Names the vendor of a MAC ("00-14-BF-3A-2C-11"); empty when unknown.
  using VendorSource = std::function<QString(const QString& mac)>;
  // The MAC cells' tool tips ask `source`; without one they have none.
  void SetVendorSource(VendorSource source) { vendors_ = std::move(source); }
  // The tool tip at a point of the viewport: the vendor of the MAC in the cell there, the
  // reason of a row without a reply, or empty text.
  QString ToolTipAt(const QPoint& viewportPos) const;
  // The grid cell (row, column) at a point of the viewport, or {-1, -1} between cells.
  std::pair<int, int> CellAt(const QPoint& viewportPos) const;
  // The coloured rectangle of a cell in the viewport.
  QRect CellRect(int row, int column) const;
  const std::vector<GridRowView>& Rows_() const { return rows_; }
  const std::array<QString, 3>& Counters() const { return counters_; }
  // Rows that fit the viewport's height.
  int RowsThatFit() const;

  // The colours the grid draws with under its present palette (text on ground).
  QColor HeaderGround() const;
  QColor HeaderTextColour() const;
  static QColor CounterGround();
  static QColor CounterColour(int counter);  // 0 alive, 1 "/", 2 dead
  static QColor RowTextColour(const QColor& background);
  QColor SelectedGround() const;
  QColor SelectedTextColour() const;

 signals:
  void rowPressed(int gridRow, Qt::KeyboardModifiers modifiers);
  // A context menu for a grid row (-1: the keyboard's row) at a global point.
  void rowMenuRequested(int gridRow, const QPoint& globalPos);
  // Up, Down, PageUp, PageDown, Home, End, and Ctrl+A, with their modifiers.
  void cursorKey(int key, Qt::KeyboardModifiers modifiers);
  void copyRequested();
  void visibleRowsChanged(int rows);
  void headerClicked(int column);
  void columnsChangedByUser();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  friend class GridHeader;
  friend class GridDelegate;
  void FitHostColumn();

  ScanGridModel* model_;
  std::vector<GridRowView> rows_;
  std::array<QString, 3> counters_;  // LabelOK, Label9, LabelDead
  VendorSource vendors_;
  int sortColumn_ = -1;
  bool sortDescending_ = false;
  bool settingWidths_ = false;
  int dragRow_ = -1;
};

}  // namespace korvane
