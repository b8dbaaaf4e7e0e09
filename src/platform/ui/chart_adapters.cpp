// Chart faces over Qt: cursor kinds as Qt cursor shapes, the pressed state as checked or down.
#include "ui/chart_adapters.h"

#include <QAbstractButton>
#include <QCursor>
#include <QWidget>

namespace ui {
namespace {

// Maps each chart cursor to a Qt shape: NWSE is Qt's forward diagonal and NESW its backward one.
Qt::CursorShape ShapeOf(Cursor cursor) {
  switch (cursor) {
    case Cursor::crDefault:
      return Qt::ArrowCursor;
    case Cursor::crSizeAll:
      return Qt::SizeAllCursor;
    case Cursor::crSizeWE:
      return Qt::SizeHorCursor;
    case Cursor::crSizeNS:
      return Qt::SizeVerCursor;
    case Cursor::crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case Cursor::crSizeNESW:
      return Qt::SizeBDiagCursor;
  }
  // Reached only for a value outside the enum, which falls back to the arrow.
  return Qt::ArrowCursor;
}

}  // namespace

CursorAdapter::CursorAdapter(QWidget* widget) : widget_(widget) {}

void CursorAdapter::SetCursor(Cursor cursor) {
  // Remembered even without a widget, so CurrentCursor gives the last cursor set instead of
  // reading it back from Qt.
  cursor_ = cursor;
  if (widget_) widget_->setCursor(ShapeOf(cursor));
}

Cursor CursorAdapter::CurrentCursor() const {
  return cursor_;
}

PressedAdapter::PressedAdapter(QAbstractButton* button) : button_(button) {}

void PressedAdapter::SetPressed(bool pressed) {
  if (!button_) return;
  // setChecked on a checkable button lets its exclusive group uncheck the others, while setDown
  // only draws the button held; neither emits clicked.
  if (button_->isCheckable())
    button_->setChecked(pressed);
  else
    button_->setDown(pressed);
}

bool PressedAdapter::Pressed() const {
  if (!button_) return false;
  return button_->isCheckable() ? button_->isChecked() : button_->isDown();
}

}  // namespace ui
