#pragma once
// The transcript picture: lines printed one under the other, 16 px (240 twips) apart,
// shown from a top line that moves as the session scrolls. Only the lines of the
// current page are kept (the session clears the page every 400 lines) and only the
// visible ones are drawn.
#include <QColor>
#include <QStringList>
#include <QWidget>

namespace korvane {

class TranscriptView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int LinePixels = 16;
  static constexpr int TextLeft = 4;  // lines start this far from the left edge
  explicit TranscriptView(QWidget* parent = nullptr);

  // Room for a line's text, in pixels of the view's font.
  int TextWidth() const { return width() - TextLeft; }

  void Clear();                       // erase and put the top at 0
  void Print(const QString& line);    // one line at the next position
  void ScrollUpOneLine() { SetTopLine(topLine_ + 1); }
  void SetTopLine(int line);          // picture top at -240 twips x line
  int TopLine() const { return topLine_; }
  const QStringList& Lines() const { return lines_; }
  void SetColours(const QColor& background, const QColor& text);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList lines_;
  int topLine_ = 0;
  QColor background_{0x80, 0x80, 0x80};
  QColor text_{0xC0, 0xC0, 0xC0};
};

}  // namespace korvane
