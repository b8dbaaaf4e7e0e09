// Faces of the controls a chart drives besides its paint box: the paint box's cursor and a button's pressed
// state.
#pragma once

namespace ui {

// The pointer shapes a chart shows over its objects and their handles.
enum class Cursor { crDefault, crSizeAll, crSizeWE, crSizeNS, crSizeNWSE, crSizeNESW };

class CursorTarget {
 public:
  virtual ~CursorTarget() = default;
  virtual void SetCursor(Cursor cursor) = 0;
  virtual Cursor CurrentCursor() const = 0;
};

// A button that shows a pressed state; setting it does not run the button's click handler.
class PressedFlag {
 public:
  virtual ~PressedFlag() = default;
  virtual void SetPressed(bool pressed) = 0;
  virtual bool Pressed() const = 0;
};

}  // namespace ui
