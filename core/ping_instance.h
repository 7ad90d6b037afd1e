#pragma once
// The command line of another instance of the program that starts pinging a target
// (Ping pressed while a session runs): "TARGET,X,Y", X and Y the window's position in
// twips, written as a single-precision number with six significant digits.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

std::string InstanceCommandLine(std::string_view target, int leftTwips, int topTwips);

// The target a command line asks this instance to ping: its text up to the first comma,
// once the spaces around the whole line are gone; nullopt for a line of spaces only.
std::optional<std::string> InstanceTarget(std::string_view commandLine);

}  // namespace korvane
