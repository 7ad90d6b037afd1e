#pragma once
// The scanner's options: Scan Speed (the pause after every dispatched address) and the
// Thread Rate handed to every worker, "Fast sweep" (the sweep engine instead of
// workers) and "Find hosts that ignore ping" (the sweep's second look: ARP and TCP);
// both off unless the user ticks them, and never saved. Hidden, not destroyed, when it
// closes.
#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace korvane {

class FrmOptions : public QDialog {
  Q_OBJECT
 public:
  explicit FrmOptions(QWidget* parent = nullptr);
  // Shows the two current values and runs the dialog; true after OK, with the typed
  // texts in speedText/threadText.
  bool Run(const QString& speed, const QString& thread, QString& speedText, QString& threadText);
  QLineEdit* SpeedField() const { return txtSpeed_; }
  QLineEdit* ThreadField() const { return txtThread_; }
  // The "Fast sweep" box: set before Run, read after it returned true.
  void SetFastSweep(bool on);
  bool FastSweep() const;
  QCheckBox* FastSweepBox() const { return chkFastSweep_; }
  // "Find hosts that ignore ping": enabled with Fast sweep; read as off without it.
  void SetFindAll(bool on);
  bool FindAll() const;
  QCheckBox* FindAllBox() const { return chkFindAll_; }

 private:
  QLineEdit* txtSpeed_ = nullptr;
  QLineEdit* txtThread_ = nullptr;
  QCheckBox* chkFastSweep_ = nullptr;
  QCheckBox* chkFindAll_ = nullptr;
};

}  // namespace korvane
