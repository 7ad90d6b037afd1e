/*
 * Checks how a typed console line becomes something to run. SplitCommandLine turns text into
 * words. MapToPlatformCommand takes those words and a program-exists predicate and returns the
 * argv, translating Windows-style network commands to Linux tools, and MissingToolText names the
 * package to install when no tool is there. MillisToSeconds and MillisToWholeSeconds convert
 * timeouts for those translations, and ShellQuote and SeparateWindowArgv build a terminal command
 * for running in its own window.
 */
#include "core/console_command.h"
#include "core/windows_commands.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane {
namespace {

using Words = std::vector<std::string>;

TEST(ConsoleCommand, SplitCommandLineTable) {
  const struct {
    std::string line;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t  ", {}},
      {"Tracert 10.0.0.1", {"Tracert", "10.0.0.1"}},
      {"  a   b\t c  ", {"a", "b", "c"}},
      {R"(echo "a b" 'c d')", {"echo", "a b", "c d"}},
      {R"(echo "" '')", {"echo", "", ""}},
      {R"(echo a"b c"d)", {"echo", "ab cd"}},
      {R"(echo "it's" 'say "hi"')", {"echo", "it's", "say \"hi\""}},
      {R"(echo \"x\" \'y)", {"echo", "\"x\"", "'y"}},
      {R"(type C:\temp\x.txt \n)", {"type", R"(C:\temp\x.txt)", R"(\n)"}},
      {R"(echo "unclosed  rest)", {"echo", "unclosed  rest"}},
      // Shell characters are ordinary: nothing here is a separator or an expansion.
      {"echo a;b ; touch f | id $(id) `id` && x > y < z & $HOME",
       {"echo", "a;b", ";", "touch", "f", "|", "id", "$(id)", "`id`", "&&", "x", ">", "y", "<", "z",
        "&", "$HOME"}},
      {std::string("a\nb\r\nc\0d", 9), {"a", "b", "c", "d"}},
  };
  // Spaces, tabs, newlines, carriage returns and NUL bytes separate words. Single and double
  // quotes group text, may be empty and join with adjacent text into one word. A backslash escapes
  // a quote but stays before anything else, so Windows paths survive. An unclosed quote runs to
  // the end, and shell operators are plain characters.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

// Stands for "these programs are installed".
ProgramExists Installed(std::set<std::string> names) {
  // The set is moved into the lambda, so the predicate owns its names and outlives the argument;
  // lookup is exact, so case matters.
  return [names = std::move(names)](const std::string& n) { return names.count(n) != 0; };
}

const std::set<std::string> kFull{"ping",     "traceroute", "tracepath", "mtr",  "ip",
                                  "netstat",  "ss",         "nmblookup", "host", "dig",
                                  "nslookup", "finger",     "dir",       "echo", "/bin/echo"};
// Holds only the second choices and ping, so cases run against it show the fallbacks and the
// not-found results, while kFull has every first choice plus programs found as typed.
const std::set<std::string> kBare{"ping", "ip", "ss", "tracepath"};

// A Windows-style name is translated to a Linux tool, trying alternatives in order: traceroute
// then tracepath, mtr then a trace, netstat then ss, nslookup then host then dig. With none
// installed the result is not found. A final "/?" becomes the chosen tool's own help form, such as
// "--help", "-h" or "help".
TEST(ConsoleCommand, MapToPlatformCommandTable) {
  const struct {
    // Case does not matter for the Windows names, so "TRACERT" and "tracert" map like "Tracert",
    // but a path such as "/opt/x/tracert" is never mapped.
    std::string typed;
    std::set<std::string> installed;
    // A Windows-style ping is bounded: it gets "-O -W 4 -c 4"; "-n" becomes "-c", "-l" becomes
    // "-s" and "-i" becomes "-t". "-w" in milliseconds becomes "-W" in whole seconds rounded up,
    // so 1500 gives 2 and 0 gives 1, and "-t" drops the count. A lower-case line in the Linux form
    // only gains "-c 4" when no count or deadline is given.
    Words argv;  // empty: not found
  } cases[] = {
      // tracert: traceroute, else tracepath; -d -h -w translated
      {"Tracert 10.0.0.1", kFull, {"traceroute", "10.0.0.1"}},
      {"TRACERT -d -h 5 -w 1500 10.0.0.1", kFull, {"traceroute", "-n", "-m", "5", "-w", "1.5", "10.0.0.1"}},
      {"tracert /d /H 5 -w 500 -j a -R 10.0.0.1", kBare, {"tracepath", "-n", "-m", "5", "10.0.0.1"}},
      {"Tracert /?", kFull, {"traceroute", "--help"}},
      {"Tracert /?", kBare, {"tracepath", "-h"}},
      {"Tracert 10.0.0.1", {"ip"}, {}},
      // pathping: mtr --report, else a trace
      {"PathPing -n -q 3 10.0.0.1", kFull, {"mtr", "--report", "-n", "-c", "3", "10.0.0.1"}},
      {"PathPing -n 10.0.0.1", {"traceroute"}, {"traceroute", "-n", "10.0.0.1"}},
      {"PathPing /?", kFull, {"mtr", "--help"}},
      // ipconfig: ip address
      {"Ipconfig", kFull, {"ip", "address"}},
      {"Ipconfig /all", kFull, {"ip", "-d", "address"}},
      {"IPCONFIG -ALL", kFull, {"ip", "-d", "address"}},
      {"Ipconfig /all /?", kFull, {"ip", "address", "help"}},
      {"Ipconfig", {"ss"}, {}},
      // netstat: netstat, else ss
      {"Netstat -an", kFull, {"netstat", "-an"}},
      {"Netstat -an", kBare, {"ss", "-an"}},
      {"Netstat /?", kBare, {"ss", "--help"}},
      // nbtstat: nmblookup (node status by address or by name), other switches have none
      {"Nbtstat -a 10.0.0.7", kFull, {"nmblookup", "-A", "10.0.0.7"}},
      {"nbtstat -A 10.0.0.7", kFull, {"nmblookup", "-A", "10.0.0.7"}},
      {"Nbtstat -a fileserver", kFull, {"nmblookup", "-S", "fileserver"}},
      {"Nbtstat -n", kFull, {}},
      {"Nbtstat -a", kFull, {}},
      {"Nbtstat -A 10.0.0.7", kBare, {}},
      {"Nbtstat /?", kFull, {"nmblookup", "--help"}},
      // arp: ip neigh
      {"ARP -a", kFull, {"ip", "neigh", "show"}},
      {"ARP", kFull, {"ip", "neigh", "show"}},
      {"ARP -a 10.0.0.1 -N eth0", kFull, {"ip", "neigh", "show", "to", "10.0.0.1", "dev", "eth0"}},
      {"ARP -g 10.0.0.1", kFull, {"ip", "neigh", "show", "to", "10.0.0.1"}},
      {"ARP -d", kFull, {"ip", "neigh", "flush", "all"}},
      {"ARP -d *", kFull, {"ip", "neigh", "flush", "all"}},
      {"ARP -d 10.0.0.1", kFull, {"ip", "neigh", "flush", "to", "10.0.0.1"}},
      {"arp -s 10.0.0.9 00-aa-00-62-c6-09 -N eth0", kBare,
       {"ip", "neigh", "replace", "10.0.0.9", "lladdr", "00:aa:00:62:c6:09", "nud", "permanent", "dev", "eth0"}},
      {"ARP -s 10.0.0.9", kFull, {}},
      {"ARP -x", kFull, {}},
      {"ARP -d /?", kFull, {"ip", "neigh", "help"}},
      // route: ip route
      {"Route", kFull, {"ip", "route", "show"}},
      {"ROUTE PRINT", kFull, {"ip", "route", "show"}},
      {"Route -4 print", kFull, {"ip", "-4", "route", "show"}},
      {"route ADD 10.1.0.0 MASK 255.255.0.0 10.0.0.1 METRIC 3 IF 2", kBare,
       {"ip", "route", "add", "10.1.0.0/16", "via", "10.0.0.1", "metric", "3"}},
      {"Route -p add 10.1.0.0 mask 255.255.255.255 10.0.0.1", kFull,
       {"ip", "route", "add", "10.1.0.0/32", "via", "10.0.0.1"}},
      {"Route delete 10.1.0.0 mask 255.255.0.0", kFull, {"ip", "route", "del", "10.1.0.0/16"}},
      {"Route add 10.1.0.0 mask 255.0.255.0 10.0.0.1", kFull, {}},  // not a prefix
      {"Route -f", kFull, {}},
      {"Route frobnicate 1", kFull, {}},
      {"Route /?", kFull, {"ip", "route", "help"}},
      // ping: always bounded unless asked otherwise
      {"Ping 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "-c", "4", "127.0.0.1"}},
      {"PING -n 2 -l 100 -i 9 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "-c", "2", "-s", "100", "-t", "9", "127.0.0.1"}},
      {"Ping -w 1500 -a 127.0.0.1", kFull, {"ping", "-O", "-c", "4", "-W", "2", "127.0.0.1"}},
      {"Ping -w 0 127.0.0.1", kFull, {"ping", "-O", "-c", "4", "-W", "1", "127.0.0.1"}},
      {"Ping -S 127.0.0.2 -s 2 -r 3 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "-c", "4", "-I", "127.0.0.2", "127.0.0.1"}},
      {"Ping -t 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "127.0.0.1"}},
      {"Ping /?", kFull, {"ping", "-h"}},
      {"ping 127.0.0.1", kFull, {"ping", "-c", "4", "127.0.0.1"}},
      {"ping -s 1000 127.0.0.1", kFull, {"ping", "-c", "4", "-s", "1000", "127.0.0.1"}},
      {"ping -c 2 127.0.0.1", kFull, {"ping", "-c", "2", "127.0.0.1"}},
      {"ping -qc3 127.0.0.1", kFull, {"ping", "-qc3", "127.0.0.1"}},
      {"ping -i 0.2 -w 3 127.0.0.1", kFull, {"ping", "-i", "0.2", "-w", "3", "127.0.0.1"}},
      {"ping /?", kFull, {"ping", "-h"}},
      {"Ping 127.0.0.1", {"ip"}, {}},
      // A Linux tool's name with the arguments in the Windows form: translated as if
      // typed with a capital, whatever the case.
      {"ping -t 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "127.0.0.1"}},
      {"ping -n 2 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "-c", "2", "127.0.0.1"}},
      {"ping -l 1000 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "-c", "4", "-s", "1000", "127.0.0.1"}},
      {"ping -w 1500 127.0.0.1", kFull, {"ping", "-O", "-c", "4", "-W", "2", "127.0.0.1"}},
      {"ping /n 2 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "-c", "2", "127.0.0.1"}},
      {"ping -n 2 -t 127.0.0.1", kFull, {"ping", "-O", "-W", "4", "-c", "2", "127.0.0.1"}},
      // The Windows options may follow the target.
      {"ping 127.0.0.1 -n 2", kFull, {"ping", "-O", "-W", "4", "127.0.0.1", "-c", "2"}},
      {"ping 127.0.0.1 -t", kFull, {"ping", "-O", "-W", "4", "127.0.0.1"}},
      {"ping 127.0.0.1 -l 1000 -n 3", kFull, {"ping", "-O", "-W", "4", "127.0.0.1", "-s", "1000", "-c", "3"}},
      // ... and in the Linux form they go to the Linux tool unchanged.
      {"ping -t 64 127.0.0.1", kFull, {"ping", "-c", "4", "-t", "64", "127.0.0.1"}},
      {"ping -n 127.0.0.1", kFull, {"ping", "-c", "4", "-n", "127.0.0.1"}},
      {"ping -n 2", kFull, {"ping", "-c", "4", "-n", "2"}},  // numeric output, the target 2
      {"ping -l 3 127.0.0.1", kFull, {"ping", "-c", "4", "-l", "3", "127.0.0.1"}},
      {"ping -w 5 127.0.0.1", kFull, {"ping", "-w", "5", "127.0.0.1"}},
      {"ping -c 3 -w 1000 127.0.0.1", kFull, {"ping", "-c", "3", "-w", "1000", "127.0.0.1"}},
      {"ping -t 5 -c 2 127.0.0.1", kFull, {"ping", "-t", "5", "-c", "2", "127.0.0.1"}},
      {"/bin/ping -t 127.0.0.1", {"/bin/ping", "ip"}, {"/bin/ping", "-c", "4", "-t", "127.0.0.1"}},
      {"route print", {"route", "ip"}, {"ip", "route", "show"}},
      {"route PRINT -4", {"route", "ip"}, {"ip", "-4", "route", "show"}},
      {"route add 10.1.0.0 mask 255.255.0.0 10.0.0.1", {"route", "ip"},
       {"ip", "route", "add", "10.1.0.0/16", "via", "10.0.0.1"}},
      {"route -n", {"route", "ip"}, {"route", "-n"}},
      {"route add -net 10.1.0.0 netmask 255.255.0.0 gw 10.0.0.1", {"route", "ip"},
       {"route", "add", "-net", "10.1.0.0", "netmask", "255.255.0.0", "gw", "10.0.0.1"}},
      {"arp -s 10.0.0.5 00-11-22-33-44-55", {"arp", "ip"},
       {"ip", "neigh", "replace", "10.0.0.5", "lladdr", "00:11:22:33:44:55", "nud", "permanent"}},
      {"arp -g", {"arp", "ip"}, {"ip", "neigh", "show"}},
      {"arp -an", {"arp", "ip"}, {"arp", "-an"}},
      {"arp -s 10.0.0.5 00:11:22:33:44:55", {"arp", "ip"}, {"arp", "-s", "10.0.0.5", "00:11:22:33:44:55"}},
      {"netstat -an", kFull, {"netstat", "-an"}},
      // nslookup: nslookup, else host, else dig
      {"NsLookup example.lan", kFull, {"nslookup", "example.lan"}},
      {"NsLookup -type=MX example.lan 127.0.0.1", {"host"}, {"host", "-t", "MX", "example.lan", "127.0.0.1"}},
      {"NsLookup example.lan 127.0.0.1", {"dig"}, {"dig", "example.lan", "@127.0.0.1"}},
      {"NsLookup -q=a example.lan", {"dig"}, {"dig", "-t", "a", "example.lan"}},
      {"NsLookup /?", kFull, {"host"}},
      {"NsLookup /?", {"dig"}, {"dig", "-h"}},
      {"NsLookup example.lan", kBare, {}},
      // finger and net
      {"Finger -1", kFull, {"finger", "-1"}},
      {"Finger -1", kBare, {}},
      {"net view", kFull, {}},
      {"NET use /?", kFull, {}},
      // Programs found as typed run as typed; only a final "/?" changes.
      {"dir /tmp", kFull, {"dir", "/tmp"}},
      {"Dir", kFull, {}},  // names on the search path are case-sensitive
      {"Help", kFull, {}},
      {"------------------ /?", kFull, {}},
      {"traceroute /?", kFull, {"traceroute", "--help"}},
      {"ip address /?", kFull, {"ip", "address", "help"}},
      {"host example.lan /?", kFull, {"host"}},
      {"echo /? x", kFull, {"echo", "/?", "x"}},
      {"echo ; touch f", kFull, {"echo", ";", "touch", "f"}},
      {"/bin/echo hi", kFull, {"/bin/echo", "hi"}},
      {"/opt/x/tracert 10.0.0.1", kFull, {}},  // a path is never mapped
      {"/?", kFull, {}},
  };
  // Found must agree with a non-empty argv, so each case lists only the words.
  for (const auto& c : cases) {
    const PlatformCommand got = MapToPlatformCommand(SplitCommandLine(c.typed), Installed(c.installed));
    EXPECT_EQ(got.Found, !c.argv.empty()) << c.typed;
    // For Nbtstat, "-A" or "-a" with an address becomes a lookup by address, and "-a" with a name
    // a lookup by name; other switches, or no target, are not found. NsLookup's "-type=" and "-q="
    // become "-t".
    EXPECT_EQ(got.Argv, c.argv) << c.typed;
  }
  // An empty word list, as a blank line gives, is never found.
  EXPECT_FALSE(MapToPlatformCommand({}, Installed(kFull)).Found);
}

TEST(ConsoleCommand, MillisecondsToSecondsTable) {
  struct Case {
    std::string ms;
    // Exact seconds without trailing zeros: 1500 gives 1.5, 1001 gives 1.001 and 120 gives 0.12.
    std::string seconds;       // MillisToSeconds
    // Rounded up with a floor of one: 1001 gives 2, while 0, 1 and the empty string all give 1.
    std::string wholeSeconds;  // MillisToWholeSeconds
  };
  // Only strings of ASCII digits are converted, and anything else, including signs, spaces or a
  // decimal point, comes back as typed however long. Digit strings may have leading zeros and are
  // capped at 100000000 ms, so 400 nines give 100000 seconds; empty counts as zero.
  const Case cases[] = {
      {"1500", "1.5", "2"},     {"1000", "1", "1"},           {"1001", "1.001", "2"},
      {"1", "0.001", "1"},      {"10", "0.01", "1"},          {"120", "0.12", "1"},
      {"0", "0", "1"},          {"", "0", "1"},               {"0001500", "1.5", "2"},
      // not digits only: passed on as typed
      {"abc", "abc", "abc"},    {"+5", "+5", "+5"},           {"-5", "-5", "-5"},
      {" 5", " 5", " 5"},       {"5 ", "5 ", "5 "},           {"1.5", "1.5", "1.5"},
      {"15x", "15x", "15x"},    {"\xd9\xa1", "\xd9\xa1", "\xd9\xa1"},
      // at most 100000000 ms, however long the number
      {"99999999", "99999.999", "100000"},                   {"100000000", "100000", "100000"},
      {"100000001", "100000", "100000"},                     {"18446744073709551616", "100000", "100000"},
      {std::string(400, '9'), "100000", "100000"},
      {std::string(400, '9') + "x", std::string(400, '9') + "x", std::string(400, '9') + "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MillisToSeconds(c.ms), c.seconds) << "[" << c.ms << "]";
    EXPECT_EQ(MillisToWholeSeconds(c.ms), c.wholeSeconds) << "[" << c.ms << "]";
  }
}

// The text names the typed command, then every tool it could use joined by "or", then the package
// of the first of them with its install command.
TEST(ConsoleCommand, AMissingToolNamesItsDebianPackage) {
  const struct {
    std::string typed;
    std::set<std::string> installed;
    // Empty when a listed tool can stand in, when the command has no tool at all, when the first
    // word is a path, when a Windows switch such as "Route -f" has no counterpart, and for an
    // empty line.
    std::string text;  // empty: nothing to say
  } cases[] = {
      {"Tracert 10.0.0.1", kBare, ""},  // tracepath stands in
      {"Tracert 10.0.0.1", {"ip"},
       "Tracert: traceroute or tracepath is not installed.\nThe Debian package traceroute provides it: "
       "sudo apt install traceroute"},
      {"PathPing 10.0.0.1", {"ip"},
       "PathPing: mtr or traceroute or tracepath is not installed.\nThe Debian package mtr-tiny provides it: "
       "sudo apt install mtr-tiny"},
      {"mtr 10.0.0.1", kBare, "mtr: mtr is not installed.\nThe Debian package mtr-tiny provides it: sudo apt install mtr-tiny"},
      {"Netstat -an", {"ip"}, "Netstat: netstat or ss is not installed.\nThe Debian package net-tools provides it: "
       "sudo apt install net-tools"},
      {"Netstat -an", kBare, ""},  // ss stands in
      {"Nbtstat -A 10.0.0.1", kBare, "Nbtstat: nmblookup is not installed.\nThe Debian package samba-common-bin "
       "provides it: sudo apt install samba-common-bin"},
      {"NsLookup example.lan", kBare, "NsLookup: nslookup or host or dig is not installed.\nThe Debian package "
       "bind9-dnsutils provides it: sudo apt install bind9-dnsutils"},
      {"Finger -1", kBare, "Finger: finger is not installed.\nThe Debian package finger provides it: "
       "sudo apt install finger"},
      {"Ipconfig /all", {}, "Ipconfig: ip is not installed.\nThe Debian package iproute2 provides it: "
       "sudo apt install iproute2"},
      // net-tools: ifconfig, and arp or route in their own form, which ip cannot take.
      {"ifconfig -a", kBare, "ifconfig: ifconfig is not installed.\nThe Debian package net-tools provides it: "
       "sudo apt install net-tools"},
      {"arp -an", kBare, "arp: arp is not installed.\nThe Debian package net-tools provides it: "
       "sudo apt install net-tools"},
      {"route -n", kBare, "route: route is not installed.\nThe Debian package net-tools provides it: "
       "sudo apt install net-tools"},
      {"Route -f", {"ip"}, ""},  // the Windows name: no package runs that switch here
      {"arp -an", {"arp", "ip"}, ""},
      {"ifconfig", {"ifconfig"}, ""},
      {"Finger -1", kFull, ""},
      {"net view", kFull, ""},       // no tool for it at all: not a missing package
      {"frobnicate", kFull, ""},
      {"/usr/bin/mtr", {}, ""},      // a path names a file, not a package
      {"", kFull, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MissingToolText(SplitCommandLine(c.typed), Installed(c.installed)), c.text) << c.typed;
}

// Counts the leading bytes that can be shown now. A multi-byte sequence cut off at the end is held
// back until its remaining bytes arrive. A byte that can never start a valid sequence, stray
// continuation bytes and NUL count as complete, since waiting would not make them valid.
TEST(ConsoleCommand, CompleteUtf8LengthHoldsBackOnlyACutCharacter) {
  const struct {
    std::string bytes;
    std::size_t complete;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC3", 1},
      {"a\xC3\xA9", 3},
      {"\xE2\x82", 0},
      {"x\xE2", 1},
      {"\xE2\x82\xAC", 3},
      {"x\xF0\x9F\x98", 1},
      {"\xF0\x9F\x98\x80", 4},
      {"\xFF", 1},              // never valid: nothing to wait for
      {"a\xC0", 2},             // an overlong lead is invalid too
      {"\x80\x80\x80\x80", 4},  // stray continuation bytes
      {std::string("a\0", 2), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CompleteUtf8Length(c.bytes), c.complete) << c.bytes.size();
}

TEST(ConsoleCommand, ShellQuoteTable) {
  const struct {
    std::string word, quoted;
  } cases[] = {
      {"", "''"},
      {"a b", "'a b'"},
      {"it's", R"('it'\''s')"},
      {"$(id) `id` \"x\" \\", R"('$(id) `id` "x" \')"},
  };
  // Each word is wrapped in single quotes, where the shell expands nothing. An embedded quote
  // closes the quoting, adds an escaped quote and reopens it. The empty word becomes '' so it
  // still counts as an argument.
  for (const auto& c : cases) EXPECT_EQ(ShellQuote(c.word), c.quoted);
}

TEST(ConsoleCommand, SeparateWindowArgvTable) {
  // The typed text reaches the shell as $1 with "sh" as $0, so it is never pasted into the script,
  // and the user's shell, else /bin/sh, then keeps the window open.
  const std::string script = "eval \"$1\"; exec \"${SHELL:-/bin/sh}\"";
  const auto tail = [&](const std::string& text) { return Words{"/bin/sh", "-c", script, "sh", text}; };
  const auto concat = [](Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    std::string typed, terminal;
    std::set<std::string> installed;
    Words argv;
  } cases[] = {
      {"Tracert 10.0.0.1", "", {"x-terminal-emulator", "xterm", "traceroute"},
       concat({"x-terminal-emulator", "-e"}, tail("'traceroute' '10.0.0.1'"))},
      {"ping -c 1 127.0.0.1 | tail -n 1", "", {"gnome-terminal", "ping"},
       concat({"gnome-terminal", "--"}, tail("ping -c 1 127.0.0.1 | tail -n 1"))},
      {"Ipconfig /all", "kitty", {"kitty", "xterm", "ip"}, concat({"kitty"}, tail("'ip' '-d' 'address'"))},
      {"Ipconfig", "myterm --hold", {"myterm", "ip"}, concat({"myterm", "--hold", "-e"}, tail("'ip' 'address'"))},
      {"Ipconfig", "missing", {"xfce4-terminal", "ip"}, concat({"xfce4-terminal", "-x"}, tail("'ip' 'address'"))},
      {"Dir", "", {"xterm"}, concat({"xterm", "-e"}, tail("Dir"))},  // the shell says what it thinks
      {"Ipconfig", "", {"ip"}, {}},
      {"   ", "", {"xterm"}, {}},
  };
  // A configured terminal is used when installed, with any extra words it carries; an unknown one
  // gets "-e" appended. Otherwise an installed known terminal is used with its own flag. A line
  // mapped to another program goes as quoted words, and one found as typed or unmapped goes as
  // typed. No terminal, or a blank line, gives an empty argv.
  for (const auto& c : cases)
    EXPECT_EQ(SeparateWindowArgv(c.typed, c.terminal, Installed(c.installed)), c.argv) << c.typed;
}

}  // namespace
}  // namespace korvane
