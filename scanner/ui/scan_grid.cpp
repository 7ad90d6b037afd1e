#include "scanner/ui/scan_grid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <numeric>

#include "core/scan_rules.h"

namespace korvane {
namespace {

// Each column's section: a 2-px white gap, then the coloured cell. The cells keep the
// places the painted grid had (left 2, 48, 150, 206, 522, 636 and widths 44, 100, 54,
// 314, 112, 30), wider than the design's where its texts did not fit at the font used
// ("32768.", "255.255.255.255", "9999 ms"); Host Name takes what is left.
constexpr int kSectionWidths[ScanGrid::Columns] = {46, 102, 56, 316, 114, 32};
constexpr const char* kHeaders[ScanGrid::Columns] = {"No.", " IP", "Ping", "Host Name", "MAC Address", "TTL"};
constexpr int kCellGap = 2;                  // white left of each cell
constexpr int kRowGap = 3;                   // white under each row (row 13 px of 16)
constexpr int kTextLeft = 2, kTextRight = 1;  // a cell's text keeps this far from its edges
constexpr int kHostColumn = 3, kMacColumn = 4, kPingColumn = 2;
constexpr int kMinHostWidth = 96 + 150;  // the counters stand in its header
constexpr int kCountersLeft = 96, kCountersWidth = 150;  // in Host Name's header
const QColor kCleared(0xC0, 0xFF, 0xFF);
const QColor kDesignHeaderText(0x40, 0x40, 0x40);

QColor FromRgb(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }
std::uint32_t Rgb(const QColor& c) { return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF); }

}  // namespace

// The visible rows as a table, for the view and for screen readers.
class ScanGridModel : public QAbstractTableModel {
 public:
  explicit ScanGridModel(ScanGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(grid_->Rows_().size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ScanGrid::Columns; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const GridRowView& row = grid_->Rows_()[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
        return row.cells[static_cast<std::size_t>(index.column())];
      case Qt::BackgroundRole:
        return row.background;
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= ScanGrid::Columns) return {};
    if (role == Qt::DisplayRole) return QString(kHeaders[section]);
    if (role == Qt::AccessibleTextRole) return QString(kHeaders[section]).trimmed();
    return {};
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void Changed() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ScanGrid::Columns - 1));
  }

 private:
  ScanGrid* grid_;
};

// The design's coloured cells, a selected row in the palette's highlight.
class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(ScanGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.row() >= static_cast<int>(grid_->Rows_().size())) return;
    const GridRowView& row = grid_->Rows_()[static_cast<std::size_t>(index.row())];
    const QRect cell = option.rect.adjusted(kCellGap, 0, 0, -kRowGap);
    const QColor ground = row.selected ? grid_->SelectedGround() : row.background.isValid() ? row.background : kCleared;
    p->fillRect(cell, ground);
    const QString& text = row.cells[static_cast<std::size_t>(index.column())];
    if (text.isEmpty()) return;
    // A text too long for its cell (a long host name) ends in "…", never cut so that it
    // reads as another, shorter value.
    const QRect room = cell.adjusted(kTextLeft, 0, -kTextRight, 0);
    p->setFont(grid_->font());
    p->setPen(row.selected ? grid_->SelectedTextColour() : ScanGrid::RowTextColour(ground));
    p->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(grid_->font()).elidedText(text, Qt::ElideRight, room.width()));
  }

 private:
  ScanGrid* grid_;
};

// The header row: bold titles on the menu colour, the counters in Host Name's section.
class GridHeader : public QHeaderView {
 public:
  explicit GridHeader(ScanGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {}

 protected:
  void paintSection(QPainter* p, const QRect& rect, int section) const override {
    p->save();
    p->setClipRect(rect);
    p->fillRect(rect, Qt::white);
    p->fillRect(rect.adjusted(0, 0, 0, -2), grid_->HeaderGround());
    QFont bold = grid_->font();
    bold.setBold(true);
    p->setFont(bold);
    const QColor text = grid_->HeaderTextColour();
    p->setPen(text);
    const QRect title(rect.x() + kCellGap + kTextLeft, 2, rect.width() - kCellGap - kTextLeft - kTextRight,
                      rect.height() - 4);
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, kHeaders[section]);
    if (section == grid_->sortColumn_) {
      // A small triangle at the right end: up for ascending, down for descending.
      const int x = rect.right() - 7, mid = rect.y() + (rect.height() - 2) / 2;
      QPolygon mark;
      if (grid_->sortDescending_) mark << QPoint(x - 3, mid - 2) << QPoint(x + 3, mid - 2) << QPoint(x, mid + 2);
      else mark << QPoint(x - 3, mid + 2) << QPoint(x + 3, mid + 2) << QPoint(x, mid - 2);
      p->setBrush(text);
      p->setPen(Qt::NoPen);
      p->drawPolygon(mark);
    }
    if (section == kHostColumn) {
      const auto& counters = grid_->Counters();
      const QRect area(rect.x() + kCountersLeft, 2, kCountersWidth, rect.height() - 4);
      const int third = area.width() / 3;
      // The counters' own colours (green, cyan, yellow) read only on a dark ground.
      if (!counters[1].isEmpty()) p->fillRect(area.adjusted(0, -1, 0, 1), ScanGrid::CounterGround());
      const Qt::Alignment align[3] = {Qt::AlignRight | Qt::AlignVCenter, Qt::AlignCenter,
                                      Qt::AlignLeft | Qt::AlignVCenter};
      for (int i = 0; i < 3; ++i) {
        p->setPen(ScanGrid::CounterColour(i));
        p->drawText(QRect(area.x() + i * third, area.y(), third, area.height()), align[i],
                    counters[static_cast<std::size_t>(i)]);
      }
    }
    p->restore();
  }

