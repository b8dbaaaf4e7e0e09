// Drawing surface of paint boxes: fills, lines and aligned texts, measured in the canvas's font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QPainter;

namespace ui {

// 32-bit colour with alpha in the top byte: 0xAARRGGBB.
using Argb = std::uint32_t;

struct PointF {
  double x = 0;
  double y = 0;
};

// A rectangle given by its edges, as the painting code computes it.
struct RectF {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
};

enum class TextAlign { Leading, Center, Trailing };

// size is in logical pixels (the em height); an empty family is the application's default font.
struct Font {
  std::string family;
  double size = 12;
  bool bold = false;
  bool italic = false;
  bool operator==(const Font&) const = default;
};

// Paints on a QPainter, or only measures when made without one (texts are measured the same
// way in both, so a paint box's layout can be computed outside its paint event). The painter's
// state is restored when the canvas goes away. UI thread only.
class Canvas {
 public:
  Canvas();
  explicit Canvas(QPainter& painter);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool CanPaint() const;

  // The fill colours rectangles, ellipses and texts; black at the start.
  void SetFillColor(Argb color);
  Argb FillColor() const;
  // The stroke draws lines and outlines; black and one pixel thick at the start.
  void SetStrokeColor(Argb color);
  Argb StrokeColor() const;
  void SetStrokeThickness(double thickness);
  double StrokeThickness() const;
  void SetFont(const Font& font);
  const Font& CurrentFont() const;

  // Opacity (0 to 1) multiplies the colour's own alpha.
  void FillRect(const RectF& rect, double opacity);
  void FillRect(const RectF& rect, double opacity, Argb color);
  void FillEllipse(const RectF& rect, double opacity);
  // The same fill without smoothing, for an ellipse whose smoothed outline is drawn over its
  // edge: a smoothed translucent fill costs the raster engine a hundred times more.
  void FillEllipseAliased(const RectF& rect, double opacity);
  void DrawLine(PointF from, PointF to, double opacity = 1.0);
  void DrawRect(const RectF& rect, double opacity = 1.0);
  void DrawEllipse(const RectF& rect, double opacity = 1.0);

  // One line of UTF-8 text in the fill colour, never wrapped and never clipped to the rectangle.
  void FillText(const RectF& rect, std::string_view text, double opacity, TextAlign horizontal,
                TextAlign vertical);
  double TextWidth(std::string_view text) const;
  // The text as it fits in width: whole when it does, else cut at its end with an ellipsis
  // ("EUR/USD (O\u2026"); empty when not even the ellipsis fits.
  std::string ElidedText(std::string_view text, double width) const;
  // The line height of the current font.
  double TextHeight(std::string_view text) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ui
