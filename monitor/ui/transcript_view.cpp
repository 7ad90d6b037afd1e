#include "monitor/ui/transcript_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace korvane {

TranscriptView::TranscriptView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f("DejaVu Sans");
  f.setPixelSize(13);
  f.setBold(true);
  setFont(f);
}

void TranscriptView::Clear() {
  lines_.clear();
  topLine_ = 0;
  update();
}

void TranscriptView::Print(const QString& line) {
  lines_.append(line);
  int row = static_cast<int>(lines_.size()) - 1 - topLine_;
  if (row >= 0 && row * LinePixels < height()) update(0, row * LinePixels, width(), LinePixels);
}

void TranscriptView::SetTopLine(int line) {
  if (line == topLine_) return;
  topLine_ = line;
  update();
}

void TranscriptView::SetColours(const QColor& background, const QColor& text) {
  background_ = background;
  text_ = text;
  update();
}

void TranscriptView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), background_);
  p.setPen(text_);
  int first = std::max(0, topLine_ + event->rect().top() / LinePixels);
  int last = std::min<int>(static_cast<int>(lines_.size()) - 1,
                           topLine_ + event->rect().bottom() / LinePixels);
  for (int i = first; i <= last; ++i) {
    QRect r(TextLeft, (i - topLine_) * LinePixels, TextWidth(), LinePixels);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, lines_[i]);
  }
}

}  // namespace korvane
