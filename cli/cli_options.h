#pragma once
// Reading option values of the korvane-cli commands.
#include <QString>
#include <optional>

namespace korvane {

// A whole decimal number within low..high; nullopt for anything else ("+5", "1.5", "").
inline std::optional<long> WholeNumber(const QString& text, long low, long high) {
  bool ok = false;
  const long value = text.toLong(&ok, 10);
  if (!ok || text.startsWith('+') || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace korvane
