// Chart painting: a snapshot taken under the chart's guard, then axes, grid, series, drawing
// objects and the crosshair drawn from it without the lock.
#include "chart/chart_painter.h"

#include <algorithm>
#include <cmath>

#include "text/number_format.h"
#include "text/price_format.h"
#include "text/time_format.h"

namespace {

constexpr AlphaColor kTextColor = 0xFF000000;
constexpr AlphaColor kAxisColor = 0xFF000000;
constexpr AlphaColor kGridColor = 0xFFE3E3E3;
constexpr AlphaColor kReadOutColor = 0xFFD3D3D3;
// Added left and right of the read-out text only; the box keeps the text's height.
constexpr double kReadOutPadding = 2;
// Half the height of the band a flat price range is drawn in, as a share of the price.
constexpr double kFlatBand = 0.001;

// Read once on first use and reused for the rest of the process, so a later change of the user's
// setting is not seen here.
const std::string& DecimalSeparator() {
  static const std::string separator = text::UserDecimalSeparator();
  return separator;
}

std::string PriceText(double price, const std::string& format) {
  return text::FormatPrice(price, format, DecimalSeparator());
}

// One line of text in its own size with its top-left corner at (left, top).
void DrawLabel(ui::Canvas& canvas, double left, double top, const std::string& label) {
  canvas.SetFillColor(kTextColor);
  // The rectangle is exactly the text's measured size, so centring it vertically changes nothing.
  const ui::RectF rect{left, top, left + canvas.TextWidth(label), top + canvas.TextHeight(label)};
  canvas.FillText(rect, label, 1.0, ui::TextAlign::Leading, ui::TextAlign::Center);
}

// A crosshair read-out: the label on a box of its own, so that it stays legible over the axis
// labels it crosses.
void DrawReadOut(ui::Canvas& canvas, double left, double top, const std::string& label) {
  const ui::RectF box{left - kReadOutPadding, top, left + canvas.TextWidth(label) + kReadOutPadding,
                      top + canvas.TextHeight(label)};
  canvas.FillRect(box, 1.0, kReadOutColor);
  DrawLabel(canvas, left, top, label);
}

// A one-pixel line. Level and upright lines are one-pixel fills, which the raster engine draws
// several times faster than strokes; a paint has dozens of them.
void Line(ui::Canvas& canvas, AlphaColor color, double x1, double y1, double x2, double y2) {
  if (y1 == y2) {
    // The fill covers the pixel row from y1 to y1 + 1, so the line lies on and below y1. Its
    // length is |x2 - x1|.
    canvas.FillRect({std::min(x1, x2), y1, std::max(x1, x2), y1 + 1}, 1.0, color);
  } else if (x1 == x2) {
    canvas.FillRect({x1, std::min(y1, y2), x1 + 1, std::max(y1, y2)}, 1.0, color);
  } else {
    canvas.SetStrokeColor(color);
    canvas.DrawLine({x1, y1}, {x2, y2});
  }
}

void PaintPriceLabels(const ChartSnapshot& s, const ChartLayout& l, ui::Canvas& canvas) {
  const double hs = l.TextHeight;
  // Labels step 50 pixels up from 50 above the plot's bottom line and stop before reaching 0. For
  // example, PlotHeight 370 gives y = 320, 270, ..., 20, and the bottom edge itself gets no label.
  for (int y = static_cast<int>(l.PlotHeight - 50); y > 0; y -= 50) {
    const std::string label = PriceText(l.Scale->PriceAt(y), s.PriceFormat);
    if (s.ShowGridLine) Line(canvas, kGridColor, 0, y, l.AxisX, y);
    Line(canvas, kAxisColor, l.AxisX, y, l.AxisX + 4, y);
    // The text starts one pixel past the 4-pixel tick and is centred on y, shifted one pixel up.
    DrawLabel(canvas, l.AxisX + 5, y - hs / 2 - 1, label);
  }
}

// The grid line and, when it stays left of the price axis, the time label of a tenth slot.
void PaintTimeLabel(const ChartSnapshot& s, const ChartLayout& l, double height, double x, const Candle& c,
                    ui::Canvas& canvas) {
  const double left = x + s.WickLeft;
  if (s.ShowGridLine) Line(canvas, kGridColor, left, 0, left, height - l.TextHeight - 10);
  const std::string label = text::FormatLocalTime(c.Epoch, "%d-%b %H:%M", 34);
  // The grid line is already drawn, so a slot near the axis keeps its grid line but loses its tick
  // and label.
  if (left + canvas.TextWidth(label) >= l.AxisX) return;
  Line(canvas, kAxisColor, left, l.PlotHeight, left, l.PlotHeight + 4);
  DrawLabel(canvas, left, l.PlotHeight + 5, label);
}

void PaintCandle(const ChartSnapshot& s, const PriceScale& scale, double x, const Candle& c,
                 ui::Canvas& canvas) {
  // Compared at the candle's own precision, so an unchanged candle is always bearish.
  const bool bear = c.Close <= static_cast<float>(c.Open);
  const AlphaColor color = bear ? s.BearColor : s.BullColor;
  const double yOpen = scale.Y(c.Open);
  const double yClose = scale.Y(c.Close);
  const double top = std::min(yOpen, yClose);
  // A body thinner than a pixel would vanish; an unchanged candle is one pixel high.
  const double body = std::max(1.0, std::fabs(yOpen - yClose));
  canvas.FillRect({x + s.WickLeft, scale.Y(c.Low), x + s.WickRight, scale.Y(c.High)}, 1.0, color);
  canvas.FillRect({x, top, x + s.BodyWidth, top + body}, 1.0, color);
}

void PaintBar(const ChartSnapshot& s, const PriceScale& scale, double x, const Candle& c,
              ui::Canvas& canvas) {
  // Strictly less, so a bar whose open equals its close takes the bear colour.
  const AlphaColor color = c.Open < c.Close ? s.BullColor : s.BearColor;
  const double wick = s.WickLeft;
  const double yClose = scale.Y(c.Close);
  const double yOpen = scale.Y(c.Open);
  // With WickLeft 3, the stem runs from x+2 to x+4, the close tick from x+1.8 to x+7.5 (right
  // side), and the open tick from x-1.5 to x+4.2 (left side). Each tick is 2 pixels tall, starting
  // at its price's y.
  canvas.FillRect({x + wick - 1, scale.Y(c.Low), x + wick + 1, scale.Y(c.High)}, 1.0, color);
  canvas.FillRect({x + 0.6 * wick, yClose, x + 2.5 * wick, yClose + 2}, 1.0, color);
  canvas.FillRect({x - 0.5 * wick, yOpen, x + 1.4 * wick, yOpen + 2}, 1.0, color);
}

void PaintSeries(const ChartSnapshot& s, const ChartLayout& l, double height, ui::Canvas& canvas) {
  // The count is bounded both by the slots that fit before the axis and by the candles the
  // snapshot copied.
  const int32_t slots = std::min<int32_t>(l.VisibleCount, static_cast<int32_t>(s.Candles.size()));
  for (int32_t i = 0; i < slots; ++i) {
    const Candle& c = s.Candles[static_cast<size_t>(i)];
    // Slot i starts at i × CandleStep; for example, step 12 and i 3 give x 36.
    const double x = s.CandleStep * static_cast<float>(i);
    // Counted from the first visible candle, so the labelled candles change as the chart scrolls.
    if (i % 10 == 0) PaintTimeLabel(s, l, height, x, c, canvas);
    const PriceScale& scale = *l.Scale;
    switch (s.SeriesType) {
      case ChartType::Candle:
        PaintCandle(s, scale, x, c, canvas);
        break;
      case ChartType::Bar:
        PaintBar(s, scale, x, c, canvas);
        break;
      case ChartType::Line: {
        // The first slot joins its own close to itself, a flat segment. Each later segment runs
        // from the previous close at x to this close at x + CandleStep.
        const Candle& previous = i > 0 ? s.Candles[static_cast<size_t>(i - 1)] : c;
        Line(canvas, s.BullColor, x, scale.Y(previous.Close), x + s.CandleStep, scale.Y(c.Close));
        break;
      }
    }
  }
}

void PaintObjects(const std::vector<ChartObject>& objects, ui::Canvas& canvas) {
  for (const ChartObject& o : objects) {
    if (IsLineKind(o.Kind)) {
      Line(canvas, o.LineColor, o.X1, o.Y1, o.X2, o.Y2);
      continue;
    }
    if (!IsShapeKind(o.Kind)) continue;
    // For shapes, X2 and Y2 are width and height. For example, X1 100, Y1 50, X2 40 and Y2 20 give
    // the box (100,50)-(140,70).
    const ui::RectF box{static_cast<double>(o.X1), o.Y1, static_cast<double>(o.X1) + o.X2, o.Y1 + o.Y2};
    canvas.SetStrokeColor(o.LineColor);
    if (o.Kind == static_cast<int32_t>(DrawingTool::Rectangle)) {
      // Filled first so that the outline is drawn on top of the fill.
      canvas.FillRect(box, 1.0, o.FillColor);
      canvas.DrawRect(box);
    } else {
      canvas.SetFillColor(o.FillColor);
      // Half a pixel wider, so that the rough edge lies under the outline's smoothing.
      canvas.FillEllipseAliased({box.left - 0.5, box.top - 0.5, box.right + 0.5, box.bottom + 0.5}, 1.0);
      canvas.DrawEllipse(box);
    }
  }
}

void PaintCrossHair(const ChartSnapshot& s, const ChartLayout& l, ui::Canvas& canvas) {
  const ChartObject& cross = s.CrossHair;
  // The checks are written as negations so that a NaN position also returns. The crosshair is
  // drawn only while it is left of the price axis and above the time axis.
  if (cross.Kind != 1 || !(cross.X1 < l.AxisX) || !(cross.Y1 < l.PlotHeight)) return;
  Line(canvas, cross.LineColor, 0, cross.Y1, l.AxisX, cross.Y1);
  Line(canvas, cross.LineColor, cross.X1, 0, cross.X1, l.PlotHeight);
  // PlotHeight must be positive because PriceAt divides by it.
  if (l.Scale && l.PlotHeight > 0) {
    const std::string price = PriceText(l.Scale->PriceAt(cross.Y1), s.PriceFormat);
    DrawReadOut(canvas, l.AxisX + 2, cross.Y1 - canvas.TextHeight(price) / 2, price);
  }
  // The slot counts from the first visible candle, matching the snapshot's Candles. A slot past
  // the copied candles shows no time read-out.
  const int32_t slot = SlotAt(cross.X1, s.CandleStep);
  if (slot < 0 || slot >= static_cast<int32_t>(s.Candles.size())) return;
  const std::string time =
      text::FormatLocalTime(s.Candles[static_cast<size_t>(slot)].Epoch, "%d-%b-%Y %H:%M");
  // Centred on the crosshair's x, in the time-label row below the plot.
  DrawReadOut(canvas, cross.X1 - canvas.TextWidth(time) / 2, l.PlotHeight + 5, time);
}

}  // namespace

