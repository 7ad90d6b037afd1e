#pragma once
// Whether a standard stream of this process is a terminal, for progress lines that only
// a person watching should get.

namespace korvane {

enum class StandardStream { Output, Error };

bool IsTerminal(StandardStream stream);

}  // namespace korvane
