#include "monitor/ui/transcript_view.h"

#include <QMimeData>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QTextDocumentFragment>
#include <algorithm>

namespace korvane {

QString CopiedTranscriptLine(QString line) {
  if (line.endsWith("    _")) line.chop(5);
  while (line.endsWith(' ')) line.chop(1);
  return line;
}

TranscriptView::TranscriptView(QWidget* parent) : QPlainTextEdit(parent) {
  QFont f("DejaVu Sans");
  f.setPixelSize(13);
  f.setBold(true);
  setFont(f);
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFrameShape(QFrame::NoFrame);
  // The window's own scroll bar moves the view; this one only carries the top line.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  document()->setDocumentMargin(2);
  SetColours(QColor(0x80, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0));
}

int TranscriptView::TextWidth() const {
  return viewport()->width() - 2 * static_cast<int>(document()->documentMargin());
}

void TranscriptView::Clear() {
  lines_.clear();
  clear();
  topLine_ = 0;
  ShowTopLine();
}

void TranscriptView::Print(const QString& line) {
  // Added at the end without moving the view: where the view stands is the session's.
  // A new block makes the layout ask for the whole view to be redrawn, many times a
  // second at a short interval; only the new line needs it.
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  {
    const QSignalBlocker quiet(layout);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (!lines_.isEmpty()) end.insertBlock();
    end.insertText(line);
  }
  lines_.append(line);
  emit layout->documentSizeChanged(layout->documentSize());  // the scroll range follows
  const QTextBlock last = document()->lastBlock();
  viewport()->update(blockBoundingGeometry(last).translated(contentOffset()).toAlignedRect());
  ShowTopLine();
}

void TranscriptView::SetTopLine(int line) {
  topLine_ = line;
  ShowTopLine();
}

void TranscriptView::ShowTopLine() {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(std::clamp(topLine_, bar->minimum(), bar->maximum()));
}

void TranscriptView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  ShowTopLine();
}

bool TranscriptView::event(QEvent* event) {
  // With lines selected, Ctrl+C copies them rather than running the window's Copy.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) &&
      textCursor().hasSelection()) {
    event->accept();
    return true;
  }
  if (event->type() != QEvent::Wheel) return QPlainTextEdit::event(event);
  event->ignore();
  return false;
}

bool TranscriptView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::Wheel) return QPlainTextEdit::viewportEvent(event);
  event->ignore();
  return false;
}

void TranscriptView::SetColours(const QColor& background, const QColor& text) {
  // Through the palette, not a style sheet: a styled view repaints what lies under it
  // at every line, which costs more than the line itself.
  QPalette colours = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Base, background);
    colours.setColor(group, QPalette::Text, text);
  }
  setPalette(colours);
}

QMimeData* TranscriptView::createMimeDataFromSelection() const {
  QStringList copied;
  for (const QString& line : textCursor().selection().toPlainText().split('\n'))
    copied << CopiedTranscriptLine(line);
  auto* data = new QMimeData;
  data->setText(copied.join('\n'));
  return data;
}

}  // namespace korvane