int32_t SlotAt(double x, float candleStep) {
  // Written as a negation so that zero, negative and NaN steps all return -1.
  if (!(candleStep > 0)) return -1;
  // x is truncated to an integer before the float division, and the quotient is truncated again.
  // For example, x 100.9 with step 12 gives 100 / 12 = 8.33, so slot 8. Truncation goes toward
  // zero, so x -5 gives slot 0, not -1.
  return static_cast<int32_t>(static_cast<int32_t>(x) / candleStep);
}

ChartSnapshot TakeChartSnapshot(const ChartEx& chart, double width) {
  ChartSnapshot s;
  s.SeriesType = chart.SeriesType;
  s.BodyWidth = chart.BodyWidth;
  s.CandleStep = chart.CandleStep;
  s.WickLeft = chart.WickLeft;
  s.WickRight = chart.WickRight;
  s.Shift = chart.Shift;
  s.ShowGridLine = chart.ShowGridLine;
  s.BullColor = chart.BullBrush.Color;
  s.BearColor = chart.BearBrush.Color;
  s.Objects.reserve(chart.Objects.size());
  for (const auto& o : chart.Objects)
    if (o) s.Objects.push_back(*o);
  // Without a crosshair object, the default record has Kind 0 and is not drawn.
  if (chart.CrossHairObject) s.CrossHair = *chart.CrossHairObject;
  // No more slots fit than the box is wide, whatever the price axis takes.
  const int32_t most = std::max(0, SlotAt(width, s.CandleStep)) + 2;
  // These fields are copied under the same guard, so the candles, FirstVisible and CandleCount
  // agree with one another.
  chart.WithCandles([&] {
    s.FirstVisible = chart.FirstVisible;
    s.CandleCount = static_cast<int32_t>(chart.Candles.size());
    s.PriceFormat = chart.PriceFormat;
    s.HeightSample = chart.HeightSample;
    s.WidthSample = chart.WidthSample;
    // A FirstVisible outside the list leaves Candles empty while CandleCount still holds the
    // list's size.
    if (s.FirstVisible >= 0 && s.FirstVisible < s.CandleCount) {
      const auto first = chart.Candles.begin() + s.FirstVisible;
      s.Candles.assign(first, first + std::min(most, s.CandleCount - s.FirstVisible));
    }
  });
  return s;
}

