// The scanner window's copy command, its exports and the saved address groups.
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
using scanner_window::StoredEntry;
using scanner_window::Trimmed;

// Copy and exports ------------------------------------------------------------------

void FormIPScan::CopyFocusedText() {
  // With the grid in focus, Copy takes its selected rows.
  if (grid_->hasFocus()) return CopySelectedRows();
  desktop_.SetClipboardText(QString());
  // With the group list last focused, Copy takes the selected item's stored entry rather than its
  // "first - last" display text. With nothing selected, the clipboard is left empty.
  if (lastFocusedField_ == "List1") {
    QListWidgetItem* item = list1_->currentItem();
    desktop_.SetClipboardText(item && item->isSelected() ? StoredEntry(item) : QString());
    return;
  }
  // Any field name other than "TextIP2" falls back to the first address field. The field's
  // selection is copied if it has one, otherwise its whole text.
  QLineEdit* field = lastFocusedField_ == "TextIP2" ? textIP2_ : textIP_;
  desktop_.SetClipboardText(field->hasSelectedText() ? field->selectedText() : field->text());
}

namespace {
// A name for an export that says when the scan was saved, proposed in the home folder.
QString ProposedExportPath(const char* suffix) {
  // The timestamp only goes down to seconds, so two exports started within the same second propose
  // the same file name.
  return QDir::home().filePath(
      QString("Korvane_Scan_%1.%2").arg(QDateTime::currentDateTime().toString("yyyy-MM-dd_HHmmss"), suffix));
}

// The explicit length lets the view be converted without needing a terminating null.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

void FormIPScan::ShowExportFailure() {
  desktop_.ShowMessage(this, "Korvane", Text(ExportFailMessage), DesktopServices::Icon::Critical);
}

void FormIPScan::OpenExport(const QString& path) {
  // The export is written; where no program opens it, the user learns where it is.
  if (const Status opened = desktop_.OpenFile(path); !opened)
    desktop_.ShowMessage(this, "Korvane", QString::fromStdString(opened.error()), DesktopServices::Icon::Warning);
}

void FormIPScan::ExportScanToSpreadsheet() {
  // Exports read the completed scan, whatever filter is shown.
  const ScanTable snapshot = session_.Snapshot();
  // Unlike the text export, no row-count check comes before the save dialog.
  QString path = desktop_.AskSaveFile(this, "Export IP Scan Result to Excel", QDir::homePath(),
                                      ProposedExportPath("xlsx"), "Excel Workbook (*.xlsx)", "xlsx");
  if (path.isEmpty()) return;
  // The wait cursor covers only the write. It is restored before any failure message, so that
  // dialog does not show a busy cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Status written = WriteScanXlsx(path, snapshot, QDateTime::currentDateTime());
  QApplication::restoreOverrideCursor();
  if (!written) return ShowExportFailure();
  OpenExport(path);
}

void FormIPScan::ExportScanToText() {
  const ScanTable snapshot = session_.Snapshot();
  // A snapshot of one row or fewer is refused with a warning before any save dialog opens.
  if (snapshot.size() <= 1) {
    desktop_.ShowMessage(this, Text(NoRowsTitle), Text(NoRowsMessage), DesktopServices::Icon::Warning);
    return;
  }
  QString path = desktop_.AskSaveFile(this, "Export IP Scan Result to Txt", QDir::homePath(),
                                      ProposedExportPath("txt"), "Text Files (*.txt)", "txt");
  if (path.isEmpty()) return;
  const Result<TextExportOutcome> written = WriteScanText(path, snapshot);
  // Both a failed call and any outcome other than Written are reported as an export failure.
  if (!written || *written != TextExportOutcome::Written) return ShowExportFailure();
  OpenExport(path);
}

// Address groups ----------------------------------------------------------------------

void FormIPScan::ShowGroups(const ListResult& result) {
  // The list is rebuilt from the result each time, so a previously selected item is lost.
  list1_->clear();
  for (const auto& entry : result.entries) {
    // Shown as "first - last"; every command works on the stored entry behind it.
    auto* item = new QListWidgetItem(QString::fromStdString(GroupDisplayText(entry)), list1_);
    item->setData(Qt::UserRole, QByteArray::fromStdString(entry));  // the file's own bytes
  }
  // The entries are shown even when the store reports an error. The warning then follows, with the
  // error text.
  if (!result.outcome)
    desktop_.ShowMessage(this, "Korvane", QString::fromStdString(result.outcome.error()) + " ()",
                         DesktopServices::Icon::Warning);
}

void FormIPScan::AddGroup() {
  // An empty entry means the dialog was cancelled, and nothing is saved.
  std::string entry = FormAddIPG::Ask(this, QPoint(PixelsToTwips(x()), PixelsToTwips(y())), desktop_);
  if (entry.empty()) return;
  ListResult result = store_.SaveNewGroup(entry);
  // A save that neither changed the list nor failed leaves the shown list as it is.
  if (result.changed || !result.outcome) ShowGroups(result);
}

void FormIPScan::DeleteGroup() {
  QListWidgetItem* selected = list1_->currentItem();
  if (!selected || !selected->isSelected()) return;
  // The row is taken before ShowGroups clears the list. For example, deleting row 4 of five rows
  // (0 to 4) leaves rows 0 to 3, and min(4, 3) selects row 3. PickGroup then loads that group into
  // the range fields.
  int position = list1_->row(selected);
  ShowGroups(store_.DeleteGroup(selected->data(Qt::UserRole).toByteArray().toStdString()));
  if (list1_->count() > 0) {
    list1_->setCurrentRow(std::min(position, list1_->count() - 1));
    PickGroup();
  }
}

void FormIPScan::PickGroup() {
  QListWidgetItem* item = list1_->currentItem();
  if (!item || !item->isSelected()) return;
  std::string entry = item->data(Qt::UserRole).toByteArray().toStdString();
  // An entry made only of spaces leaves both range fields unchanged.
  if (Trimmed(QString::fromStdString(entry)).isEmpty()) return;
  textIP_->setText(QString::fromStdString(GroupFirstAddress(entry)));
  textIP2_->setText(QString::fromStdString(GroupLastAddress(entry)));
}

void FormIPScan::CopyGroupList() {
  QStringList lines;
  // Every entry is copied, selected or not, in its stored form.
  for (int i = 0; i < list1_->count(); ++i) lines << StoredEntry(list1_->item(i));
  CopyListToClipboard(desktop_, lines);
}

void FormIPScan::PasteGroup() {
  // Paste only acts when the first address field was last focused. From anywhere else it does
  // nothing.
  if (lastFocusedField_ == "TextIP") textIP_->setText(desktop_.ClipboardText());
}

}  // namespace korvane
