#pragma once
// The product's name, version and web addresses, shown by both windows.
namespace korvane {

inline constexpr const char* ProductVersion = "4.32";
inline constexpr const char* ProductCaption = "Korvane 4.32";
inline constexpr const char* ProductWebsite = "https://korvane.example.org/";
inline constexpr const char* ProductDownloads = "https://korvane.example.org/download/";

}  // namespace korvane
