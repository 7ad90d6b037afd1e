/*
 * Asks for an address group for the scanner as a first and a last address. Both fields send their
 * keys and focus events through eventFilter: Enter in the first field moves to the second, and
 * Enter in the second runs Confirm. An empty second field is filled from the first when it gets
 * the focus, and the "=" button copies the first field into it at any time. Confirm checks both
 * addresses and accepts only when both pass. Ask runs the dialog modally and returns the entry, or
 * an empty string when the dialog was not accepted.
 */
#include "lists/ui/form_add_ipg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "core/address_rules.h"
#include "core/list_file.h"

namespace korvane {
namespace {

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QFont DialogFont(double points, bool bold = false) {
  QFont f("DejaVu Sans");
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

QString Trimmed(QString text) {
  while (text.startsWith(' ')) text.remove(0, 1);
  while (text.endsWith(' ')) text.chop(1);
  return text;
}

}  // namespace

FormAddIPG::FormAddIPG(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop)
    : QDialog(parent), desktop_(desktop) {
  setObjectName("FormAddIPG");
  setWindowTitle(" Add  IP Group");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(TwipsToPixels(7680), TwipsToPixels(2625));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
  setPalette(pal);
  setAutoFillBackground(true);

  auto* label1 = new QLabel("Add a IP Group to the List:", this);
  label1->setObjectName("Label1");
  label1->setFont(DialogFont(10.5, true));
  label1->setGeometry(TwipsRect(720, 240, 3735, 320));

  auto* text1 = new QLineEdit(this);  // the frame around the two fields
  text1->setObjectName("Text1");
  text1->setReadOnly(true);
  text1->setGeometry(TwipsRect(600, 720, 6495, 735));

  // Each field installs this dialog as its event filter, so eventFilter sees its Enter keys and
  // focus changes before the field does.
  auto field = [this](const char* name, int left) {
    auto* f = new QLineEdit(this);
    f->setObjectName(name);
    f->setMaxLength(16);
    f->setAlignment(Qt::AlignCenter);
    f->setFont(DialogFont(11));
    f->setFrame(false);
    QPalette p = f->palette();
    p.setColor(QPalette::Text, QColor(0, 0, 128));
    p.setColor(QPalette::Base, Qt::white);  // the navy text needs its light ground in a dark palette too
    f->setPalette(p);
    f->setGeometry(TwipsRect(left, 885, 2655, 420));
    f->installEventFilter(this);
    return f;
  };
  textIP_ = field("TextIP", 960);
  textIP2_ = field("TextIP2", 4080);
  text1->setFocusProxy(textIP_);
  auto* to = new QLabel("to", this);
  to->setObjectName("Text4");
  to->setFont(DialogFont(11));
  to->setAlignment(Qt::AlignCenter);
  to->setGeometry(TwipsRect(3720, 940, 375, 375));

  auto* equal = new QPushButton("=", this);
  equal->setObjectName("Command3");
  equal->setGeometry(TwipsRect(6750, 1050, 200, 255).adjusted(0, -2, 4, 2));
  equal->setAutoDefault(false);
  connect(equal, &QPushButton::clicked, this, &FormAddIPG::CopyFirstToLast);

  auto* ok = new QPushButton("OK", this);  // not the default button: Enter moves on first
  ok->setObjectName("Command1");
  ok->setGeometry(TwipsRect(2160, 1800, 1335, 495));
  ok->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &FormAddIPG::Confirm);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Command2");
  cancel->setGeometry(TwipsRect(4080, 1800, 1335, 495));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Moved before exec shows it, 240 twips right of and 1640 twips below the anchor, both converted
  // to pixels.
  move(TwipsToPixels(anchorTwips.x() + 240), TwipsToPixels(anchorTwips.y() + 1640));
}

void FormAddIPG::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show focuses the first field and clears the entry; re-showing after a message
  // box keeps what was typed.
  if (shown_) return;
  shown_ = true;
  textIP_->setFocus();
  newListEntry_.clear();
}

// Enter is consumed here (returns true), so it neither reaches the field nor triggers a button;
// all other events go on to QDialog.
bool FormAddIPG::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (watched == textIP_) {
        textIP2_->setFocus();
        TextIP2GotFocus();  // also where the window is not active and no focus event comes
        // Filled first and then selected, so the copied address can be typed over at once.
        textIP2_->selectAll();
      } else {
        Confirm();
      }
      return true;
    }
  } else if (event->type() == QEvent::FocusIn && watched == textIP2_) {
    TextIP2GotFocus();
  }
  return QDialog::eventFilter(watched, event);
}

void FormAddIPG::TextIP2GotFocus() {
  // An empty last field takes the first address: a one-address group by two Enters.
  if (Trimmed(textIP2_->text()).isEmpty()) {
    textIP2_->setText(Trimmed(textIP_->text()));
    // Puts the cursor at the end without selecting.
    textIP2_->end(false);
  }
}

// Unlike the focus fill, this replaces whatever the second field holds.
void FormAddIPG::CopyFirstToLast() {
  textIP2_->setText(Trimmed(textIP_->text()));
  textIP2_->setFocus();
  textIP2_->end(false);
}

// The fields are checked in order, and only the first failing field is reported. A failure leaves
// the dialog open and newListEntry_ as it was, so a later Cancel still returns an empty string.
void FormAddIPG::Confirm() {
  std::string first = ValidateAddress(textIP_->text().toStdString());
  if (first.empty()) {
    desktop_.ShowMessage(this, "IP Error", "Invalid IP entry, Please check IP Field 1.   ",
                         DesktopServices::Icon::Critical);
    return;
  }
  std::string last = ValidateAddress(textIP2_->text().toStdString());
  if (last.empty()) {
    desktop_.ShowMessage(this, "IP Error", "Invalid IP entry, Please check IP Field 2.   ",
                         DesktopServices::Icon::Critical);
    return;
  }
  // Built from the normalized forms ValidateAddress returned, not from the raw text typed.
  newListEntry_ = GroupEntryText(first, last);
  accept();
}

std::string FormAddIPG::Ask(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop) {
  FormAddIPG dialog(parent, anchorTwips, desktop);
  // Any result other than Accepted (Cancel, Esc, closing) gives an empty string, which callers can
  // treat as "nothing to add".
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.NewListEntry();
}

}  // namespace korvane
