#pragma once
// The dialog that asks for a new address group of the scanner: a first and a last
// address, both checked strictly.
#include <QDialog>
#include <QPoint>
#include <string>

#include "platform/desktop/desktop_services.h"

class QLineEdit;

namespace korvane {

class FormAddIPG : public QDialog {
  Q_OBJECT
 public:
  // anchorTwips: the top-left corner of the opening window, in twips.
  FormAddIPG(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop);

  // First address, 40 spaces, last address (both in normal form); empty after Cancel.
  const std::string& NewListEntry() const { return newListEntry_; }

  // Shows the dialog modally and returns NewListEntry().
  static std::string Ask(QWidget* parent, QPoint anchorTwips, DesktopServices& desktop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Confirm();
  void CopyFirstToLast();
  void TextIP2GotFocus();

  DesktopServices& desktop_;
  QLineEdit* textIP_ = nullptr;
  QLineEdit* textIP2_ = nullptr;
  std::string newListEntry_;
  bool shown_ = false;
};

}  // namespace korvane
