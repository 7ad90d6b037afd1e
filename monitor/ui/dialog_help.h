#pragma once
#include <QDialog>

namespace korvane {

// The help text; not modal, and "Quit" only hides it.
class DialogHelp : public QDialog {
  Q_OBJECT
 public:
  explicit DialogHelp(QWidget* parent = nullptr);
};

}  // namespace korvane
