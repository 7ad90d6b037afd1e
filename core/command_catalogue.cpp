#include "core/command_catalogue.h"

namespace korvane {

const std::array<std::string_view, kCommandCatalogueSize>& CommandCatalogue() {
  // Shown and used exactly as written, mixed case and the separator included.
  static constexpr std::array<std::string_view, kCommandCatalogueSize> kEntries{
    "Tracert", "Netstat", "Nbtstat", "Ipconfig", "Ipconfig /all", "ARP", "ARP -a",
    "ARP -d", "Finger -1", "Route", "Ping", "PathPing", "Attrib", "NsLookup", "net view",
    "net use", "net session", "------------------", "ASSOC", "AT", "COMP", "COMPACT",
    "Convert", "Copy", "Date", "DEL", "Dir", "DISKCOMP", "DISKCOPY", "DOSKEY", "ENDLOCAL",
    "ERASE", "EXIT", "FC", "Find", "FINDSTR", "FOR", "Format", "FTYPE", "GOTO", "GRAFTABL",
    "IF", "Label", "MD", "MkDir", "Mode", "MORE", "Move", "Path", "PAUSE", "POPD", "Print",
    "PROMPT", "PUSHD", "RD", "RECOVER", "Rem", "REN", "RENAME", "Replace", "RmDir", "SET",
    "SETLOCAL", "Shift", "Sort", "start", "SUBST", "Time", "Title", "TREE", "TYPE", "VER",
    "VERIFY", "VOL", "XCOPY", "Help",
  };
  return kEntries;
}

CatalogueChoice PickCatalogueEntry(std::string_view entry) {
  CatalogueChoice choice;
  choice.CommandText = std::string(entry);
  choice.CommandCaret = entry.size();
  choice.OutputScrollMode = "Start";
  if (entry == "Help") {
    // Help runs as the Run button does, which shows the end of its output.
    choice.RunLikeRun = true;
  } else {
    // Every other entry shows its usage text, kept at its top.
    choice.CommandLine = choice.CommandText + " /?";
  }
  return choice;
}

AddressChoice AppendListEntry(std::string_view commandText, std::string_view entry) {
  AddressChoice choice;
  choice.CommandText.reserve(commandText.size() + 1 + entry.size());
  choice.CommandText.append(commandText).append(" ").append(entry);
  choice.CommandCaret = choice.CommandText.size();
  return choice;
}

std::size_t OutputCaret(std::string_view outputScrollMode, std::size_t outputLength) {
  return outputScrollMode == "End" ? outputLength : 0;
}

}  // namespace korvane
