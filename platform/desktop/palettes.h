#pragma once
// The two palettes the user can ask for instead of the desktop's: Fusion, light or dark.
#include <QPalette>
#include <QString>
#include <optional>

namespace korvane {

enum class PaletteChoice { Desktop, Light, Dark };

// "light" or "dark"; anything else is no choice.
std::optional<PaletteChoice> PaletteFromName(const QString& name);
QPalette FusionPalette(PaletteChoice choice);
// Fusion style with that palette for the whole program; Desktop leaves both alone.
void UsePalette(PaletteChoice choice);

}  // namespace korvane
