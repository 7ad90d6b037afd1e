#pragma once
// The standard streams of this process: whether one is a terminal that a person watches
// (progress lines, escape sequences), and keeping a closed one closed.

namespace korvane {

enum class StandardStream { Output, Error };

bool IsTerminal(StandardStream stream);

// A terminal that understands escape sequences: a terminal, and TERM is set and not "dumb".
bool IsCapableTerminal(StandardStream stream);

// A standard descriptor (0, 1, 2) the process was started without gets a stand-in that
// refuses what the stream is for (/dev/null opened the other way), so no socket or file
// opened later takes its number, and a write to a closed standard output still fails.
void HoldClosedStandardStreams();

}  // namespace korvane
