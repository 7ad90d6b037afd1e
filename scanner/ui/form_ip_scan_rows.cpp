// The scanner window's grid rows: selection by mouse and keys, copying rows, the row
// menu, and the columns' remembered widths.
#include "scanner/ui/form_ip_scan.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QShortcut>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QDateTime>
#include <QDir>
#include "core/contrast.h"
#include "core/list_file.h"
#include "scanner/export/scan_export.h"
#include "core/product.h"
#include "lists/ui/form_add_ipg.h"
#include "platform/files/mac_vendors.h"
#include "platform/desktop/anchor_layout.h"
#include "platform/desktop/layout_memory.h"
#include "platform/desktop/menu_keys.h"
#include "platform/desktop/scroll_wheel.h"
#include "platform/desktop/tab_strip.h"
#include "scanner/ui/frm_options.h"
#include "scanner/ui/scan_grid.h"
#include "scanner/ui/form_ip_scan_text.h"

namespace korvane {
namespace {
constexpr const char* kColumnsKey = "FormIPScan/columns";
}  // namespace

// Selection -------------------------------------------------------------------------

void FormIPScan::SelectRange(int from, int to) {
  if (from > to) std::swap(from, to);
  for (int p = std::max(from, 0); p <= to; ++p) {
    const GridRow row = presenter_.ShownRow(p);
    if (row.Position >= 0) selected_.insert(QString::fromStdString(row.Address));
  }
}

void FormIPScan::RowPressed(int gridRow, Qt::KeyboardModifiers modifiers) {
  if (gridRow < 0 || gridRow >= static_cast<int>(shownRows_.size())) return;
  const GridRow& row = shownRows_[static_cast<std::size_t>(gridRow)];
  if (row.Position < 0) return;  // a cleared row below the data
  const QString address = QString::fromStdString(row.Address);
  if ((modifiers & Qt::ShiftModifier) && anchor_ >= 0) {
    if (!(modifiers & Qt::ControlModifier)) selected_.clear();
    SelectRange(anchor_, row.Position);
  } else if (modifiers & Qt::ControlModifier) {
    if (!selected_.remove(address)) selected_.insert(address);
    anchor_ = row.Position;
  } else {
    selected_ = {address};
    anchor_ = row.Position;
  }
  current_ = row.Position;
  ShowRows();
}

void FormIPScan::CursorKey(int key, Qt::KeyboardModifiers modifiers) {
  const int count = presenter_.ShownCount();
  if (count <= 0) return;
  if (key == Qt::Key_A) {
    SelectRange(0, count - 1);
    ShowRows();
    return;
  }
  const int page = presenter_.VisibleRows();
  const int first = shownRows_.empty() ? 0 : std::max(shownRows_.front().Position, 0);
  const int from = current_ >= 0 ? current_ : first;
  int to = from;
  if (current_ >= 0) {
    switch (key) {
      case Qt::Key_Up: to = from - 1; break;
      case Qt::Key_Down: to = from + 1; break;
      case Qt::Key_PageUp: to = from - page; break;
      case Qt::Key_PageDown: to = from + page; break;
      case Qt::Key_Home: to = 0; break;
      case Qt::Key_End: to = count - 1; break;
      default: break;
    }
  }
  to = std::clamp(to, 0, count - 1);
  presenter_.ScrollToShow(to);
  if (modifiers & Qt::ShiftModifier) {
    if (anchor_ < 0) anchor_ = from;
    selected_.clear();
    SelectRange(anchor_, to);
  } else {
    selected_ = {QString::fromStdString(presenter_.ShownRow(to).Address)};
    anchor_ = to;
  }
  current_ = to;
  ShowRows();
}

// The selected rows as the grid shows them, in its order: six tab-separated columns, one
// line per row, for a spreadsheet or an editor.
void FormIPScan::CopySelectedRows() {
  if (selected_.isEmpty()) return;
  QString text;
  const int count = presenter_.ShownCount();
  for (int p = 0; p < count; ++p) {
    const GridRow row = presenter_.ShownRow(p);
    if (!selected_.contains(QString::fromStdString(row.Address))) continue;
    const std::string line = row.No + '\t' + row.Address + '\t' + row.Ping + '\t' + row.Host + '\t' + row.Mac +
                             '\t' + row.Ttl + '\n';
    text += QString::fromStdString(line);
  }
  desktop_.SetClipboardText(text);
}

void FormIPScan::RowMenu(int gridRow, const QPoint& globalPos) {
  GridRow row;
  if (gridRow >= 0 && gridRow < static_cast<int>(shownRows_.size())) row = shownRows_[static_cast<std::size_t>(gridRow)];
  else if (gridRow < 0 && current_ >= 0) row = presenter_.ShownRow(current_);
  if (row.Position < 0) return;
  // A click outside the selection selects the row it was on, as file managers do.
  if (!selected_.contains(QString::fromStdString(row.Address))) {
    selected_ = {QString::fromStdString(row.Address)};
    anchor_ = current_ = row.Position;
    ShowRows();
  }
  menuRow_ = row;
  const auto parts = SplitAddressParts(row.Address);
  QAction* scan = gridMenu_->findChild<QAction*>("mnuGridScan24");
  scan->setText(parts ? QString("Scan %1.%2.%3.0 - %1.%2.%3.255").arg((*parts)[0]).arg((*parts)[1]).arg((*parts)[2])
                      : QString("Scan This /24"));
  scan->setEnabled(parts && commandPing_->isEnabled());  // not while a scan runs
  gridMenu_->findChild<QAction*>("mnuGridCopyMAC")->setEnabled(!row.Mac.empty());
  gridMenu_->popup(globalPos);
}

// The row's /24 goes into the range fields and is scanned at once, as Start would.
void FormIPScan::ScanSlash24(const std::string& address) {
  const auto parts = SplitAddressParts(address);
  if (!parts || !commandPing_->isEnabled()) return;
  const QString prefix = QString("%1.%2.%3.").arg((*parts)[0]).arg((*parts)[1]).arg((*parts)[2]);
  textIP_->setText(prefix + "0");
  textIP2_->setText(prefix + "255");
  StartScan();
}

void FormIPScan::Filter(ScanFilter mode) {
  anchor_ = current_ = -1;  // positions mean other rows under another filter
  presenter_.ApplyFilter(mode);
}

void FormIPScan::SetLayoutMemory(LayoutMemory* memory) {
  layoutMemory_ = memory;
  if (!memory) return;
  std::vector<int> widths;
  for (const QByteArray& part : memory->Value(kColumnsKey).split(',')) {
    bool ok = false;
    const int w = part.trimmed().toInt(&ok);
    if (!ok) return;  // nothing kept, or not ours: the default widths stay
    widths.push_back(w);
  }
  grid_->SetColumnWidths(widths);
}

void FormIPScan::SaveColumns() {
  if (!layoutMemory_ || !columnsChanged_) return;
  QByteArrayList parts;
  for (int w : grid_->ColumnWidths()) parts << QByteArray::number(w);
  // The widths are a convenience: a file that cannot be written loses only them.
  if (layoutMemory_->SetValue(kColumnsKey, parts.join(','))) columnsChanged_ = false;
}

}  // namespace korvane
