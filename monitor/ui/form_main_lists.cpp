// The main window's saved target list: pick, add, delete, copy and paste.
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "lists/ui/form_add_ip.h"
#include "monitor/ui/form_main.h"
#include "monitor/ui/target_list_model.h"

namespace korvane {

void FormMain::BuildTargetList() {
  auto* picture3 = new QWidget(picture1_);
  picture3->setObjectName("Picture3");
  picture3->setGeometry(TwipsToPixels(255), TwipsToPixels(1350), TwipsToPixels(2295),
                        TwipsToPixels(6495));
  picture3->setStyleSheet("QWidget#Picture3 { background: white; border-radius: 3px; }");
  // A view over the loaders' entries (in their order): filled in one step, and every
  // row one line of one font, so a long list is laid out without measuring each row.
  list1_ = new QListView(picture3);
  list1_->setObjectName("List1");
  targets_ = new TargetListModel(list1_);
  list1_->setModel(targets_);
  list1_->setUniformItemSizes(true);
  list1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list1_->setSelectionMode(QAbstractItemView::SingleSelection);
  list1_->setGeometry(2, 2, TwipsToPixels(2230), TwipsToPixels(6270));
  list1_->setFrameShape(QFrame::NoFrame);
  QFont f("DejaVu Sans");
  f.setPixelSize(13);
  list1_->setFont(f);
  list1_->installEventFilter(this);
  connect(list1_, &QListView::clicked, this, &FormMain::PickTarget);

  auto button = [this](const char* name, const QString& caption, const QString& tip, int left,
                       int width) {
    auto* b = new QPushButton(caption, picture1_);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setGeometry(left, TwipsToPixels(510), width, TwipsToPixels(615));
    b->setStyleSheet("QPushButton { color: #e8eef6; background: #34465e; font: bold 12px 'DejaVu Sans';"
                     " border: 2px solid #5a6b80; border-radius: 6px; }"
                     "QPushButton:pressed { border-color: #d0d8e0; }");
    return b;
  };
  // The two buttons share the panel's width (17 to 170 px) so that "Add  IP/URL" keeps
  // some room to its border in the bold font.
  command3_ = button("Command3", "Add  IP/URL", "Add a IP Address or Host Name to the List", 17, 90);
  command4_ = button("Command4", "Delete", "Delete the Selected IP from List", 111, 59);
  connect(command3_, &QPushButton::clicked, this, &FormMain::AddTarget);
  connect(command4_, &QPushButton::clicked, this, &FormMain::DeleteTarget);
}

void FormMain::ShowListFailure(const std::string& error) {
  desktop_.ShowMessage(this, "Korvane", QString::fromStdString(error) + " ()",
                       DesktopServices::Icon::Warning);
}

void FormMain::ShowTargets(const ListResult& result) {
  targets_->SetEntries(result.entries);
  emit targetsChanged(result.entries);
  if (!result.outcome) ShowListFailure(result.outcome.error());
}

int FormMain::SelectedTargetRow() const {
  const QModelIndex current = list1_->currentIndex();
  if (!current.isValid() || !list1_->selectionModel()->isSelected(current)) return -1;
  return current.row();
}

void FormMain::AddTarget() {
  std::string entry = FormAddIP::Ask(this, QPoint(PixelsToTwips(x()), PixelsToTwips(y())), desktop_);
  if (entry.empty()) return;
  QString wanted = QString::fromStdString(entry);
  for (const std::string& listed : targets_->Entries())
    if (QString::fromStdString(listed).compare(wanted, Qt::CaseInsensitive) == 0) return;
  ShowTargets(store_.AddTarget(entry));
}

void FormMain::DeleteTarget() {
  const int position = SelectedTargetRow();
  if (position < 0) return;
  ListResult result = store_.DeleteTarget(targets_->Entry(position));
  ShowTargets(result);
  if (const int count = targets_->rowCount(); count > 0)
    list1_->setCurrentIndex(targets_->index(std::min(position, count - 1)));
  PickTarget();
}

void FormMain::PickTarget() {
  const int row = SelectedTargetRow();
  textIP_->setText(row >= 0 ? QString::fromStdString(targets_->Entry(row)) : QString());
}

void FormMain::CopyTargetList() {
  QStringList lines;
  lines.reserve(targets_->rowCount());
  for (const std::string& entry : targets_->Entries()) lines << QString::fromStdString(entry);
  CopyListToClipboard(desktop_, lines);
}

void FormMain::PasteTarget() {
  // Ctrl+V is this command everywhere in the window; it pastes only into the target.
  if (lastFocusedField_ == "TextIP") textIP_->setText(desktop_.ClipboardText());
}

}  // namespace korvane
