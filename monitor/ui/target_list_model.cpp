/*
 * Holds the target entries as std::string and turns a row into a QString only when the view asks
 * for it. A new list replaces the old one in one model reset, and rows are selectable but never
 * editable.
 */
#include "monitor/ui/target_list_model.h"

#include <QByteArray>
#include <QString>

namespace korvane {

void TargetListModel::SetEntries(std::vector<std::string> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

int TargetListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant TargetListModel::data(const QModelIndex& index, int role) const {
  // An invalid or out-of-range index gives an empty QVariant instead of reading past entries_.
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= entries_.size()) return {};
  const std::string& entry = entries_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole)
    return QString::fromStdString(entry);
  if (role == EntryRole) return QByteArray::fromStdString(entry);
  return {};
}

Qt::ItemFlags TargetListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

}  // namespace korvane
