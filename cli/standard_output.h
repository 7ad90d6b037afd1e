#pragma once
// Standard output as the commands write it: every write is checked, and the end of the
// command says whether all of it arrived (a full disk, a closed descriptor, /dev/full).
#include <string_view>

namespace korvane {

// Writes `text` and flushes it; the first failure's reason is kept for FinishOutput.
void WriteOut(std::string_view text);
// The same with a line feed after it.
void WriteOutLine(std::string_view line);

// Flushes and closes standard output. `status` when everything was written; else
// "korvane-cli: write error: REASON" on standard error and 1.
int FinishOutput(int status);

}  // namespace korvane
