// Plain doubles of the control faces, for tests that run without widgets.
#pragma once

#include <atomic>
#include <string>

#include "ui/controls.h"

namespace testsupport {

// Paint target with a fixed size, 400 wide and 250 high by default, changed only through
// SetHeight. repaints counts Repaint calls; it is atomic, so one thread can read it while another
// repaints.
class FakePaintTarget : public ui::PaintTarget {
 public:
  explicit FakePaintTarget(double height = 250, double width = 400) : height_(height), width_(width) {}
  void Repaint() override { ++repaints; }
  double Width() const override { return width_; }
  double Height() const override { return height_; }
  void SetHeight(double h) { height_ = h; }
  std::atomic<int> repaints{0};

 private:
  double height_;
  double width_;
};

// Scroll bar that keeps each value as set. max and viewport start at -1, so an unset one reads as
// -1.
class FakeScrollBar : public ui::ScrollBar {
 public:
  void SetMax(double v) override { max = v; }
  double Max() const override { return max; }
  void SetViewportSize(double v) override { viewport = v; }
  double ViewportSize() const override { return viewport; }
  void SetValue(double v) override { value = v; }
  double Value() const override { return value; }
  void SetVisible(bool v) override { visible = v; }
  bool Visible() const override { return visible; }
  double max = -1;
  double viewport = -1;
  double value = 0;
  bool visible = false;
};

// Label whose text is the public field.
class FakeLabel : public ui::TextLabel {
 public:
  void SetText(const std::string& t) override { text = t; }
  std::string Text() const override { return text; }
  std::string text;
};

// Flag that starts enabled.
class FakeEnabled : public ui::EnabledFlag {
 public:
  void SetEnabled(bool e) override { enabled = e; }
  bool Enabled() const override { return enabled; }
  bool enabled = true;
};

}  // namespace testsupport
