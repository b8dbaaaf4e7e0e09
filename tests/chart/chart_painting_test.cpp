// Chart painting seen in rendered images: candles at their slots, axis labels, the crosshair's
// read-outs, drawing objects, flat and empty charts.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "chart/chart_painter.h"
#include "chart/chart_render.h"
#include "support/time_zone.h"
#include "text/price_format.h"
#include "text/time_format.h"

namespace {

using testsupport::MakeCandle;
using testsupport::PaintedChart;

// These are the rising-candle and falling-candle colours that the painted pixels are compared
// against.
constexpr QRgb kBull = qRgb(0x00, 0x80, 0x80);
constexpr QRgb kBear = qRgb(0xFF, 0x63, 0x47);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr int32_t kEpoch = 1700000000;  // 14-Nov-2023 22:13:20 UTC

// Three candles whose range is 0.2 to 0.8 on a 400 x 330 box (plot height 300): a rising one,
// a falling one and an unchanged one at 0.5.
void ThreeCandles(PaintedChart& p) {
  // Over 300 plot pixels the range 0.6 gives 500 pixels per unit, so y(p) = (0.8 − p) × 500; for
  // example, y(0.5) = 150.
  p.SetCandles({MakeCandle(kEpoch, 0.4, 0.8, 0.2, 0.6), MakeCandle(kEpoch + 300, 0.6, 0.7, 0.3, 0.4),
                MakeCandle(kEpoch + 600, 0.5, 0.5, 0.5, 0.5)});
}

// The chart background is white, so a white image of the same size is the reference for "nothing
// drawn".
QImage Blank(const QImage& like) {
  QImage image(like.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

// What a label drawn on its own looks like: the text in black in its own box with its top-left
// corner at (left, top), on a grey box when it is a crosshair read-out.
QImage Label(const QImage& like, double left, double top, const std::string& label, bool readOut = false) {
  QImage image = Blank(like);
  QPainter painter(&image);
  {
    ui::Canvas canvas(painter);
    const double w = canvas.TextWidth(label);
    const double h = canvas.TextHeight(label);
    // The grey read-out box reaches 2 pixels past the text on each side, which is why LabelBox
    // pads read-outs by 2.
    if (readOut) canvas.FillRect({left - 2, top, left + w + 2, top + h}, 1.0, 0xFFD3D3D3);
    canvas.SetFillColor(0xFF000000);
    canvas.FillText({left, top, left + w, top + h}, label, 1.0, ui::TextAlign::Leading,
                    ui::TextAlign::Center);
  }
  painter.end();
  return image;
}

// The extra pixel in width and height covers a glyph that spills into a partly covered pixel.
// Padding widens only the sides, matching the read-out box.
QRect LabelBox(double left, double top, const std::string& label, int padding) {
  const ui::Canvas measure;
  return QRect(static_cast<int>(std::floor(left)) - padding, static_cast<int>(std::floor(top)),
               static_cast<int>(measure.TextWidth(label)) + 1 + 2 * padding,
               static_cast<int>(measure.TextHeight(label)) + 1);
}

// Pixels of region that differ between the two images.
int Differences(const QImage& a, const QImage& b, QRect region) {
  // Clipping keeps pixel() inside the image. The loops below include the bottom and right edges.
  region = region.intersected(a.rect());
  int count = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++count;
  return count;
}

int Ink(const QImage& image, QRect region) {
  return Differences(image, Blank(image), region);
}

// The label drawn on the chart where it belongs, pixel for pixel, and visible at all.
void ExpectLabel(const QImage& painted, double left, double top, const std::string& label,
                 bool readOut = false) {
  const QImage expected = Label(painted, left, top, label, readOut);
  const QRect box = LabelBox(left, top, label, readOut ? 2 : 0);
  // Guards the exact match below, so a label that draws nothing cannot pass by comparing blank to
  // blank.
  EXPECT_GT(Ink(expected, box), 20) << label;
  EXPECT_EQ(Differences(painted, expected, box), 0) << label << " at " << left << ", " << top;
}

// Labels are centred on their ticks by half the height of a digit.
double TextHeight() {
  return ui::Canvas().TextHeight("0");
}

TEST(ChartPainting, RisingAndFallingCandlesInTheirColoursAtTheirSlots) {
  PaintedChart p(400, 330);
  p.chart.ShowGridLine = false;
  ThreeCandles(p);
  const QImage image = p.Render();
  // y(0.6) = 100, y(0.4) = 200: the bodies; slots are 12 pixels apart, bodies 8 wide.
  EXPECT_EQ(image.pixel(0, 150), kBull);
  EXPECT_EQ(image.pixel(7, 150), kBull);
  EXPECT_EQ(image.pixel(8, 150), kWhite);
  EXPECT_EQ(image.pixel(11, 150), kWhite);
  EXPECT_EQ(image.pixel(12, 150), kBear);
  EXPECT_EQ(image.pixel(19, 150), kBear);
  EXPECT_EQ(image.pixel(20, 150), kWhite);
  EXPECT_EQ(image.pixel(1, 101), kBull);
  EXPECT_EQ(image.pixel(1, 98), kWhite);
  // The wick (columns 3 and 4 of the slot) reaches the high at the top and the low at 300.
  EXPECT_EQ(image.pixel(3, 20), kBull);
  EXPECT_EQ(image.pixel(4, 280), kBull);
  EXPECT_EQ(image.pixel(2, 20), kWhite);
  EXPECT_EQ(image.pixel(5, 20), kWhite);

  // The unchanged candle in the third slot is bearish and one pixel high.
  int rows = 0;
  // Column 25 is inside slot 2, which spans x 24..31. Open equals close at 0.5, so only row 150 is
  // inked.
  for (int y = 0; y < 300; ++y) rows += image.pixel(25, y) == kBear;
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(image.pixel(25, 150), kBear);
}

TEST(ChartPainting, PriceAxisCarriesLabelsEveryFiftyPixelsWithTheirLeadingZero) {
  PaintedChart p(400, 330);
  ThreeCandles(p);
  const QImage image = p.Render();
  const double axis = p.chart.AxisX;
  // The price column leaves 15 pixels plus the width of a five-decimal label.
  EXPECT_FLOAT_EQ(axis, static_cast<float>(400 - ui::Canvas().TextWidth("0.00000") - 15));
  EXPECT_EQ(p.chart.PlotHeight, 300);
  // VisibleCount is the whole number of 12-pixel slots left of the axis.
  EXPECT_EQ(p.chart.VisibleCount, static_cast<int>(static_cast<int>(axis) / 12.0f));
  EXPECT_EQ(image.pixel(static_cast<int>(axis), 10), kBlack);
  EXPECT_EQ(image.pixel(200, 300), kBlack);
  const struct {
    int y;
    const char* label;
  } labels[] = {{250, "0.30000"}, {200, "0.40000"}, {150, "0.50000"}, {100, "0.60000"}, {50, "0.70000"}};
  for (const auto& l : labels) {
    // Axis labels start 5 pixels right of the axis, and their top sits half a digit height plus
    // one above the tick.
    ExpectLabel(image, axis + 5, l.y - TextHeight() / 2 - 1, l.label);
    EXPECT_EQ(image.pixel(static_cast<int>(axis) + 3, l.y), kBlack) << "tick at " << l.y;
    EXPECT_NE(image.pixel(300, l.y), kWhite) << "grid line at " << l.y;
  }
  // The top price 0.8 at y 0 gets no label.
  EXPECT_EQ(Ink(image, QRect(static_cast<int>(axis) + 1, 0, 60, 30)), 0) << "no label at y 0";
}

TEST(ChartPainting, TimeLabelsStayLeftOfThePriceAxis) {
  testsupport::ScopedTimeZone utc("UTC");
  PaintedChart p(240, 330);
  std::vector<Candle> candles;
  for (int i = 0; i < 14; ++i) candles.push_back(MakeCandle(kEpoch + 300 * i, 0.4, 0.8, 0.2, 0.6));
  // Slot 10 gets a flat candle at the same time it would have had.
  candles[10] = MakeCandle(kEpoch + 3000, 0.5, 0.5, 0.5, 0.5);
  p.SetCandles(candles);
  p.chart.ShowGridLine = false;
  const QImage plain = p.Render();
  const double axis = p.chart.AxisX;
  ASSERT_GE(p.chart.VisibleCount, 11);
  // Slot 10 is at x 120 and its label would start at 123, so the label would run past the axis.
  ASSERT_GT(123 + ui::Canvas().TextWidth("14-Nov 23:03"), axis)
      << "the box is too wide to leave slot 10's label out";
  ExpectLabel(plain, 3, 305, "14-Nov 22:13");
  EXPECT_EQ(plain.pixel(3, 302), kBlack) << "the label's tick";
  // Slot 10's label would reach the price axis: neither it nor its tick is drawn.
  EXPECT_EQ(Ink(plain, QRect(123, 301, static_cast<int>(axis) - 123, 29)), 0);

  p.chart.ShowGridLine = true;
  const QImage grid = p.Render();
  // Leaving out a label and its tick does not remove that slot's vertical grid line.
  EXPECT_NE(grid.pixel(123, 40), kWhite) << "slot 10's grid line is still drawn";
}

TEST(ChartPainting, CrosshairDrawsItsLinesAndBothReadOuts) {
  testsupport::ScopedTimeZone utc("UTC");
  PaintedChart p(400, 330);
  ThreeCandles(p);
  const QImage without = p.Render();
  p.chart.Tool = DrawingTool::CrossHair;
  p.chart.CrossHair();
  p.chart.PaintBoxMouseMove(30.4f, 175);
  const QImage image = p.Render();
  const double axis = p.chart.AxisX;
  EXPECT_EQ(image.pixel(200, 175), kBlack);
  EXPECT_EQ(image.pixel(30, 20), kBlack);
  EXPECT_EQ(image.pixel(static_cast<int>(axis) - 2, 175), kBlack);
  // Price at y 175: 0.8 - 175 / 300 x 0.6; time of the candle in slot 30 / 12 = 2.
  ExpectLabel(image, axis + 2, 175 - TextHeight() / 2, "0.45000", true);
  const std::string time = "14-Nov-2023 22:23";
  // x 30 is in slot 30 / 12 = 2, whose candle is at kEpoch + 600. The time read-out uses the full
  // date and is centred on the pointer's x.
  ExpectLabel(image, 30 - ui::Canvas().TextWidth(time) / 2, 305, time, true);

  // Right of the price axis or below the plot nothing of the crosshair is drawn; over an empty
  // slot it has its lines and price but no time.
  p.chart.PaintBoxMouseMove(static_cast<float>(axis) + 10, 175);
  EXPECT_EQ(p.Render(), without);
  p.chart.PaintBoxMouseMove(30, 310);
  EXPECT_EQ(p.Render(), without);
  // x 200 is slot 16, and only 3 candles exist, so this slot has no time to show.
  p.chart.PaintBoxMouseMove(200, 175);
  const QImage empty = p.Render();
  EXPECT_EQ(empty.pixel(200, 20), kBlack);
  EXPECT_EQ(Differences(empty, without, QRect(100, 301, 200, 29)), 0);
  EXPECT_GT(Differences(empty, without, QRect(static_cast<int>(axis) + 1, 165, 60, 20)), 20);
}

TEST(ChartPainting, FlatChartIsABandAroundItsPrice) {
  // Each flat price gets its own band: the single price is labelled at y 150 and drawn as one row
  // there.
  for (const double price : {1.1, 0.0, 25000.0}) {
    PaintedChart p(400, 330);
    p.SetCandles(std::vector<Candle>(5, MakeCandle(kEpoch, price, price, price, price)));
    const QImage image = p.Render();
    ExpectLabel(image, p.chart.AxisX + 5, 150 - TextHeight() / 2 - 1,
                text::FormatPrice(static_cast<float>(price), "##########.00000"));
    int rows = 0;
    for (int y = 0; y < 300; ++y) rows += image.pixel(1, y) == kBear;
    EXPECT_EQ(rows, 1) << price;
    EXPECT_EQ(image.pixel(1, 150), kBear) << price;
  }
}

TEST(ChartPainting, ScaleComesFromTheVisibleCandlesAndNeverDividesByZero) {
  const std::vector<Candle> candles = {MakeCandle(0, 60000000, 60000010, 59999990, 60000000),
                                       MakeCandle(0, 1, 70000000, 50000000, 1)};
  // A count of 1 uses only the first candle. The expected values are cast to float, the precision
  // the scale returns for these prices.
  const auto one = ScaleOf(candles, 1, 300);
  ASSERT_TRUE(one);
  EXPECT_DOUBLE_EQ(one->High, static_cast<float>(60000010));
  EXPECT_DOUBLE_EQ(one->Low, static_cast<float>(59999990));
  // A count of 5 with 2 candles uses both candles.
  const auto both = ScaleOf(candles, 5, 300);
  EXPECT_DOUBLE_EQ(both->High, 70000000);
  EXPECT_DOUBLE_EQ(both->Low, 50000000);
  // A zero count or an empty list yields no scale.
  EXPECT_FALSE(ScaleOf(candles, 0, 300));
  EXPECT_FALSE(ScaleOf({}, 10, 300));
  for (const double price : {0.0, 1.5, -2.0}) {
    // A single price is widened into a range, so y and price stay finite and the price maps to the
    // middle row, 150.
    const auto flat = ScaleOf({MakeCandle(0, price, price, price, price)}, 1, 300);
    ASSERT_TRUE(flat);
    EXPECT_GT(flat->High, flat->Low);
    EXPECT_NEAR(flat->Y(price), 150, 1e-6);
    EXPECT_TRUE(std::isfinite(flat->PriceAt(50)));
  }
}

TEST(ChartPainting, EmptyOrInactiveChartDrawsOnlyItsBackground) {
  PaintedChart empty(400, 330);
  QImage blank = empty.Render();
  EXPECT_EQ(blank, Blank(blank));
  PaintedChart inactive(400, 330);
  ThreeCandles(inactive);
  inactive.chart.Active = false;
  blank = inactive.Render();
  EXPECT_EQ(blank, Blank(blank));
  // A first visible index past the list draws the axes but no candle.
  PaintedChart past(400, 330);
  // The second argument sets the first visible index to 5, past the only candle.
  past.SetCandles({MakeCandle(kEpoch, 0.4, 0.8, 0.2, 0.6)}, 5);
  const QImage axes = past.Render();
  EXPECT_EQ(axes.pixel(100, 300), kBlack);
  EXPECT_EQ(axes.pixel(1, 150), kWhite);
}

TEST(ChartPainting, BarAndLineSeries) {
  PaintedChart p(400, 330);
  p.chart.ShowGridLine = false;
  ThreeCandles(p);
  p.chart.SeriesType = ChartType::Bar;
  const QImage bar = p.Render();
  // Slot 0 runs from open 0.4 at y 200 to close 0.6 at y 100.
  EXPECT_EQ(bar.pixel(3, 20), kBull) << "stem";
  EXPECT_EQ(bar.pixel(6, 100), kBull) << "close tick to the right";
  EXPECT_EQ(bar.pixel(0, 200), kBull) << "open tick to the left";
  EXPECT_EQ(bar.pixel(6, 200), kWhite);
  EXPECT_EQ(bar.pixel(14, 150), kBear) << "falling bar's stem";
  EXPECT_EQ(bar.pixel(16, 150), kWhite);

  p.chart.SeriesType = ChartType::Line;
  const QImage line = p.Render();
  EXPECT_TRUE(line.pixel(6, 99) == kBull || line.pixel(6, 100) == kBull)
      << "slot 0 starts from its own close";
  // Slot 1 closes at 0.4, y 200, so the line crosses y 150 near x 18.
  EXPECT_NE(line.pixel(18, 150), kWhite) << "slot 1 falls to its close";
  EXPECT_EQ(line.pixel(1, 150), kWhite) << "no bodies";
}

TEST(ChartPainting, DrawingObjectsWithTheirColours) {
  PaintedChart p(400, 330);
  p.chart.ShowGridLine = false;
  ThreeCandles(p);
  auto add = [&](DrawingTool tool, int x1, double y1, int x2, double y2) {
    ChartObject o = NewChartObject(tool, 0, 0, static_cast<int>(p.chart.Objects.size()));
    o.X1 = x1;
    o.Y1 = y1;
    o.X2 = x2;
    o.Y2 = y2;
    p.chart.Objects.push_back(std::make_unique<ChartObject>(o));
  };
  // The rectangle's box spans 200..260 × 40..80; the ellipse below spans 200..260 × 150..190.
  add(DrawingTool::Rectangle, 200, 40, 60, 40);
  add(DrawingTool::Ellipse, 200, 150, 60, 40);
  // A horizontal line given X2 = 0 is painted across the whole box. After the render, X2 reads
  // 400, just as the vertical line's Y2 reads 330.
  add(DrawingTool::HorizontalLine, 0, 250, 0, 250);
  add(DrawingTool::VerticalLine, 300, 0, 300, 0);
  add(DrawingTool::Line, 120, 20, 160, 60);
  const QImage image = p.Render();
  // Fill: black at alpha 0xC8 over white.
  const int shade = 255 - 0xC8;
  EXPECT_NEAR(qRed(image.pixel(230, 60)), shade, 2);
  EXPECT_EQ(image.pixel(200, 60), kBlack) << "rectangle outline";
  EXPECT_NEAR(qRed(image.pixel(230, 170)), shade, 2);
  EXPECT_EQ(image.pixel(202, 152), kWhite) << "the ellipse leaves its box's corners";
  EXPECT_EQ(image.pixel(5, 250), kBlack);
  EXPECT_EQ(image.pixel(395, 250), kBlack) << "a horizontal line spans the box";
  EXPECT_EQ(image.pixel(300, 325), kBlack) << "a vertical line spans the box";
  // The trend line from (120, 20) to (160, 60) passes through (140, 40).
  EXPECT_NE(image.pixel(140, 40), kWhite) << "trend line";
  EXPECT_EQ(p.chart.Objects[2]->X2, 400);
  EXPECT_EQ(p.chart.Objects[3]->Y2, 330);
}

// A chart with candles, a trend line, a rectangle, an ellipse and the crosshair, as the user
// sees it; saved as a picture when SARVELION_CHART_PNG names a file.
TEST(ChartPainting, ChartWithObjectsAndCrosshair) {
  PaintedChart p(900, 480);
  std::vector<Candle> candles;
  double price = 1.08450;
  uint32_t seed = 12345;
  auto next = [&] {
    // A fixed seed makes every run paint the same candles. next returns a value from −1 to 1 in
    // steps of 0.001.
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 2001) / 1000.0 - 1.0;
  };
  for (int i = 0; i < 120; ++i) {
    const double open = price;
    const double close = open + next() * 0.0006 + 0.00003 * std::sin(i / 9.0);
    const double high = std::max(open, close) + std::fabs(next()) * 0.0003;
    const double low = std::min(open, close) - std::fabs(next()) * 0.0003;
    candles.push_back(MakeCandle(kEpoch + 300 * i, open, high, low, close));
    price = close;
  }
  // The series starts at index 50, so the visible window shows candles 50 onward.
  p.SetCandles(candles, 50);
  p.chart.ApplyPriceFormat("1.08450");
  // This first render lays out the chart before the mouse handlers place objects on it.
  p.Render();
  const auto place = [&](DrawingTool tool, float x1, float y1, float x2, float y2) {
    p.chart.Tool = tool;
    p.chart.PaintBoxMouseDown(x1, y1);
    p.chart.PaintBoxMouseMove(x2, y2);
    p.chart.PaintBoxMouseUp(x2, y2);
  };
  place(DrawingTool::Line, 60, 330, 560, 90);
  place(DrawingTool::Rectangle, 420, 250, 560, 330);
  place(DrawingTool::Ellipse, 180, 60, 330, 140);
  p.chart.Tool = DrawingTool::CrossHair;
  p.chart.CrossHair();
  p.chart.PaintBoxMouseMove(630, 200);
  const QImage image = p.Render();
  if (const char* path = std::getenv("SARVELION_CHART_PNG")) {
    EXPECT_TRUE(image.save(path));
  }

  int bull = 0;
  int bear = 0;
  // The scan stays left of x 800 and above y 450, within the plot.
  for (int y = 0; y < 450; ++y)
    for (int x = 0; x < 800; ++x) {
      bull += image.pixel(x, y) == kBull;
      bear += image.pixel(x, y) == kBear;
    }
  EXPECT_GT(bull, 500);
  EXPECT_GT(bear, 500);
  // The crosshair adds no object; only the three placed ones count.
  EXPECT_EQ(p.chart.Objects.size(), 3u);
  EXPECT_EQ(image.pixel(630, 20), kBlack) << "crosshair";
}

}  // namespace
