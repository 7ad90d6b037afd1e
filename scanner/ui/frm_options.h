#pragma once
// The scanner's options: Scan Speed (the pause after every dispatched address) and the
// Thread Rate handed to every worker. Hidden, not destroyed, when it closes.
#include <QDialog>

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

 private:
  QLineEdit* txtSpeed_ = nullptr;
  QLineEdit* txtThread_ = nullptr;
};

}  // namespace korvane