std::optional<PriceScale> ScaleOf(const std::vector<Candle>& candles, int32_t count, double plotHeight) {
  // A negative count uses no candles, and a count past the list's end stops at its size.
  const size_t n = std::min(candles.size(), static_cast<size_t>(std::max(0, count)));
  std::optional<PriceScale> scale;
  for (size_t i = 0; i < n; ++i) {
    const double high = candles[i].High;
    const double low = candles[i].Low;
    // A candle with a NaN high or low is ignored; if every candle is ignored, there is no scale.
    if (std::isnan(high) || std::isnan(low)) continue;
    if (!scale) {
      scale = PriceScale{high, low, plotHeight};
      continue;
    }
    scale->High = std::max(scale->High, high);
    scale->Low = std::min(scale->Low, low);
  }
  // A flat range widens by 0.1% of the price each way. For example, 2.0 becomes 1.998 to 2.002. A
  // price of 0 instead gets a fixed band of -0.001 to 0.001.
  if (scale && !(scale->High > scale->Low)) {
    const double price = scale->High;
    const double half = price != 0 ? std::fabs(price) * kFlatBand : kFlatBand;
    scale->High = price + half;
    scale->Low = price - half;
  }
  return scale;
}

ChartLayout LayOutChart(const ChartSnapshot& s, double width, double height, const ui::Canvas& canvas) {
  ChartLayout l;
  l.TextHeight = canvas.TextHeight(s.HeightSample);
  // For example, width 800 with a 60-pixel width sample puts the price axis at 725.
  l.AxisX = static_cast<float>(width - canvas.TextWidth(s.WidthSample) - 15);
  // The bottom 30 pixels are left for the time labels.
  l.PlotHeight = static_cast<float>(height - 30);
  // Shift pixels are taken from the space before the axis. For example, AxisX 725, Shift 0 and
  // step 12 give 60 slots.
  l.VisibleCount = std::max(0, SlotAt(l.AxisX - static_cast<float>(s.Shift), s.CandleStep));
  // Only the candles that fit set the price range, so scrolling rescales the plot.
  l.Scale = ScaleOf(s.Candles, l.VisibleCount, l.PlotHeight);
  return l;
}

