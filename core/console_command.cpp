#include "core/console_command.h"


namespace korvane {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;  // a word has begun, even if it is still empty ("")
  char quote = 0;       // the quote character of an open quoted part
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\'')) {
      word += line[++i];
      inWord = true;
    } else if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\0' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::size_t CompleteUtf8Length(std::string_view bytes) {
  const std::size_t n = bytes.size();
  // Look back at most 3 bytes for the lead byte of the last sequence.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: keep looking
    std::size_t need = 0;
    if (c >= 0xC2 && c <= 0xDF) need = 2;
    else if (c >= 0xE0 && c <= 0xEF) need = 3;
    else if (c >= 0xF0 && c <= 0xF4) need = 4;
    return need > back ? n - back : n;  // ASCII or an invalid byte ends nothing open
  }
  return n;
}

std::string ShellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

namespace {

using Words = std::vector<std::string>;

struct Terminal {
  std::string_view name;
  std::vector<std::string_view> runFlag;  // what comes before the program to run
};

const std::vector<Terminal>& KnownTerminals() {
  static const std::vector<Terminal> terminals{
      {"x-terminal-emulator", {"-e"}},  // Debian's alternative: -e with a program and its arguments
      {"gnome-terminal", {"--"}},
      {"konsole", {"-e"}},
      {"xfce4-terminal", {"-x"}},
      {"mate-terminal", {"-x"}},
      {"terminator", {"-x"}},
      {"alacritty", {"-e"}},
      {"kitty", {}},
      {"foot", {}},
      {"xterm", {"-e"}},
      {"urxvt", {"-e"}},
  };
  return terminals;
}

}  // namespace

std::vector<std::string> SeparateWindowArgv(std::string_view typed, std::string_view terminalEnv,
                                            const ProgramExists& exists) {
  const Words words = SplitCommandLine(typed);
  if (words.empty()) return {};

  Words term;
  std::vector<std::string_view> runFlag{"-e"};
  const Words chosen = SplitCommandLine(terminalEnv);
  if (!chosen.empty() && exists(chosen[0])) {
    term = chosen;
    const std::string base = chosen[0].substr(chosen[0].rfind('/') + 1);
    for (const Terminal& t : KnownTerminals())
      if (t.name == base) runFlag = t.runFlag;
  } else {
    for (const Terminal& t : KnownTerminals()) {
      if (exists(std::string(t.name))) {
        term = {std::string(t.name)};
        runFlag = t.runFlag;
        break;
      }
    }
  }
  if (term.empty()) return {};

  // A program found as typed runs through the shell as typed; a mapped Windows name
  // runs its tool exactly as the panel's own Run would.
  std::string text(typed);
  if (!exists(words[0])) {
    const PlatformCommand mapped = MapToPlatformCommand(words, exists);
    if (mapped.Found) {
      text.clear();
      for (const std::string& w : mapped.Argv) text += (text.empty() ? "" : " ") + ShellQuote(w);
    }
  }
  Words argv = term;
  for (std::string_view f : runFlag) argv.emplace_back(f);
  for (const char* w : {"/bin/sh", "-c", "eval \"$1\"; exec \"${SHELL:-/bin/sh}\"", "sh"})
    argv.emplace_back(w);
  argv.push_back(text);
  return argv;
}

}  // namespace korvane
