/*
 * Builds the help dialog: a read-only plain-text view of the fixed help text above a right-aligned
 * Quit button, in a window fixed at 640 by 480.
 */
#include "monitor/ui/dialog_help.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {
const char* kHelpText =
    "Korvane watches a network target and scans address ranges.\n\n"
    "Ping monitor\n"
    "  Type an IPv4 address or a host name in the field at the top and press Enter, "
    "the Ping button or F7. One line is printed per echo: its number, the time, the "
    "address, the round-trip time and the TTL of the reply, or the reason there was "
    "none. The columns on the right keep the statistics of the session.\n"
    "  Stop (F8) ends the session; the statistics stay until the next one.\n"
    "  Pressing Ping while a session runs opens another Korvane window on the target, "
    "so several targets can be watched side by side.\n\n"
    "Permissions\n"
    "  Sending ICMP echoes needs root, the CAP_NET_RAW capability, or a "
    "net.ipv4.ping_group_range that includes your group.\n\n"
    "Keys\n"
    "  F7 Ping   F8 Stop   F1 this help   F12 About   Ctrl+Q Exit\n";
}  // namespace

DialogHelp::DialogHelp(QWidget* parent) : QDialog(parent) {
  setObjectName("DialogHelp");
  setWindowTitle(" Korvane");
  // Only a title and close button, with the fixed-size hint, so there is no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Not modal, so the main window stays usable while the help is open.
  setModal(false);
  auto* text = new QPlainTextEdit(this);
  text->setObjectName("TextHelp");
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  // Qt substitutes another family if this font is not installed; the size still applies.
  QFont f("DejaVu Sans");
  f.setPointSizeF(14.25);
  text->setFont(f);
  text->setPlainText(kHelpText);
  auto* quit = new QPushButton("Quit", this);
  quit->setObjectName("CommandQuit");
  // Quit hides rather than closes or deletes, so the same instance can be shown again with its
  // text intact.
  connect(quit, &QPushButton::clicked, this, &QDialog::hide);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(quit, 0, Qt::AlignRight);
  // Fixed after the layout is filled so the user cannot resize the window.
  setFixedSize(640, 480);
}

}  // namespace korvane
