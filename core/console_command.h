#pragma once
// Turning a typed console command line into the program and arguments to start here.
// Users type the Windows names they know ("Tracert", "Ipconfig /all"); where the first
// word names no program, a small table maps it to this platform's tool.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Splits a command line into words without any shell. Blanks (space, tab, and the
// control characters NUL, CR, LF) separate words. Double or single quotes group a word
// and are removed; "" gives an empty word; an unclosed quote runs to the end of the
// line. A backslash takes the quote character after it literally; anywhere else a
// backslash is an ordinary character, so Windows-style paths keep theirs. Shell
// characters (; | & $ ` < >) are ordinary characters.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Answers whether a program name (or a path containing "/") would be found and started.
using ProgramExists = std::function<bool(const std::string&)>;

struct PlatformCommand {
  bool Found = false;              // false: nothing on this platform runs the command
  std::vector<std::string> Argv;   // program name (or path) and its arguments; empty when !Found
};

// Maps the words of a command line to the program and arguments to start.
// - A final "/?" asks for the usage text: it becomes the tool's help option.
// - A first word that `exists` knows runs as typed ("ping" alone gets a count of four
//   unless one is given, so that it stops by itself as the typed command does elsewhere).
// - Otherwise the first word is looked up case-insensitively among the Windows network
//   commands (tracert, pathping, ipconfig, netstat, nbtstat, arp, route, ping,
//   nslookup, finger), and the first installed tool of its row is used: tracert ->
//   traceroute | tracepath, pathping -> mtr --report | traceroute, ipconfig -> ip
//   address, netstat -> netstat | ss, nbtstat -> nmblookup, arp -> ip neigh, route ->
//   ip route, ping -> ping -c 4, nslookup -> nslookup | host | dig, finger -> finger.
//   Their common options are translated; other options pass as typed for the tool to
//   judge, except where the meaning would change (nbtstat, arp, route): those, names
//   not in the table (net, the shell built-ins) and tools not installed give
//   Found == false.
//   A Linux tool of one of these names runs as typed, unless the arguments are written
//   the Windows way (ping -t, ping -n 2, route print, route ... mask ..., arp -s with a
//   dashed MAC, a "/x" switch): then the translation applies whatever the case of the
//   name. The translated ping passes -O, so that each lost echo prints a line.
PlatformCommand MapToPlatformCommand(const std::vector<std::string>& words,
                                     const ProgramExists& exists);

// For a command that could not be started because its tool is not installed (a Windows
// name, or a Linux tool's name such as ifconfig, or arp and route typed in their own
// form), two lines: what is missing, and the Debian package that provides it (two
// short lines, so the output box shows them whole); empty otherwise.
std::string MissingToolText(const std::vector<std::string>& words, const ProgramExists& exists);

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
