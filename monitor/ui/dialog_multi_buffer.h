#pragma once
// The four payload sizes of the rotating mode. Hidden, not destroyed, when it closes,
// so the boxes keep the user's last choices.
#include <QDialog>
#include <array>

class QComboBox;

namespace korvane {

class DialogMultiBuffer : public QDialog {
  Q_OBJECT
 public:
  explicit DialogMultiBuffer(QWidget* parent = nullptr);
  // Shows the dialog modally; true when it ended with OK.
  bool Run();
  bool MultiSizeAccepted() const { return accepted_; }
  // The sizes read from the four boxes.
  std::array<std::int32_t, 4> Sizes() const;
  QComboBox* Combo(int i) const { return combos_.at(static_cast<std::size_t>(i)); }

 private:
  std::array<QComboBox*, 4> combos_{};
  bool accepted_ = false;
};

}  // namespace korvane
