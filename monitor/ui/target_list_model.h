#pragma once
// The saved targets as List1 shows them: the loader's entries as they are, one row each,
// made into text only when a row is drawn. A whole list is set at once (one reset), so
// a list of hundreds of thousands of targets shows as fast as it is read.
#include <QAbstractListModel>
#include <string>
#include <vector>

namespace korvane {

class TargetListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // Qt::UserRole: the entry's own bytes (UTF-8), which the list file's writers take.
  static constexpr int EntryRole = Qt::UserRole;

  explicit TargetListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void SetEntries(std::vector<std::string> entries);
  const std::vector<std::string>& Entries() const { return entries_; }
  const std::string& Entry(int row) const { return entries_.at(static_cast<std::size_t>(row)); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;  // selectable, never editable

 private:
  std::vector<std::string> entries_;
};

}  // namespace korvane
