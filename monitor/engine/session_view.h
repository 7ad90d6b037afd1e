#pragma once
// What the ping session engine tells the window (or the terminal) that shows it.
#include <string>

namespace korvane {

class SessionView {
 public:
  virtual ~SessionView() = default;
  // The session colours: step 0 is the transcript and its frame, step 1 the text
  // columns (the engine yields between the two).
  virtual void SetSessionLook(int step) = 0;
  virtual void ClearTranscript() = 0;
  virtual void ShowTranscript() = 0;  // transcript and both statistics columns visible
  // Prints one item at the next position; an item may hold CR LF line breaks.
  virtual void PrintLine(const std::string& text) = 0;
  virtual void ScrollUpOneLine() = 0;          // the auto-scroll rule fired
  virtual void SetScrollMaximum(int maximum) = 0;
  virtual void SetScrollValue(int value) = 0;  // shows the page from line value + 1
  virtual void ShowStats(const std::string& valuesText) = 0;  // the values column
  // Another instance of the program should start pinging `target` (Ping pressed while a
  // session runs).
  virtual void StartAnotherInstance(const std::string& target) = 0;
  // A failure the user started, described in one sentence without decoration; the
  // window shows it as its message boxes show failures.
  virtual void ShowFailure(const std::string& description) = 0;
  // Echoes cannot be sent at all; told once, with what to change.
  virtual void ShowProbeUnavailable(const std::string& reason) = 0;
};

}  // namespace korvane
