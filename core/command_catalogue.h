#pragma once
// The command panel's catalogue of console commands and what a click on it, or on the
// saved-address list beside it, puts into the command line.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::size_t kCommandCatalogueSize = 76;

// The catalogue entries in list order (ListCmd).
const std::array<std::string_view, kCommandCatalogueSize>& CommandCatalogue();

// What picking a catalogue entry does. The panel:
//   TextDosCmd := CommandText, caret at CommandCaret (its end); hide the list;
//   txtOutputs := empty; OutputScrollMode := OutputScrollMode;
//   RunLikeRun ? do exactly what the Run button does (new runner, scroll mode "End")
//              : on the current runner, CommandLine := CommandLine and ExecuteCommand().
struct CatalogueChoice {
  std::string CommandText;       // the entry as written
  std::size_t CommandCaret = 0;  // caret in the command line: its end
  std::string OutputScrollMode;  // "Start": usage texts are read from their top
  bool RunLikeRun = false;       // only "Help"
  std::string CommandLine;       // entry + " /?" (empty when RunLikeRun)
};
CatalogueChoice PickCatalogueEntry(std::string_view entry);

// What choosing a saved address (List2) does: the command line gets the address after
// a space, and the caret goes to its end.
struct AddressChoice {
  std::string CommandText;
  std::size_t CommandCaret = 0;
};
AddressChoice AppendListEntry(std::string_view commandText, std::string_view entry);

// Where the caret of the output box goes after each piece: the end for "End", the top
// (0) for anything else.
std::size_t OutputCaret(std::string_view outputScrollMode, std::size_t outputLength);

}  // namespace korvane
