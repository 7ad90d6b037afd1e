#pragma once
// Turning a typed console command line into words, and the other pieces of running it:
// output cut only between whole characters, and the separate terminal window.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/windows_commands.h"

namespace korvane {

// Splits a command line into words without any shell. Blanks (space, tab, and the
// control characters NUL, CR, LF) separate words. Double or single quotes group a word
// and are removed; "" gives an empty word; an unclosed quote runs to the end of the
// line. A backslash takes the quote character after it literally; anywhere else a
// backslash is an ordinary character, so Windows-style paths keep theirs. Shell
// characters (; | & $ ` < >) are ordinary characters.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence:
// the rest (at most 3 bytes) is held back until the next read completes it, so that
// no character is cut in two between pieces of output.
std::size_t CompleteUtf8Length(std::string_view bytes);

// The text `typed` quoted as one word for the POSIX shell ('...' with ' as '\'').
std::string ShellQuote(std::string_view word);

// Program and arguments that open the user's terminal emulator running `typed` through
// the shell and leaving an interactive shell open afterwards (what "cmd /k" gives on
// the original platform). Running the typed text in a shell is the point here, so
// pipes and the like work; the text is handed to the shell as an argument ("$1"), never
// pasted into the script. A first word that names no program but maps to a tool runs
// that tool, each word quoted. `terminalEnv` is $TERMINAL (may be empty); then
// x-terminal-emulator and a list of known terminals are tried. Empty when no terminal
// is installed or `typed` has no words.
std::vector<std::string> SeparateWindowArgv(std::string_view typed, std::string_view terminalEnv,
                                            const ProgramExists& exists);

}  // namespace korvane
