#pragma once
// How much room a widget gives its text, worked out the way the widget itself lays the
// text out, so a test can hold the widest text against it with QFontMetrics of the
// font the widget really uses (style sheets included).
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>

namespace korvane::testing {

// The font the widget draws with, after its style sheet has been applied.
inline QFontMetrics MetricsOf(QWidget* widget) {
  widget->ensurePolished();
  return QFontMetrics(widget->font());
}

// Width a line edit can show without scrolling: its contents rectangle less the text
// margins, the 2-px margin the line edit keeps on each side, and a pixel for the caret.
inline int TextRoom(QLineEdit* edit) {
  edit->ensurePolished();
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  contents = contents.marginsRemoved(edit->textMargins());
  return contents.width() - 2 * 2 - 1;
}

// Width inside a push button's border and padding.
inline int TextRoom(QPushButton* button) {
  button->ensurePolished();
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

// Width of one line of a plain-text box: its viewport less the document margins.
inline int TextRoom(QPlainTextEdit* edit) {
  edit->ensurePolished();
  return edit->viewport()->width() - 2 * static_cast<int>(edit->document()->documentMargin());
}

// Width of an item's text in a list, also when its vertical scroll bar shows.
inline int TextRoom(QListWidget* list) {
  list->ensurePolished();
  const int textMargin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  const int scrollBar = list->verticalScrollBar()->isVisible()
                            ? 0
                            : list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  return list->viewport()->width() - scrollBar - 2 * textMargin;
}

}  // namespace korvane::testing
