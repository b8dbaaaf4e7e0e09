// The small faces of controls that the middle layers drive without seeing a widget.
#pragma once

#include <string>

namespace ui {

// Something painted by its owner that can be asked to repaint and be measured.
class PaintTarget {
 public:
  virtual ~PaintTarget() = default;
  virtual void Repaint() = 0;
  virtual double Width() const = 0;
  virtual double Height() const = 0;
};

class ScrollBar {
 public:
  virtual ~ScrollBar() = default;
  virtual void SetMax(double max) = 0;
  virtual double Max() const = 0;
  virtual void SetViewportSize(double size) = 0;
  virtual double ViewportSize() const = 0;
  virtual void SetValue(double value) = 0;
  virtual double Value() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
};

class TextLabel {
 public:
  virtual ~TextLabel() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};

class EnabledFlag {
 public:
  virtual ~EnabledFlag() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

// Sizes a grid's vertical scroll bar for rows of 25 pixels under a header row of 25 pixels:
// shown with room for every record when they do not fit whole, hidden with maximum 0 when they
// do. footer is the height kept below the rows. The page is the rows that fit whole, so the
// last record is whole at the end.
void SizeScrollBarForRows(const PaintTarget& grid, ScrollBar& bar, std::size_t records, double footer = 0);

inline constexpr double kRowHeight = 25.0;

}  // namespace ui
