/*
 * Builds a fixed-size options dialog with two length-limited text fields, for speed and thread
 * rate, and two checkboxes, all laid out in one grid above an OK/Cancel row. Callers set the
 * checkboxes, then call Run, which fills the fields, runs the dialog modally and hands back the
 * typed texts only after OK. The checkbox values are read back through their getters afterwards.
 * The second checkbox is only enabled while "Fast sweep" is ticked, and FindAll reports it as off
 * whenever the sweep is off.
 */
#include "scanner/ui/frm_options.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

FrmOptions::FrmOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("frmOptions");
  setWindowTitle("Options");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Both fields share this styling. The maximum lengths of 3 and 4 characters fit "100" and
  // "1000", but nothing here checks the typed value against the ranges the labels show.
  auto field = [this](const char* name, int maxLength) {
    auto* f = new QLineEdit(this);
    f->setObjectName(name);
    f->setMaxLength(maxLength);
    f->setAlignment(Qt::AlignCenter);
    QFont font("DejaVu Sans");
    font.setPointSize(12);
    f->setFont(font);
    f->setStyleSheet("QLineEdit { color: #0000FF; }");
    f->setFixedWidth(70);
    return f;
  };
  txtSpeed_ = field("txtSpeed", 3);
  txtThread_ = field("txtThread", 4);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Scan Speed:", this), 0, 0);
  grid->addWidget(txtSpeed_, 0, 1);
  grid->addWidget(new QLabel("( 0 - 100 )", this), 0, 2);
  grid->addWidget(new QLabel("Thread Rate:", this), 1, 0);
  grid->addWidget(txtThread_, 1, 1);
  grid->addWidget(new QLabel("( 0 - 1000 )", this), 1, 2);
  chkFastSweep_ = new QCheckBox("Fast sweep", this);
  chkFastSweep_->setObjectName("chkFastSweep");
  chkFastSweep_->setToolTip("One ICMP socket with every address in flight instead of a worker per address");
  grid->addWidget(chkFastSweep_, 2, 0, 1, 3);
  chkFindAll_ = new QCheckBox("Find hosts that ignore ping", this);
  chkFindAll_->setObjectName("chkFindAll");
  chkFindAll_->setToolTip(
      "With Fast sweep: ask addresses that do not answer the echo by ARP on the local link (the kernel's "
      "neighbour table without the cap_net_raw capability) and by TCP connects to ports 443, 80, 22, 445 and "
      "3389 behind a router");
  // It starts disabled to match the unticked Fast sweep box. The toggled connection then keeps the
  // two in step, so calling SetFastSweep(true) also enables this box.
  chkFindAll_->setEnabled(false);
  // It is a second look of the sweep: there is nothing to find without it.
  connect(chkFastSweep_, &QCheckBox::toggled, chkFindAll_, &QCheckBox::setEnabled);
  grid->addWidget(chkFindAll_, 3, 0, 1, 3);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("cmdOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cmdCancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc too
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // The size is fixed from the layout's size hint only after every widget has been added, so the
  // dialog fits whatever the labels need.
  setFixedSize(sizeHint());
}

void FrmOptions::SetFastSweep(bool on) { chkFastSweep_->setChecked(on); }

bool FrmOptions::FastSweep() const { return chkFastSweep_->isChecked(); }

void FrmOptions::SetFindAll(bool on) { chkFindAll_->setChecked(on); }

// Both boxes must be ticked. A box left ticked but disabled, because Fast sweep was turned off,
// reads as off.
bool FrmOptions::FindAll() const { return chkFindAll_->isChecked() && chkFastSweep_->isChecked(); }

bool FrmOptions::Run(const QString& speed, const QString& thread, QString& speedText,
                     QString& threadText) {
  // The designer texts are always replaced by the current values.
  txtSpeed_->setText(speed);
  txtThread_->setText(thread);
  txtSpeed_->setFocus();
  // After Cancel or Esc, speedText and threadText are left untouched, so the caller keeps its
  // previous values.
  if (exec() != QDialog::Accepted) return false;
  speedText = txtSpeed_->text();
  threadText = txtThread_->text();
  return true;
}

}  // namespace korvane
