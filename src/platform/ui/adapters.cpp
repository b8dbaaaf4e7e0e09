// Control faces over Qt widgets.
#include "ui/adapters.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/dispatch.h"

namespace ui {
namespace {

// Rounds half away from zero, since the widget takes whole pixels: 2.5 gives 3 and -2.5 gives -3.
int Whole(double v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace

ScrollBarAdapter::ScrollBarAdapter(QScrollBar* bar) : bar_(bar) {
  if (bar_) {
    // Recovers the content length from the widget's own range: a bar with maximum 750 and page
    // step 250 reads as Max 1000 and ViewportSize 250.
    max_ = bar_->maximum() + bar_->pageStep();
    viewport_ = bar_->pageStep();
  }
}

void ScrollBarAdapter::ApplyRange() {
  if (!bar_) return;
  bar_->setPageStep(Whole(viewport_));
  // The position range is content minus visible part and never below 0: Max 1000 with viewport 250
  // gives 0 to 750, and a viewport larger than the content gives 0 to 0.
  bar_->setRange(0, std::max(0, Whole(max_ - viewport_)));
}

void ScrollBarAdapter::SetMax(double max) {
  max_ = std::max(0.0, max);
  ApplyRange();
}

double ScrollBarAdapter::Max() const {
  return bar_ ? max_ : 0;
}

void ScrollBarAdapter::SetViewportSize(double size) {
  viewport_ = std::max(0.0, size);
  ApplyRange();
}

double ScrollBarAdapter::ViewportSize() const {
  return bar_ ? viewport_ : 0;
}

void ScrollBarAdapter::SetValue(double value) {
  if (bar_) bar_->setValue(Whole(value));
}

double ScrollBarAdapter::Value() const {
  return bar_ ? bar_->value() : 0;
}

void ScrollBarAdapter::SetVisible(bool visible) {
  if (bar_) bar_->setVisible(visible);
}

bool ScrollBarAdapter::Visible() const {
  // isHidden reads the bar's own flag, so a bar inside a hidden parent still reports the state
  // last set.
  return bar_ && !bar_->isHidden();
}

LabelAdapter::LabelAdapter(QLabel* label) : label_(label) {}
LabelAdapter::LabelAdapter(QAbstractButton* button) : button_(button) {}

void LabelAdapter::SetText(const std::string& text) {
  const QString q = QString::fromStdString(text);
  // Each constructor sets only one of the two pointers; the other stays null and is skipped.
  if (label_) label_->setText(q);
  if (button_) button_->setText(q);
}

std::string LabelAdapter::Text() const {
  if (label_) return label_->text().toStdString();
  if (button_) return button_->text().toStdString();
  return {};
}

WidgetPaintTarget::WidgetPaintTarget(QWidget* widget) : widget_(widget) {}

void WidgetPaintTarget::Repaint() {
  if (IsUiThread()) {
    if (widget_) widget_->update();
    return;
  }
  // The guarded pointer is copied into the queued task, so a widget deleted before the task runs
  // is skipped rather than touched.
  QPointer<QWidget> widget = widget_;
  Queue([widget] {
    if (widget) widget->update();
  });
}

double WidgetPaintTarget::Width() const {
  return widget_ ? widget_->width() : 0;
}

double WidgetPaintTarget::Height() const {
  return widget_ ? widget_->height() : 0;
}

EnabledAdapter::EnabledAdapter(QWidget* widget) : widget_(widget) {}

void EnabledAdapter::SetEnabled(bool enabled) {
  if (widget_) widget_->setEnabled(enabled);
}

bool EnabledAdapter::Enabled() const {
  // WA_ForceDisabled is the attribute setEnabled(false) sets on the widget itself, unlike
  // isEnabled, which also turns false under a disabled parent.
  return widget_ && !widget_->testAttribute(Qt::WA_ForceDisabled);
}

}  // namespace ui
