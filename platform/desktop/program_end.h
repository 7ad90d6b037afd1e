#pragma once
// Ending the program from outside the user's hands (a signal): whatever dialog or menu
// is open at the time. QApplication::quit() leaves only the main event loop, and only
// once it runs: a message box open during the start, or any modal dialog's own loop,
// would keep the program alive.
#include <initializer_list>

class QWidget;

namespace korvane {

// Dismisses open menus and modal dialogs (each dialog is rejected, so the code that
// opened it goes on as after Cancel), closes `windows` as the user would (their own
// shutdown runs), and leaves every event loop of this thread with `status`. A dialog
// opened after this returns at once: Qt starts no event loop once the program ends.
// The caller checks, before it starts the main loop, whether this happened during the
// start-up.
void EndProgram(std::initializer_list<QWidget*> windows, int status);

// Dismisses open menus and modal dialogs only (bounded; a widget that will not close
// is hidden).
void DismissDialogs();

}  // namespace korvane
