/*
 * Counts transcript lines and pages. Each append bumps LineCount and asks for a scroll past 23
 * lines plus the header allowance, and an echo may also open a new page.
 */
#include "core/transcript_pager.h"

namespace korvane {

bool TranscriptPager::Count() {
  ++LineCount;
  int position = LineCount - (PageNumber - 1) * LinesPerPage;
  return position > 23 + HeaderAllowance;
}

TranscriptPager::Step TranscriptPager::AppendEcho() {
  Step step{Count(), false};
  if (LineCount > PageNumber * LinesPerPage) {
    ++PageNumber;
    HeaderAllowance = 3;
    step.newPage = true;
  }
  return step;
}

}  // namespace korvane
