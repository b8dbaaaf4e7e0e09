// Qt widgets behind the control faces the middle layers drive (scroll bar, label, enabled flag).
#pragma once

#include <QPointer>
#include <string>

#include "ui/controls.h"

class QAbstractButton;
class QLabel;
class QScrollBar;
class QWidget;

namespace ui {

// A QScrollBar seen as a scroll bar over content of length Max with a visible part of
// ViewportSize: the position runs from 0 to Max - ViewportSize. The adapter does not own the
// widget; once the widget is gone, setters do nothing and getters give zero or false.
// UI thread only, as are the other adapters.
class ScrollBarAdapter : public ScrollBar {
 public:
  explicit ScrollBarAdapter(QScrollBar* bar);

  void SetMax(double max) override;
  double Max() const override;
  void SetViewportSize(double size) override;
  double ViewportSize() const override;
  void SetValue(double value) override;
  double Value() const override;
  void SetVisible(bool visible) override;
  bool Visible() const override;

 private:
  void ApplyRange();

  QPointer<QScrollBar> bar_;
  double max_ = 0;
  double viewport_ = 0;
};

// The text of a label or of a button, in UTF-8.
class LabelAdapter : public TextLabel {
 public:
  explicit LabelAdapter(QLabel* label);
  explicit LabelAdapter(QAbstractButton* button);

  void SetText(const std::string& text) override;
  std::string Text() const override;

 private:
  QPointer<QLabel> label_;
  QPointer<QAbstractButton> button_;
};

// A widget seen as something that repaints and has a size (a button the feeds repaint).
class WidgetPaintTarget : public PaintTarget {
 public:
  explicit WidgetPaintTarget(QWidget* widget);

  // Safe from any thread, like PaintBox::Repaint.
  void Repaint() override;
  double Width() const override;
  double Height() const override;

 private:
  QPointer<QWidget> widget_;
};

// A widget's own enabled flag (a widget inside a disabled parent still reports its own flag).
class EnabledAdapter : public EnabledFlag {
 public:
  explicit EnabledAdapter(QWidget* widget);

  void SetEnabled(bool enabled) override;
  bool Enabled() const override;

 private:
  QPointer<QWidget> widget_;
};

}  // namespace ui
