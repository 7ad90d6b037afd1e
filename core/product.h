#pragma once
// The product's name, version and web addresses, shown by both windows.
#include "core/version.h"

namespace korvane {

inline constexpr const char* ProductVersion = KORVANE_VERSION_TEXT;
// The desktop's name for the program: its menu entry, icon and metainfo are named so.
inline constexpr const char* ProductDesktopId = KORVANE_APP_ID_TEXT;
inline constexpr const char* ProductCaption = "Korvane " KORVANE_VERSION_TEXT;
inline constexpr const char* ProductWebsite = "https://korvane.example.org/";
inline constexpr const char* ProductDownloads = "https://korvane.example.org/download/";

}  // namespace korvane
