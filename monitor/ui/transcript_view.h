#pragma once
// The transcript: lines printed one under the other, shown from a top line that moves
// as the session scrolls (the session clears the page every 400 lines). A read-only text
// widget, so the user can select lines and copy them, and screen readers read them.
// The top line is the session's: it is kept as asked and shown as far as the text
// reaches.
#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>

namespace korvane {

class TranscriptView : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TranscriptView(QWidget* parent = nullptr);

  // Room for a line's text, in pixels of the view's font.
  int TextWidth() const;

  void Clear();                       // erase and put the top at 0
  void Print(const QString& line);    // one line at the next position
  void ScrollUpOneLine() { SetTopLine(topLine_ + 1); }
  void SetTopLine(int line);
  int TopLine() const { return topLine_; }
  const QStringList& Lines() const { return lines_; }
  void SetColours(const QColor& background, const QColor& text);

 protected:
  // A copy holds the lines as they read: without the spaces that fill each line out
  // and the mark the session puts beyond its right edge.
  QMimeData* createMimeDataFromSelection() const override;
  void resizeEvent(QResizeEvent* event) override;
  // The wheel moves the window's scroll bar (which moves this view), never the view alone.
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void ShowTopLine();

  QStringList lines_;
  int topLine_ = 0;
};

// A transcript line as copied: the fill spaces and the trailing "    _" mark removed.
QString CopiedTranscriptLine(QString line);

}  // namespace korvane
