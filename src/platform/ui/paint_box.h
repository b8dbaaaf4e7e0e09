// A widget painted by its owner through a Canvas, with its pointer events handed to slots.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/canvas.h"
#include "ui/controls.h"

namespace ui {

enum class MouseButton { None, Left, Right, Middle };

// A pointer event in the paint box's coordinates.
struct PointerEvent {
  MouseButton button = MouseButton::None;  // the button pressed or released; None for moves
  bool button_held = false;                // some button is down after the event
  float x = 0;
  float y = 0;
};

class PaintBox : public QWidget, public PaintTarget {
 public:
  using PaintHandler = std::function<void(Canvas&)>;
  using PointerHandler = std::function<void(const PointerEvent&)>;
  // Receives the wheel delta (positive away from the user); returns whether it was handled.
  using WheelHandler = std::function<bool(int delta)>;

  explicit PaintBox(QWidget* parent = nullptr);

  // Each setter replaces the slot; an empty function clears it.
  void SetOnPaint(PaintHandler handler);
  void SetOnMouseDown(PointerHandler handler);
  void SetOnMouseMove(PointerHandler handler);
  void SetOnMouseUp(PointerHandler handler);
  void SetOnMouseLeave(std::function<void()> handler);
  void SetOnMouseWheel(WheelHandler handler);

  // Schedules a repaint; safe from any thread (dropped when the box is gone by then).
  void Repaint() override;
  double Width() const override;
  double Height() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  PaintHandler on_paint_;
  PointerHandler on_mouse_down_;
  PointerHandler on_mouse_move_;
  PointerHandler on_mouse_up_;
  std::function<void()> on_mouse_leave_;
  WheelHandler on_mouse_wheel_;
};

}  // namespace ui