ChartLayout PaintChart(const ChartSnapshot& s, double width, double height, ui::Canvas& canvas) {
  const ChartLayout l = LayOutChart(s, width, height, canvas);
  // Without candles, not even the axes are drawn, but the layout is still returned.
  if (s.CandleCount == 0) return l;
  canvas.SetStrokeThickness(1);
  // Without a scale, the axes, objects and crosshair are still drawn, but no prices or series.
  if (l.Scale) {
    PaintPriceLabels(s, l, canvas);
    PaintSeries(s, l, height, canvas);
  }
  Line(canvas, kAxisColor, l.AxisX, 0, l.AxisX, l.PlotHeight);
  Line(canvas, kAxisColor, 0, l.PlotHeight, l.AxisX, l.PlotHeight);
  // Objects are drawn after the series so they cover the candles, and the crosshair is drawn last
  // of all.
  PaintObjects(s.Objects, canvas);
  PaintCrossHair(s, l, canvas);
  return l;
}

// This changes the chart's own objects, so it must run before the snapshot copies them.
void SpanLines(std::vector<std::unique_ptr<ChartObject>>& objects, double width, double height) {
  for (auto& o : objects) {
    if (!o) continue;
    if (o->Kind == static_cast<int32_t>(DrawingTool::HorizontalLine)) {
      o->X1 = 0;
      o->X2 = static_cast<int32_t>(width);
    } else if (o->Kind == static_cast<int32_t>(DrawingTool::VerticalLine)) {
      o->Y1 = 0;
      o->Y2 = height;
    }
  }
}

void ChartEx::PaintBox1Paint(ui::Canvas& canvas) {
  if (!Active || !PaintBox) return;
  const double width = PaintBox->Width();
  const double height = PaintBox->Height();
  // WithCandles passes back the lambda's result, so an empty list ends the paint before any layout
  // is stored.
  if (WithCandles([this] { return Candles.empty(); })) return;
  SpanLines(Objects, width, height);
  const ChartLayout layout = PaintChart(TakeChartSnapshot(*this, width), width, height, canvas);
  // Kept on the chart from the latest paint.
  AxisX = layout.AxisX;
  PlotHeight = layout.PlotHeight;
  // Loads read it under the guard to keep FirstVisible within the list.
  WithCandles([&] { VisibleCount = layout.VisibleCount; });
}
