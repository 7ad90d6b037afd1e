#pragma once
// The Windows network commands users know ("Tracert", "Ipconfig /all", "ping -n 2"),
// mapped to this platform's tools; and, when such a tool is missing, which package
// brings it.
#include <functional>
#include <string>
#include <vector>

namespace korvane {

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
//   name. The translated ping passes -O, so that each lost echo prints a line, and
//   -W 4 unless -w is given, the Windows tool's wait for a reply.
PlatformCommand MapToPlatformCommand(const std::vector<std::string>& words,
                                     const ProgramExists& exists);

// For a command that could not be started because its tool is not installed (a Windows
// name, or a Linux tool's name such as ifconfig, or arp and route typed in their own
// form), two lines: what is missing, and the Debian package that provides it (two
// short lines, so the output box shows them whole); empty otherwise.
std::string MissingToolText(const std::vector<std::string>& words, const ProgramExists& exists);

// A Windows wait in milliseconds as the Linux tools take it, in seconds. The value must
// be digits only (an empty value counts as 0); anything else passes unchanged for the
// tool to judge. Values above 100000000 ms count as that many.
// For tools that take whole seconds: rounded up, at least 1 ("1500" -> "2", "0" -> "1").
std::string MillisToWholeSeconds(const std::string& ms);
// For tools that take a decimal: exact, trailing zeros dropped ("1500" -> "1.5", "1" -> "0.001").
std::string MillisToSeconds(const std::string& ms);

}  // namespace korvane
