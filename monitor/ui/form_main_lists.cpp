// The main window's saved target list: pick, add, delete, copy and paste.
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>

#include "lists/ui/form_add_ip.h"
#include "monitor/ui/form_main.h"

namespace korvane {

void FormMain::BuildTargetList() {
  auto* picture3 = new QWidget(picture1_);
  picture3->setObjectName("Picture3");
  picture3->setGeometry(TwipsToPixels(255), TwipsToPixels(1350), TwipsToPixels(2295),
                        TwipsToPixels(6495));
  picture3->setStyleSheet("QWidget#Picture3 { background: white; border-radius: 3px; }");
  list1_ = new QListWidget(picture3);
  list1_->setObjectName("List1");
  list1_->setGeometry(2, 2, TwipsToPixels(2230), TwipsToPixels(6270));
  list1_->setFrameShape(QFrame::NoFrame);
  list1_->setSortingEnabled(false);  // the loaders give the order
  QFont f("DejaVu Sans");
  f.setPixelSize(13);
  list1_->setFont(f);
  list1_->installEventFilter(this);
  connect(list1_, &QListWidget::itemClicked, this, &FormMain::PickTarget);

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
  list1_->clear();
  for (const auto& entry : result.entries) {
    auto* item = new QListWidgetItem(QString::fromStdString(entry), list1_);
    item->setData(Qt::UserRole, QByteArray::fromStdString(entry));  // the file's own bytes
  }
  emit targetsChanged(result.entries);
  if (!result.outcome) ShowListFailure(result.outcome.error());
}

void FormMain::AddTarget() {
  std::string entry = FormAddIP::Ask(this, QPoint(PixelsToTwips(x()), PixelsToTwips(y())), desktop_);
  if (entry.empty()) return;
  QString wanted = QString::fromStdString(entry);
  for (int i = 0; i < list1_->count(); ++i)
    if (list1_->item(i)->text().compare(wanted, Qt::CaseInsensitive) == 0) return;
  ShowTargets(store_.AddTarget(entry));
}

void FormMain::DeleteTarget() {
  QListWidgetItem* selected = list1_->currentItem();
  if (!selected || !selected->isSelected()) return;
  int position = list1_->row(selected);
  ListResult result = store_.DeleteTarget(selected->data(Qt::UserRole).toByteArray().toStdString());
  ShowTargets(result);
  if (list1_->count() > 0) list1_->setCurrentRow(std::min(position, list1_->count() - 1));
  PickTarget();
}

void FormMain::PickTarget() {
  QListWidgetItem* item = list1_->currentItem();
  textIP_->setText(item && item->isSelected() ? item->text() : QString());
}

void FormMain::CopyTargetList() {
  QStringList lines;
  for (int i = 0; i < list1_->count(); ++i) lines << list1_->item(i)->text();
  CopyListToClipboard(desktop_, lines);
}

void FormMain::PasteTarget() {
  // Ctrl+V is this command everywhere in the window; it pastes only into the target.
  if (lastFocusedField_ == "TextIP") textIP_->setText(desktop_.ClipboardText());
}

}  // namespace korvane
