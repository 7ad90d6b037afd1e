#pragma once
// The dialog that asks for a new entry of the main window's target list: an address, a
// host name or a URL.
#include <QDialog>
#include <QPoint>
#include <string>

#include "platform/desktop/desktop_services.h"

class QLineEdit;
class QPushButton;

namespace korvane {

class FormAddIP : public QDialog {
  Q_OBJECT
 public:
  // anchorTwips: the top-left corner of the opening window, in twips; the dialog shows
  // itself 240 twips right of and 1640 twips below it.
  FormAddIP(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop);

  // The entry to add: an address in normal form, or a host name or URL trimmed of
  // spaces. Empty after Cancel, Esc, closing, or OK on an empty field.
  const std::string& NewListEntry() const { return newListEntry_; }

  // Shows the dialog modally and returns NewListEntry().
  static std::string Ask(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Confirm();

  DesktopServices& desktop_;
  QPoint anchorTwips_;
  QLineEdit* text2_ = nullptr;
  std::string newListEntry_;
  bool shown_ = false;
};

}  // namespace korvane
