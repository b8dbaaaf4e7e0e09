// Paint box: paint events become Canvas calls, mouse events become PointerEvents.
#include "ui/paint_box.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/dispatch.h"

namespace ui {
namespace {

// Buttons other than left, right and middle map to None, so a press of any other button reaches
// the handler with no known button.
MouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return MouseButton::None;
  }
}

// withButton is false for moves, so a move reports None even while a button is down. button_held
// reads the buttons still down after the event: releasing the only held button gives false.
// Positions are local to the box, narrowed to float.
PointerEvent ToPointer(const QMouseEvent& e, bool withButton) {
  PointerEvent p;
  p.button = withButton ? ButtonOf(e.button()) : MouseButton::None;
  p.button_held = e.buttons() != Qt::NoButton;
  p.x = static_cast<float>(e.position().x());
  p.y = static_cast<float>(e.position().y());
  return p;
}

}  // namespace

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
  // Tracking delivers moves with no button held as well, so hover handlers see the pointer pass.
  setMouseTracking(true);
}

void PaintBox::SetOnPaint(PaintHandler handler) {
  on_paint_ = std::move(handler);
}
void PaintBox::SetOnMouseDown(PointerHandler handler) {
  on_mouse_down_ = std::move(handler);
}
void PaintBox::SetOnMouseMove(PointerHandler handler) {
  on_mouse_move_ = std::move(handler);
}
void PaintBox::SetOnMouseUp(PointerHandler handler) {
  on_mouse_up_ = std::move(handler);
}
void PaintBox::SetOnMouseLeave(std::function<void()> handler) {
  on_mouse_leave_ = std::move(handler);
}
void PaintBox::SetOnMouseWheel(WheelHandler handler) {
  on_mouse_wheel_ = std::move(handler);
}

// Off the UI thread, update is queued to the box's own thread, because widgets may only be touched
// there.
void PaintBox::Repaint() {
  if (IsUiThread()) {
    update();
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

double PaintBox::Width() const {
  return width();
}
double PaintBox::Height() const {
  return height();
}

// Without a paint handler nothing is drawn, not even a background. The Canvas wraps a painter that
// lives only for this event, so a handler must not keep it.
void PaintBox::paintEvent(QPaintEvent*) {
  if (!on_paint_) return;
  QPainter painter(this);
  Canvas canvas(painter);
  on_paint_(canvas);
}

void PaintBox::mousePressEvent(QMouseEvent* event) {
  if (on_mouse_down_) on_mouse_down_(ToPointer(*event, true));
}

void PaintBox::mouseMoveEvent(QMouseEvent* event) {
  if (on_mouse_move_) on_mouse_move_(ToPointer(*event, false));
}

void PaintBox::mouseReleaseEvent(QMouseEvent* event) {
  if (on_mouse_up_) on_mouse_up_(ToPointer(*event, true));
}

void PaintBox::leaveEvent(QEvent*) {
  if (on_mouse_leave_) on_mouse_leave_();
}

// The event is accepted only when a handler exists and returns true, so an unhandled wheel goes on
// to the parent. The delta is in eighths of a degree; one usual notch gives 120.
void PaintBox::wheelEvent(QWheelEvent* event) {
  const bool handled = on_mouse_wheel_ && on_mouse_wheel_(event->angleDelta().y());
  event->setAccepted(handled);
}

}  // namespace ui
