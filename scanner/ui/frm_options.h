#pragma once
// The scanner's options: Scan Speed (the pause after every dispatched address) and the
// Thread Rate handed to every worker, and "Fast sweep" (the sweep engine instead of
// workers; off unless the user ticks it). Hidden, not destroyed, when it closes.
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

 private:
  QLineEdit* txtSpeed_ = nullptr;
  QLineEdit* txtThread_ = nullptr;
  QCheckBox* chkFastSweep_ = nullptr;
};

}  // namespace korvane
