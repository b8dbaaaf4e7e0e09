// Qt widgets behind the chart faces: a widget's cursor and a button's pressed state.
#pragma once

#include <QPointer>

#include "ui/chart_faces.h"

class QAbstractButton;
class QWidget;

namespace ui {

// The cursor shown over a widget (the chart paint box). Does not own the widget; once it is
// gone, setting does nothing. UI thread only.
class CursorAdapter : public CursorTarget {
 public:
  explicit CursorAdapter(QWidget* widget);
  void SetCursor(Cursor cursor) override;
  Cursor CurrentCursor() const override;

 private:
  QPointer<QWidget> widget_;
  Cursor cursor_ = Cursor::crDefault;
};

// A button's pressed state: checked for a checkable button (its group unchecks the others),
// held down otherwise. Neither emits the click signal. UI thread only.
class PressedAdapter : public PressedFlag {
 public:
  explicit PressedAdapter(QAbstractButton* button);
  void SetPressed(bool pressed) override;
  bool Pressed() const override;

 private:
  QPointer<QAbstractButton> button_;
};

}  // namespace ui