 private:
  ScanGrid* grid_;
};

ScanGrid::ScanGrid(QWidget* parent) : QTableView(parent), model_(new ScanGridModel(this)) {
  setObjectName("Picture1");
  QFont f("DejaVu Sans");
  f.setPixelSize(11);
  setFont(f);
  rows_.resize(Rows);
  for (GridRowView& row : rows_) row.background = kCleared;
  setModel(model_);
  setItemDelegate(new GridDelegate(this));
  auto* header = new GridHeader(this);
  setHorizontalHeader(header);
  header->setFixedHeight(HeaderHeight);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(16);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(RowHeight);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::NoSelection);  // the window keeps the selection, by address
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setFocusPolicy(Qt::StrongFocus);
  // The rows shown are a window the separate scroll bar VScroll1 addresses.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The design's white picture box, whatever the palette.
  QPalette pal;  // only this role fixed: the rest follows the application's palette
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  setMouseTracking(true);
  settingWidths_ = true;
  for (int c = 0; c < Columns; ++c) header->resizeSection(c, kSectionWidths[c]);
  settingWidths_ = false;
  connect(header, &QHeaderView::sectionClicked, this, &ScanGrid::headerClicked);
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int) {
    if (settingWidths_) return;
    if (section != kHostColumn) FitHostColumn();
    emit columnsChangedByUser();
  });
}

ScanGrid::~ScanGrid() = default;

std::vector<int> ScanGrid::DefaultColumnWidths() {
  return std::vector<int>(std::begin(kSectionWidths), std::end(kSectionWidths));
}

int ScanGrid::CellTextWidth(int column) { return kSectionWidths[column] - kCellGap - kTextLeft - kTextRight; }

int ScanGrid::ColumnTextWidth(int column) const {
  return horizontalHeader()->sectionSize(column) - kCellGap - kTextLeft - kTextRight;
}

std::vector<int> ScanGrid::ColumnWidths() const {
  std::vector<int> widths;
  for (int c = 0; c < Columns; ++c) widths.push_back(horizontalHeader()->sectionSize(c));
  return widths;
}

bool ScanGrid::SetColumnWidths(const std::vector<int>& widths) {
  if (widths.size() != static_cast<std::size_t>(Columns)) return false;
  for (int w : widths)
    if (w < 16 || w > 4000) return false;
  settingWidths_ = true;
  for (int c = 0; c < Columns; ++c) horizontalHeader()->resizeSection(c, widths[static_cast<std::size_t>(c)]);
  settingWidths_ = false;
  FitHostColumn();
  return true;
}

// Host Name takes the room the other columns leave (a long name is elided), down to a
// width that still shows a short name; only then does the grid scroll sideways.
void ScanGrid::FitHostColumn() {
  QHeaderView* header = horizontalHeader();
  int others = 0;
  for (int c = 0; c < Columns; ++c)
    if (c != kHostColumn) others += header->sectionSize(c);
  // The grid's last two pixels stay white, as the design's right margin.
  const int want = std::max(kMinHostWidth, viewport()->width() - others - kCellGap);
  if (header->sectionSize(kHostColumn) == want) return;
  settingWidths_ = true;
  header->resizeSection(kHostColumn, want);
  settingWidths_ = false;
}

int ScanGrid::RowsThatFit() const { return std::max(viewport()->height() / RowHeight, 0); }

void ScanGrid::SetRows(std::vector<GridRowView> rows) {
  const bool resized = rows.size() != rows_.size();
  rows_ = std::move(rows);
  for (GridRowView& row : rows_)
    if (!row.background.isValid()) row.background = kCleared;
  if (resized) model_->Reset();
  else model_->Changed();
  viewport()->update();
}

void ScanGrid::SetCounters(const QString& alive, const QString& separator, const QString& dead) {
  counters_ = {alive, separator, dead};
  horizontalHeader()->viewport()->update();
}

void ScanGrid::ClearGridRows() {
  std::vector<GridRowView> cleared(rows_.size());
  SetRows(std::move(cleared));
}

void ScanGrid::SetSortMark(int column, bool descending) {
  sortColumn_ = column;
  sortDescending_ = descending;
  horizontalHeader()->viewport()->update();
}

QRect ScanGrid::CellRect(int row, int column) const {
  const QRect cell = visualRect(model_->index(row, column));
  return cell.adjusted(kCellGap, 0, 0, -kRowGap);
}

