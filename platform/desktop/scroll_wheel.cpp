#include "platform/desktop/scroll_wheel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace korvane {
namespace {

class WheelToScrollBar : public QObject {
 public:
  WheelToScrollBar(QWidget* view, QScrollBar* bar) : QObject(view), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !bar_ || !bar_->isEnabled())
      return QObject::eventFilter(watched, event);
    // A copy, sent straight to the bar: the application's own bookkeeping of the wheel
    // (which widget a touchpad gesture belongs to) stays with the view. A turn the bar
    // leaves unused (at either end) goes on to the view's parents as usual.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWheelEvent forwarded(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(),
                          wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                          wheel->inverted(), wheel->source(), wheel->pointingDevice());
    QCoreApplication::sendEvent(bar_, &forwarded);
    if (!forwarded.isAccepted()) return false;
    event->accept();
    return true;
  }

 private:
  QPointer<QScrollBar> bar_;
};

}  // namespace

void ScrollBarTakesWheel(QWidget* view, QScrollBar* bar) {
  view->installEventFilter(new WheelToScrollBar(view, bar));
}

}  // namespace korvane
