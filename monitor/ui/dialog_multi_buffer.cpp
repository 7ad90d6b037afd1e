/*
 * Builds the dialog that picks the four payload sizes of the rotating mode. Each of four editable
 * combo boxes lists twelve preset sizes and starts on its own default. Run shows the dialog
 * modally and reports whether OK ended it. Sizes then parses whatever text each box holds, so a
 * typed value counts as much as a picked one.
 */
#include "monitor/ui/dialog_multi_buffer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/probe_settings.h"

namespace korvane {

namespace {
const char* kSizeCaptions[] = {"16  Bytes",   "32  Bytes",   "64  Bytes",    "128  Bytes",
                               "256  Bytes",  "512  Bytes",  "1024  Bytes",  "2048  Bytes",
                               "4096  Bytes", "8192  Bytes", "16000  Bytes", "32000  Bytes"};
// Box i starts showing entry i here, for example box 4 shows "1024  Bytes".
const char* kFirstTexts[] = {"16  Bytes", "32  Bytes", "64  Bytes", "1024  Bytes"};
}  // namespace

DialogMultiBuffer::DialogMultiBuffer(QWidget* parent) : QDialog(parent) {
  setObjectName("DialogMultiBuffer");
  setWindowTitle(" Multi Buffer Size Setting");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  auto* form = new QFormLayout;
  for (int i = 0; i < 4; ++i) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString("Combo%1").arg(i + 1));
    combo->setEditable(true);
    // Typed text is never added to the list; it stays only as the edit text that Sizes reads.
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* c : kSizeCaptions) combo->addItem(c);
    combo->setEditText(kFirstTexts[i]);
    combo->setMinimumWidth(160);
    combos_[static_cast<std::size_t>(i)] = combo;
    form->addRow(QString("Buffer Size %1:").arg(i + 1), combo);
  }
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("CommandOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CommandCancel");
  // accepted_ is set before done(Accepted) so that Run, returning from exec, sees it.
  connect(ok, &QPushButton::clicked, this, [this] {
    accepted_ = true;
    hide();
    done(Accepted);
  });
  // Cancel and Esc leave accepted_ false, as Run set it.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
}

bool DialogMultiBuffer::Run() {
  // Reset first, so an OK from an earlier showing does not count for this one.
  accepted_ = false;
  exec();
  return accepted_;
}

std::array<std::int32_t, 4> DialogMultiBuffer::Sizes() const {
  std::array<std::int32_t, 4> sizes{};
  // The current text is read, not the selected index, so edited values are parsed too.
  for (std::size_t i = 0; i < 4; ++i)
    sizes[i] = ParseRotationSize(combos_[i]->currentText().toStdString());
  return sizes;
}

}  // namespace korvane
