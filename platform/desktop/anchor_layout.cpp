/*
 * Lays out child widgets from design rectangles given at a design size, owning the QLayoutItems it
 * holds until takeAt hands one out. On each setGeometry, Place shifts or stretches every rectangle
 * by how far the present size differs from the design size, then offsets it to the layout's
 * origin. AnchorInParent reuses the parent's AnchorLayout or makes one sized to the parent as it
 * is now.
 */
#include "platform/desktop/anchor_layout.h"

#include <QWidget>
#include <QWidgetItem>

namespace korvane {

AnchorLayout::AnchorLayout(QWidget* parent, QSize design)
    : QLayout(parent), design_(design), minimum_(design) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

AnchorLayout::~AnchorLayout() {
  for (Item& i : items_) delete i.item;
}

void AnchorLayout::AddAnchored(QWidget* widget, QRect designRect, unsigned anchors) {
  addChildWidget(widget);
  items_.push_back({new QWidgetItem(widget), designRect, anchors});
  invalidate();
}

void AnchorLayout::SetDesignRect(QWidget* widget, QRect designRect) {
  for (Item& i : items_)
    if (i.item->widget() == widget) i.design = designRect;
  invalidate();
}

// Widgets added through QLayout::addWidget stay where they are.
void AnchorLayout::addItem(QLayoutItem* item) {
  items_.push_back({item, item->geometry(), Fixed});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)].item;
  items_.erase(items_.begin() + index);
  return item;
}

QRect AnchorLayout::Place(QRect r, unsigned anchors, QSize now) const {
  const int dx = now.width() - design_.width();
  const int dy = now.height() - design_.height();
  // MoveRight wins over GrowWidth when both are set. With a design width of 400 and a present
  // width of 500, dx is 100: a rect at x 300 with width 80 moves to x 400, or grows to width 180.
  if (anchors & MoveRight) r.translate(dx, 0);
  else if (anchors & GrowWidth) r.setWidth(std::max(0, r.width() + dx));
  if (anchors & MoveDown) r.translate(0, dy);
  else if (anchors & GrowHeight) r.setHeight(std::max(0, r.height() + dy));
  return r;
}

void AnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  for (Item& i : items_) {
    const QRect place = Place(i.design, i.anchors, rect.size()).translated(rect.topLeft());
    // Hidden widgets are placed too, so they show where they belong when shown.
    if (QWidget* w = i.item->widget()) w->setGeometry(place);
    else i.item->setGeometry(place);
  }
}

AnchorLayout* AnchorInParent(QWidget* widget, unsigned anchors) {
  QWidget* parent = widget->parentWidget();
  // The cast gives null when the parent has no layout or a different kind, and then a new
  // AnchorLayout is built on the parent.
  auto* layout = dynamic_cast<AnchorLayout*>(parent->layout());
  if (!layout) layout = new AnchorLayout(parent, parent->size());
  layout->AddAnchored(widget, widget->geometry(), anchors);
  return layout;
}

}  // namespace korvane
