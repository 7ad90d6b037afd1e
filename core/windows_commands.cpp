#include "core/windows_commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>

#include "core/ip_address.h"

namespace korvane {

namespace {

// A wait typed in milliseconds: digits only (none counts as 0), at most 100000000 however
// long the number; nullopt for anything else.
std::optional<long> WaitMillis(const std::string& ms) {
  constexpr std::uint64_t kMaxMillis = 100000000;
  if (ms.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(ms.data(), ms.data() + ms.size(), value, 10);
  if (error == std::errc::invalid_argument || end != ms.data() + ms.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) value = kMaxMillis;
  return static_cast<long>(std::min(value, kMaxMillis));
}

}  // namespace

std::string MillisToWholeSeconds(const std::string& ms) {
  const std::optional<long> value = WaitMillis(ms);
  if (!value) return ms;  // let the tool judge it
  return std::to_string(std::max(1L, (*value + 999) / 1000));
}
std::string MillisToSeconds(const std::string& ms) {
  const std::optional<long> value = WaitMillis(ms);
  if (!value) return ms;
  std::string out = std::to_string(*value / 1000);
  if (long frac = *value % 1000; frac != 0) {
    std::string f = std::to_string(frac);
    f.insert(0, 3 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

namespace {

using Words = std::vector<std::string>;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Windows tools accept "/x" as well as "-x", in either case.
bool IsSwitch(const std::string& word) {
  return word.size() >= 2 && (word[0] == '-' || word[0] == '/');
}
std::string SwitchName(const std::string& word) { return Lower(word.substr(1)); }

// Whether `args` hold the switch `name` (with "-" or "/", in either case); `rest` gets
// the other words, in order.
bool TakeSwitch(const Words& args, std::string_view name, Words& rest) {
  bool found = false;
  for (const std::string& a : args) {
    if (IsSwitch(a) && SwitchName(a) == name) {
      found = true;
    } else {
      rest.push_back(a);
    }
  }
  return found;
}

bool IsDottedQuad(const std::string& s) { return ParseDottedV4(s).has_value(); }

// One Windows option and what it becomes. `to` empty drops it (with its value).
struct OptionRule {
  std::string_view from;  // lower-case name without its "-" or "/"
  bool takesValue;
  std::vector<std::string_view> to;
  std::string (*convert)(const std::string&) = nullptr;  // for the value
};

// Rewrites the options of `args` by `rules`; options not in the table and plain words
// pass as typed, for the tool to judge. Some tools tell options apart by case (ping's
// -s and -S), so the caller says whether case counts.
Words TranslateOptions(const Words& args, const std::vector<OptionRule>& rules,
                       bool caseSensitive = false) {
  Words out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionRule* rule = nullptr;
    if (IsSwitch(a)) {
      const std::string name = caseSensitive ? a.substr(1) : SwitchName(a);
      for (const OptionRule& r : rules)
        if (r.from == name) rule = &r;
    }
    if (rule == nullptr) {
      out.push_back(a);
      continue;
    }
    std::optional<std::string> value;
    if (rule->takesValue && i + 1 < args.size()) value = args[++i];
    if (rule->to.empty()) continue;
    for (std::string_view w : rule->to) out.emplace_back(w);
    if (value) out.push_back(rule->convert ? rule->convert(*value) : *value);
  }
  return out;
}

Words Concat(Words head, const Words& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

PlatformCommand Run(Words argv) { return {true, std::move(argv)}; }
PlatformCommand NotFound() { return {}; }

const std::vector<OptionRule>& TracerouteRules() {
  static const std::vector<OptionRule> rules{
      {"d", false, {"-n"}},
      {"h", true, {"-m"}},
      {"w", true, {"-w"}, MillisToSeconds},
      {"s", true, {"-s"}},
      {"j", true, {}},
      {"r", false, {}},
      {"4", false, {"-4"}},
      {"6", false, {"-6"}},
  };
  return rules;
}
const std::vector<OptionRule>& TracepathRules() {
  static const std::vector<OptionRule> rules{
      {"d", false, {"-n"}},
      {"h", true, {"-m"}},
      {"w", true, {}},
      {"s", true, {}},
      {"j", true, {}},
      {"r", false, {}},
      {"4", false, {"-4"}},
      {"6", false, {"-6"}},
  };
  return rules;
}

// True when Linux ping's arguments already bound the run (-c count or -w deadline),
// reading getopt clusters such as "-qc3".
bool PingHasBound(const Words& args) {
  static constexpr std::string_view kTakesValue = "ciIlmMpQsStTwWF";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
    for (std::size_t k = 1; k < a.size(); ++k) {
      if (a[k] == 'c' || a[k] == 'w') return true;
      if (kTakesValue.find(a[k]) != std::string_view::npos) {
        if (k + 1 == a.size()) ++i;  // the value is the next word
        break;
      }
    }
  }
  return false;
}

Words WithPingCount(Words argv) {
  if (!PingHasBound(Words(argv.begin() + 1, argv.end()))) {
    const bool lostLines = argv.size() > 1 && argv[1] == "-O";
    argv.insert(argv.begin() + (lostLines ? 2 : 1), {"-c", "4"});
  }
  return argv;
}

PlatformCommand MapPing(const Words& args, bool help, const ProgramExists& exists) {
  if (!exists("ping")) return NotFound();
  if (help) return Run({"ping", "-h"});
  static const std::vector<OptionRule> rules{
      {"a", false, {}},  // reverse names: Linux ping shows them already
      {"n", true, {"-c"}},
      {"l", true, {"-s"}},
      {"f", false, {"-M", "do"}},
      {"i", true, {"-t"}},
      {"v", true, {"-Q"}},
      {"w", true, {"-W"}, MillisToWholeSeconds},
      {"S", true, {"-I"}},
      {"4", false, {"-4"}},
      {"6", false, {"-6"}},
      // No counterpart: record route, timestamps, source routes, compartment.
      {"r", true, {}},
      {"s", true, {}},
      {"j", true, {}},
      {"k", true, {}},
      {"c", true, {}},
      {"R", false, {}},
      {"p", false, {}},
  };
  // "-t" pings until stopped, as it does on Windows: no count then.
  Words rest;
  const bool endless = TakeSwitch(args, "t", rest);
  // -O: a lost echo prints its own line, as each one does on Windows, instead of nothing.
  Words argv = Concat({"ping", "-O"}, TranslateOptions(rest, rules, /*caseSensitive=*/true));
  if (!endless) argv = WithPingCount(std::move(argv));
  // Without -w, wait 4 s for a reply as the Windows tool does; iputils would linger 10 s
  // for the last one before its summary.
  if (std::find(argv.begin(), argv.end(), "-W") == argv.end()) argv.insert(argv.begin() + 2, {"-W", "4"});
  return Run(std::move(argv));
}

PlatformCommand MapTracert(const Words& args, bool help, const ProgramExists& exists) {
  if (exists("traceroute")) {
    if (help) return Run({"traceroute", "--help"});
    return Run(Concat({"traceroute"}, TranslateOptions(args, TracerouteRules())));
  }
  if (exists("tracepath")) {
    if (help) return Run({"tracepath", "-h"});
    return Run(Concat({"tracepath"}, TranslateOptions(args, TracepathRules())));
  }
  return NotFound();
}

PlatformCommand MapPathping(const Words& args, bool help, const ProgramExists& exists) {
  if (exists("mtr")) {
    if (help) return Run({"mtr", "--help"});
    static const std::vector<OptionRule> rules{
        {"n", false, {"-n"}},
        {"h", true, {"-m"}},
        {"q", true, {"-c"}},
        {"p", true, {}},
        {"w", true, {}},
        {"i", true, {"-a"}},
        {"g", true, {}},
        {"4", false, {"-4"}},
        {"6", false, {"-6"}},
    };
    return Run(Concat({"mtr", "--report"}, TranslateOptions(args, rules)));
  }
  // Without mtr, a plain trace: pathping -n means what tracert -d does.
  Words asTracert;
  for (const std::string& a : args)
    asTracert.push_back(IsSwitch(a) && SwitchName(a) == "n" ? "-d" : a);
  return MapTracert(asTracert, help, exists);
}

PlatformCommand MapIpconfig(const Words& args, bool help, const ProgramExists& exists) {
  if (!exists("ip")) return NotFound();
  if (help) return Run({"ip", "address", "help"});
  Words rest;
  const bool all = TakeSwitch(args, "all", rest);
  return Run(Concat(all ? Words{"ip", "-d", "address"} : Words{"ip", "address"}, rest));
}

PlatformCommand MapNetstat(const Words& args, bool help, const ProgramExists& exists) {
  for (const char* tool : {"netstat", "ss"}) {
    if (exists(tool)) return Run(help ? Words{tool, "--help"} : Concat({tool}, args));
  }
  return NotFound();
}

PlatformCommand MapNbtstat(const Words& args, bool help, const ProgramExists& exists) {
  if (!exists("nmblookup")) return NotFound();
  if (help) return Run({"nmblookup", "--help"});
  Words argv{"nmblookup"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!IsSwitch(a)) {
      argv.push_back(a);
      continue;
    }
    // -a NAME / -A ADDRESS: the adapter status of a remote node. The other switches
    // (cache, sessions, local names, refresh) have no counterpart.
    if (a.size() != 2 || (a[1] != 'a' && a[1] != 'A') || i + 1 == args.size()) return NotFound();
    const std::string& node = args[++i];
    argv.push_back(IsDottedQuad(node) ? "-A" : "-S");
    argv.push_back(node);
  }
  return Run(argv);
}

std::string DashedToColonMac(std::string mac) {
  std::replace(mac.begin(), mac.end(), '-', ':');
  return mac;
}

PlatformCommand MapArp(const Words& args, bool help, const ProgramExists& exists) {
  if (!exists("ip")) return NotFound();
  if (help) return Run({"ip", "neigh", "help"});
  // arp [-a|-g] [ADDR] [-N IF]; arp -d [ADDR|*] [IF]; arp -s ADDR MAC [IF]
  std::string mode = "a";
  std::string device;
  Words plain;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!IsSwitch(a)) {
      plain.push_back(a);
      continue;
    }
    const std::string name = SwitchName(a);
    if (name == "a" || name == "g" || name == "d" || name == "s") {
      mode = name == "g" ? "a" : name;
    } else if (name == "n" && i + 1 < args.size()) {
      device = args[++i];
    } else if (name != "v") {  // verbose: nothing to add
      return NotFound();
    }
  }
  Words dev = device.empty() ? Words{} : Words{"dev", device};
  if (mode == "a") {
    if (plain.size() > 1) return NotFound();
    return Run(Concat(Concat({"ip", "neigh", "show"}, plain.empty() ? Words{} : Words{"to", plain[0]}), dev));
  }
  if (mode == "d") {
    // The interface of "arp -d ADDR IF" is given by address on Windows; ip needs a name.
    if (plain.empty() || plain[0] == "*") return Run(Concat({"ip", "neigh", "flush", "all"}, dev));
    return Run(Concat({"ip", "neigh", "flush", "to", plain[0]}, dev));
  }
  if (plain.size() < 2) return NotFound();
  return Run(Concat({"ip", "neigh", "replace", plain[0], "lladdr", DashedToColonMac(plain[1]),
                     "nud", "permanent"},
                    dev));
}

// 255.255.255.0 -> 24; -1 for a mask that is not contiguous or not an address.
int PrefixLength(const std::string& mask) {
  const std::optional<IpAddress> address = ParseDottedV4(mask);
  if (!address) return -1;
  const unsigned long bits = address->V4Value();
  int length = 0;
  while (length < 32 && (bits & (0x80000000UL >> length))) ++length;
  if (length < 32 && (bits & (0xFFFFFFFFUL >> length)) != 0) return -1;
  return length;
}

PlatformCommand MapRoute(const Words& args, bool help, const ProgramExists& exists) {
  if (!exists("ip")) return NotFound();
  if (help) return Run({"ip", "route", "help"});
  Words family;
  Words rest;
  for (const std::string& a : args) {
    if (IsSwitch(a)) {
      const std::string name = SwitchName(a);
      if (name == "4" || name == "6") {
        family.push_back("-" + name);
      } else if (name != "p") {  // -p (persistent) has no counterpart; -f would flush every route
        return NotFound();
      }
    } else {
      rest.push_back(a);
    }
  }
  Words ip = Concat({"ip"}, family);
  const std::string verb = rest.empty() ? "print" : Lower(rest[0]);
  if (verb == "print") return Run(Concat(ip, {"route", "show"}));
  const char* ipVerb = verb == "add" ? "add" : verb == "delete" ? "del" : verb == "change" ? "change" : nullptr;
  if (ipVerb == nullptr || rest.size() < 2) return NotFound();
  // route VERB DEST [MASK m] [GATEWAY] [METRIC n] [IF i]
  std::string dest = rest[1];
  Words tail;
  for (std::size_t i = 2; i < rest.size(); ++i) {
    const std::string word = Lower(rest[i]);
    if (word == "mask" && i + 1 < rest.size()) {
      const int prefix = PrefixLength(rest[++i]);
      if (prefix < 0) return NotFound();
      dest += "/" + std::to_string(prefix);
    } else if (word == "metric" && i + 1 < rest.size()) {
      tail.push_back("metric");
      tail.push_back(rest[++i]);
    } else if (word == "if" && i + 1 < rest.size()) {
      ++i;  // an interface number; ip picks the interface from the gateway
    } else {
      tail.insert(tail.begin(), {"via", rest[i]});
    }
  }
  return Run(Concat(Concat(ip, {"route", ipVerb, dest}), tail));
}

PlatformCommand MapNslookup(const Words& args, bool help, const ProgramExists& exists) {
  if (exists("nslookup") && !help) return Run(Concat({"nslookup"}, args));
  // "-type=MX" and its aliases become -t MX for host and dig.
  Words type;
  Words plain;
  for (const std::string& a : args) {
    const std::string low = Lower(a);
    const std::size_t eq = low.find('=');
    if (IsSwitch(a) && eq != std::string::npos &&
        (low.substr(1, eq - 1) == "type" || low.substr(1, eq - 1) == "querytype" ||
         low.substr(1, eq - 1) == "q")) {
      type = {"-t", a.substr(eq + 1)};
    } else {
      plain.push_back(a);
    }
  }
  if (exists("host")) {
    if (help) return Run({"host"});  // host prints its usage when given no name
    return Run(Concat(Concat({"host"}, type), plain));
  }
  if (exists("dig")) {
    if (help) return Run({"dig", "-h"});
    Words argv = Concat({"dig"}, type);
    for (std::size_t i = 0; i < plain.size(); ++i)
      argv.push_back(i == 1 && plain[i][0] != '@' ? "@" + plain[i] : plain[i]);
    return Run(argv);
  }
  if (exists("nslookup")) return Run({"nslookup"});  // it has no usage option
  return NotFound();
}

PlatformCommand MapFinger(const Words& args, bool help, const ProgramExists& exists) {
  if (!exists("finger")) return NotFound();
  return Run(help ? Words{"finger", "--help"} : Concat({"finger"}, args));
}

using Mapper = PlatformCommand (*)(const Words&, bool, const ProgramExists&);
struct MappedName {
  std::string_view windowsName;
  Mapper map;
};
constexpr std::array<MappedName, 10> kMappedNames{{
    {"tracert", MapTracert},
    {"pathping", MapPathping},
    {"ipconfig", MapIpconfig},
    {"netstat", MapNetstat},
    {"nbtstat", MapNbtstat},
    {"arp", MapArp},
    {"route", MapRoute},
    {"ping", MapPing},
    {"nslookup", MapNslookup},
    {"finger", MapFinger},
}};

// The usage request of a program found as typed.
Words WithHelp(Words words) {
  const std::string& name = words[0];
  const std::string base = name.substr(name.rfind('/') + 1);
  if (base == "ping" || base == "tracepath" || base == "dig") {
    words.push_back("-h");
  } else if (base == "ip") {
    words.push_back("help");
  } else if (base == "host") {
    words.resize(1);
  } else {
    words.push_back("--help");
  }
  return words;
}

bool IsWholeNumber(const std::string& s) {
  return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
long NumberOf(const std::string& s) { return IsWholeNumber(s) ? std::stol(s) : -1; }

// "/all", "/t": a switch only the Windows tools take ("/?" is the usage request).
bool IsSlashSwitch(const std::string& word) {
  return word.size() >= 2 && word[0] == '/' &&
         std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// True when a plain word other than "-n COUNT" at `n` is there: Windows' "-n 2" then
// counts echoes to that target, before or after it; Linux's -n takes no value, so its
// "-n 2" would make 2 the target.
bool HasTargetBesides(const Words& args, std::size_t n) {
  for (std::size_t j = 0; j < args.size(); ++j)
    if (j != n && j != n + 1 && !IsSwitch(args[j])) return true;
  return false;
}

// Windows ping's -t (no value), -n COUNT, -l SIZE and -w MILLISECONDS read differently
// to iputils (-t TTL, -n numeric, -l preload, -w deadline in seconds). An option only
// iputils has settles it the other way.
bool PingArgsAreWindowsForm(const Words& args) {
  bool windows = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string next = i + 1 < args.size() ? args[i + 1] : std::string();
    if (a.starts_with("--") || a == "-c" || a == "-W" || a == "-q" || a == "-O" || a == "-D" || a == "-I" ||
        (a.size() > 2 && a[0] == '-' && !IsWholeNumber(a.substr(2)) && a[1] != 'w' && a[1] != 'l'))
      return false;  // a long option, or a cluster such as -qc3
    if (IsSlashSwitch(a)) windows = true;
    if (a == "-t" && !IsWholeNumber(next)) windows = true;  // -t alone: until stopped
    if (a == "-n" && IsWholeNumber(next) && HasTargetBesides(args, i)) windows = true;
    if (a == "-l" && NumberOf(next) > 3) windows = true;   // a size, not a preload
    if (a == "-w" && NumberOf(next) >= 100) windows = true;  // milliseconds, not a deadline
  }
  return windows;
}

bool IsDashedMac(const std::string& s) {
  if (s.size() != 17) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i % 3 == 2 ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// True when the words after the name are written as the Windows tool takes them, so the
// Linux tool of the same name would misread them.
bool ArgsAreWindowsForm(const std::string& name, const Words& args) {
  if (name == "ping") return PingArgsAreWindowsForm(args);
  if (std::any_of(args.begin(), args.end(), IsSlashSwitch)) return true;
  if (name == "route") {
    // net-tools' route has no "print" verb and says "netmask" where Windows says "mask".
    for (const std::string& a : args) {
      const std::string low = Lower(a);
      if (low == "print" || low == "mask" || low == "-p") return true;
    }
  }
  if (name == "arp") {
    for (const std::string& a : args)
      if (a == "-g" || a == "-N" || IsDashedMac(a)) return true;
  }
  return false;
}

Mapper FindMapper(const std::string& lowerName) {
  for (const MappedName& m : kMappedNames)
    if (m.windowsName == lowerName) return m.map;
  return nullptr;
}

// The tools a name can run here, and the Debian package that brings the first of them.
struct ToolPackage {
  std::string_view name;
  std::vector<std::string_view> tools;
  std::string_view package;
};

const std::vector<ToolPackage>& ToolPackages() {
  static const std::vector<ToolPackage> packages{
      {"tracert", {"traceroute", "tracepath"}, "traceroute"},
      {"traceroute", {"traceroute"}, "traceroute"},
      {"tracepath", {"tracepath"}, "iputils-tracepath"},
      {"pathping", {"mtr", "traceroute", "tracepath"}, "mtr-tiny"},
      {"mtr", {"mtr"}, "mtr-tiny"},
      {"ipconfig", {"ip"}, "iproute2"},
      {"arp", {"ip"}, "iproute2"},
      {"route", {"ip"}, "iproute2"},
      {"ip", {"ip"}, "iproute2"},
      {"ss", {"ss"}, "iproute2"},
      {"netstat", {"netstat", "ss"}, "net-tools"},
      {"nbtstat", {"nmblookup"}, "samba-common-bin"},
      {"nmblookup", {"nmblookup"}, "samba-common-bin"},
      {"ping", {"ping"}, "iputils-ping"},
      {"nslookup", {"nslookup", "host", "dig"}, "bind9-dnsutils"},
      {"dig", {"dig"}, "bind9-dnsutils"},
      {"host", {"host"}, "bind9-host"},
      {"finger", {"finger"}, "finger"},
      {"ifconfig", {"ifconfig"}, "net-tools"},
  };
  return packages;
}

// Linux tools that share a Windows command's name. Typed under their own name in a form
// the translation cannot take ("arp -an", "route -n"), only they would run it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kSameNameTools{{
    {"arp", "net-tools"},
    {"route", "net-tools"},
}};

std::string NotInstalledText(const std::string& typed, std::string_view tools, std::string_view package) {
  return typed + ": " + std::string(tools) + " is not installed.\nThe Debian package " + std::string(package) +
         " provides it: sudo apt install " + std::string(package);
}

}  // namespace

std::string MissingToolText(const std::vector<std::string>& words, const ProgramExists& exists) {
  if (words.empty() || words[0].find('/') != std::string::npos) return {};
  const std::string name = Lower(words[0]);
  for (const ToolPackage& p : ToolPackages()) {
    if (p.name != name) continue;
    if (std::none_of(p.tools.begin(), p.tools.end(), [&](std::string_view t) { return exists(std::string(t)); })) {
      std::string tools;
      for (std::string_view tool : p.tools) tools += (tools.empty() ? "" : " or ") + std::string(tool);
      return NotInstalledText(words[0], tools, p.package);
    }
    break;
  }
  for (const auto& [tool, package] : kSameNameTools)
    if (words[0] == tool && !exists(words[0])) return NotInstalledText(words[0], tool, package);
  return {};
}

PlatformCommand MapToPlatformCommand(const std::vector<std::string>& words,
                                     const ProgramExists& exists) {
  if (words.empty()) return NotFound();
  Words args(words.begin() + 1, words.end());
  const bool help = !args.empty() && args.back() == "/?";
  if (help) args.pop_back();
  const std::string& first = words[0];

  const bool path = first.find('/') != std::string::npos;
  const Mapper mapper = path ? nullptr : FindMapper(Lower(first));
  // A Linux tool of a Windows name ("ping", "route") still gets the translation when
  // the arguments are written the Windows way; a path is taken as the user's choice.
  if (exists(first) && !(mapper && !help && ArgsAreWindowsForm(Lower(first), args))) {
    Words typed = Concat({first}, args);
    if (help) return Run(WithHelp(std::move(typed)));
    const std::string base = first.substr(first.rfind('/') + 1);
    return Run(base == "ping" ? WithPingCount(std::move(typed)) : std::move(typed));
  }
  return mapper ? mapper(args, help, exists) : NotFound();
}

}  // namespace korvane
