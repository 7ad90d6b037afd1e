#pragma once
// Line counting, auto-scroll and paging of the transcript. A page holds 400 counted
// lines so its drawing stays bounded; the first page also has three header lines.

namespace korvane {

class TranscriptPager {
 public:
  static constexpr int LinesPerPage = 400;
  static constexpr int LineTwips = 240;

  struct Step {
    bool scrollUp = false;  // the picture moves up one line
    bool newPage = false;   // transcript cleared; this line is drawn at the top
  };

  void ResetCount() { LineCount = 0; }
  void StartFirstPage() { PageNumber = 1; HeaderAllowance = 0; }

  Step AppendBlank() { return {Count(), false}; }
  Step AppendHeader() { return {Count(), false}; }
  Step AppendEcho();

  int ScrollMaximum() const { return LineCount % LinesPerPage; }
  // Scroll value that shows the last lines of the page.
  static int ScrollToEndValue(int maximum) { return maximum >= 24 ? maximum - 23 : 0; }

  int LineCount = 0;        // counted lines since the session start
  int PageNumber = 1;       // page of the transcript, from 1
  int HeaderAllowance = 0;  // 0 on the first page (header lines), 3 on later pages

 private:
  bool Count();  // LineCount += 1; true when the auto-scroll rule fires
};

}  // namespace korvane
