#pragma once
// A layout for windows whose controls have fixed places at a design size: each widget
// keeps its design rectangle, and when the window is larger (or smaller, down to its
// minimum) its edges follow the window's right and bottom edges as its anchors say. So
// the default size shows every control exactly where it was placed, and extra room goes
// to the widgets that are meant to take it (a transcript, a grid), while the controls
// right of or under them move along and keep their order.
#include <QLayout>
#include <QRect>
#include <QSize>
#include <vector>

namespace korvane {

enum Anchor : unsigned {
  Fixed = 0,
  MoveRight = 1,     // left edge follows the right edge (the widget moves right)
  GrowWidth = 2,     // right edge follows the right edge (the widget widens)
  MoveDown = 4,      // top edge follows the bottom edge
  GrowHeight = 8,    // bottom edge follows the bottom edge
  GrowBoth = GrowWidth | GrowHeight,
};

class AnchorLayout : public QLayout {
 public:
  // `design` is the size at which the design rectangles are given.
  AnchorLayout(QWidget* parent, QSize design);
  ~AnchorLayout() override;

  // Places `widget` (a child of the layout's widget) at `designRect`, moved and widened
  // as `anchors` say.
  void AddAnchored(QWidget* widget, QRect designRect, unsigned anchors = Fixed);
  // Moves a widget already added (its design rectangle changes, the anchors stay).
  void SetDesignRect(QWidget* widget, QRect designRect);
  // The smallest size the widget may take: set by the window from what must stay visible.
  void SetMinimum(QSize minimum) { minimum_ = minimum; invalidate(); }
  QSize DesignSize() const { return design_; }
  // Where a design rectangle lies for the layout's present size.
  QRect Place(QRect designRect, unsigned anchors, QSize now) const;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override { return design_; }
  QSize minimumSize() const override { return minimum_; }
  void setGeometry(const QRect& rect) override;

 private:
  struct Item {
    QLayoutItem* item;
    QRect design;
    unsigned anchors;
  };
  std::vector<Item> items_;
  QSize design_;
  QSize minimum_;
};

// Anchors `widget` where it now stands in its parent: the parent gets an AnchorLayout
// whose design size is the parent's present size, the first time one is needed.
AnchorLayout* AnchorInParent(QWidget* widget, unsigned anchors);

}  // namespace korvane