std::pair<int, int> ScanGrid::CellAt(const QPoint& pos) const {
  const int row = rowAt(pos.y()), column = columnAt(pos.x());
  if (row < 0 || column < 0 || !CellRect(row, column).contains(pos)) return {-1, -1};
  return {row, column};
}

QString ScanGrid::ToolTipAt(const QPoint& pos) const {
  const auto [row, column] = CellAt(pos);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  const GridRowView& shown = rows_[static_cast<std::size_t>(row)];
  if (column == kMacColumn) {
    const QString& mac = shown.cells[kMacColumn];
    if (mac.isEmpty() || !vendors_) return {};
    return vendors_(mac);
  }
  // A row without a reply says why, over any of its cells but the MAC.
  return shown.reason;
}

bool ScanGrid::viewportEvent(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QTableView::viewportEvent(e);
  auto* help = static_cast<QHelpEvent*>(e);
  const QString tip = ToolTipAt(help->pos());
  if (tip.isEmpty()) {
    QToolTip::hideText();
    e->ignore();
  } else {
    const auto [row, column] = CellAt(help->pos());
    QToolTip::showText(help->globalPos(), tip, viewport(), CellRect(row, column));
  }
  return true;
}

void ScanGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitHostColumn();
  emit visibleRowsChanged(std::max(RowsThatFit(), static_cast<int>(Rows)));
}

void ScanGrid::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    emit copyRequested();
    event->accept();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      emit cursorKey(event->key(), event->modifiers());
      event->accept();
      return;
    case Qt::Key_A:
      if (event->modifiers() == Qt::ControlModifier) {
        emit cursorKey(event->key(), event->modifiers());
        event->accept();
        return;
      }
      break;
    case Qt::Key_Menu:
      emit rowMenuRequested(-1, mapToGlobal(QPoint(width() / 3, height() / 3)));
      event->accept();
      return;
    case Qt::Key_F10:
      if (event->modifiers() == Qt::ShiftModifier) {
        emit rowMenuRequested(-1, mapToGlobal(QPoint(width() / 3, height() / 3)));
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);  // Tab and the rest go on to the window
}

void ScanGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int row = rowAt(event->position().toPoint().y());
  if (event->button() == Qt::LeftButton && row >= 0) {
    dragRow_ = row;
    emit rowPressed(row, event->modifiers());
  } else if (event->button() == Qt::RightButton) {
    emit rowMenuRequested(row, event->globalPosition().toPoint());
  }
  event->accept();
}

void ScanGrid::mouseMoveEvent(QMouseEvent* event) {
  // Dragging over rows selects from the pressed row to the one under the mouse.
  if (!(event->buttons() & Qt::LeftButton) || dragRow_ < 0) return;
  const int row = rowAt(event->position().toPoint().y());
  if (row < 0 || row == dragRow_) return;
  dragRow_ = row;
  emit rowPressed(row, Qt::ShiftModifier);
}

void ScanGrid::mouseReleaseEvent(QMouseEvent* event) {
  dragRow_ = -1;
  event->accept();
}

void ScanGrid::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

bool ScanGrid::event(QEvent* e) {
  // A turn over the frame (not the viewport) is handled as one over the viewport.
  if (e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    return e->isAccepted();
  }
  return QTableView::event(e);
}

// Vertical turns are VScroll1's (the window hands them on); the grid itself only scrolls
// sideways, when its columns are wider than it.
void ScanGrid::wheelEvent(QWheelEvent* event) {
  if (event->angleDelta().y() != 0) {
    event->ignore();
    return;
  }
  QTableView::wheelEvent(event);
}

void ScanGrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (!hasFocus()) return;
  // The keyboard's row: a dotted frame round its cells.
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    if (!rows_[static_cast<std::size_t>(r)].current) continue;
    const QRect frame = CellRect(r, 0).united(CellRect(r, Columns - 1)).adjusted(0, 0, -1, -1);
    QPainter p(viewport());
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(frame);
  }
}

// Colours -----------------------------------------------------------------------------

QColor ScanGrid::HeaderGround() const { return palette().color(QPalette::Button); }

// The design's dark grey where it reads on the menu colour; on a dark one, the nearest
// grey that does.
QColor ScanGrid::HeaderTextColour() const {
  return FromRgb(ReadableTextColour(Rgb(kDesignHeaderText), Rgb(HeaderGround())));
}

QColor ScanGrid::CounterGround() { return QColor(0x20, 0x28, 0x30); }

QColor ScanGrid::CounterColour(int counter) {
  static const std::uint32_t design[3] = {0x00C000, 0x00FFFF, 0xFFFF00};
  return FromRgb(ReadableTextColour(design[std::clamp(counter, 0, 2)], Rgb(CounterGround())));
}

QColor ScanGrid::RowTextColour(const QColor& background) { return FromRgb(ReadableTextColour(0x000000, Rgb(background))); }

QColor ScanGrid::SelectedGround() const { return palette().color(QPalette::Active, QPalette::Highlight); }

QColor ScanGrid::SelectedTextColour() const {
  return FromRgb(ReadableTextColour(Rgb(palette().color(QPalette::Active, QPalette::HighlightedText)),
                                    Rgb(SelectedGround())));
}

}  // namespace korvane
