#include "lists/ui/form_add_ip.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>

#include <limits>

#include "core/address_rules.h"

namespace korvane {
namespace {

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

// "MS Sans Serif" is not found on Linux; DejaVu Sans is always installed with us.
QFont DialogFont(double points, bool bold = false) {
  QFont f("DejaVu Sans");
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

}  // namespace

FormAddIP::FormAddIP(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop)
    : QDialog(parent), desktop_(desktop), anchorTwips_(anchorTwips) {
  setObjectName("FormAddIP");
  setWindowTitle(" Add  IP");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(TwipsToPixels(4935), TwipsToPixels(2625));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
  setPalette(pal);
  setAutoFillBackground(true);

  auto* label1 = new QLabel("Add a IP or URL to the List:", this);
  label1->setObjectName("Label1");
  label1->setFont(DialogFont(12, true));
  // 2 px taller at each edge: the free font's line is higher than the designed box.
  label1->setGeometry(TwipsRect(600, 240, 3855, 255).adjusted(0, -2, 0, 2));

  // A locked, empty box drawn as the frame around the entry field.
  auto* text1 = new QLineEdit(this);
  text1->setObjectName("Text1");
  text1->setReadOnly(true);
  text1->setGeometry(TwipsRect(360, 720, 4215, 735));

  text2_ = new QLineEdit(this);
  text2_->setObjectName("Text2");
  text2_->setFrame(false);
  text2_->setAlignment(Qt::AlignCenter);
  text2_->setFont(DialogFont(18));
  text2_->setMaxLength(std::numeric_limits<int>::max());
  QPalette textPal = text2_->palette();
  textPal.setColor(QPalette::Text, QColor(0, 0, 128));
  textPal.setColor(QPalette::Base, Qt::white);  // the navy text needs its light ground in a dark palette too
  text2_->setPalette(textPal);
  text2_->setGeometry(TwipsRect(480, 885, 3975, 450));
  // Whatever gives the frame the focus, the entry field gets it.
  text1->setFocusProxy(text2_);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("Command1");
  ok->setGeometry(TwipsRect(1080, 1800, 1215, 495));
  ok->setDefault(true);  // Enter in the entry field confirms through it
  connect(ok, &QPushButton::clicked, this, &FormAddIP::Confirm);

  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Command2");
  cancel->setGeometry(TwipsRect(2640, 1800, 1215, 495));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well

  setTabOrder(text2_, ok);
  setTabOrder(ok, cancel);
  // Placed before it is shown, so Qt does not centre it over its parent instead.
  move(TwipsToPixels(anchorTwips_.x() + 240), TwipsToPixels(anchorTwips_.y() + 1640));
}

void FormAddIP::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;  // later activations (after the error box) leave all as it is
  shown_ = true;
  text2_->setFocus();
  newListEntry_.clear();
}

void FormAddIP::Confirm() {
  const std::string typed = text2_->text().toStdString();
  const std::string checked = ValidateTarget(typed);
  if (checked.empty()) {
    desktop_.ShowMessage(this, "IP Error", "Invalid IP entry, Please check.   ",
                         DesktopServices::Icon::Critical);
    text2_->setFocus();
    return;
  }
  // Not written as an address: a host name or URL, kept in the letter case typed.
  newListEntry_ = checked == InvalidAddressMarker ? TrimSpaces(typed) : checked;
  accept();
}

std::string FormAddIP::Ask(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop) {
  FormAddIP dialog(parent, anchorTwips, desktop);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.NewListEntry();
}

}  // namespace korvane
