#pragma once
// The program's icon on its windows and dialogs.
#include <QIcon>
#include <QString>

namespace korvane {

// The desktop id the icon is installed under (hicolor theme).
QString ApplicationIconName();

// The copy built into the program: the drawing rendered at 16 to 256 px.
QIcon BuiltInApplicationIcon();

// The installed theme icon when the theme has one that can be drawn, else the built-in
// copy; set as the application's window icon, so every window and dialog carries it,
// and the desktop entry named for Wayland. Returns the icon it set.
QIcon SetApplicationIcon();

}  // namespace korvane
