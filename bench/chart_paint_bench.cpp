// Paint of a 1600 x 900 chart with 600 candles and ten drawing objects, with and without the
// crosshair (goal: under 1 ms per paint).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "chart/chart_ex.h"
#include "chart/chart_object.h"
#include "run_benchmarks.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/dispatch.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

// A paint target of fixed size whose Repaint does nothing, so the chart lays itself out at 1600 x
// 900 without a widget.
class Box : public ui::PaintTarget {
 public:
  void Repaint() override {}
  double Width() const override { return kWidth; }
  double Height() const override { return kHeight; }
};

void FillChart(ChartEx& chart, Box& box) {
  chart.PaintBox = &box;
  chart.Active = true;
  std::vector<Candle> candles;
  double price = 1.08450;
  for (int i = 0; i < 600; ++i) {
    Candle c;
    c.Epoch = 1700000000 + 300 * i;
    c.Open = price;
    price += 0.0004 * std::sin(i * 0.37) + 0.0002 * std::cos(i * 1.3);
    c.Close = static_cast<float>(price);
    c.High = static_cast<float>(std::max(c.Open, static_cast<double>(c.Close)) + 0.0002);
    c.Low = static_cast<float>(std::min(c.Open, static_cast<double>(c.Close)) - 0.0002);
    candles.push_back(c);
  }
  chart.WithCandles([&] { chart.Candles = std::move(candles); });
  chart.ApplyPriceFormat("1.08450");
  chart.ApplyScrollToEnd();
  const DrawingTool tools[] = {DrawingTool::Line,      DrawingTool::Line,         DrawingTool::Line,
                               DrawingTool::Line,      DrawingTool::VerticalLine, DrawingTool::HorizontalLine,
                               DrawingTool::Rectangle, DrawingTool::Rectangle,    DrawingTool::Ellipse,
                               DrawingTool::Ellipse};
  int n = 0;
  for (DrawingTool tool : tools) {
    // Objects step diagonally from (100, 100). Shape kinds get a fixed X2 and Y2 of 120 and 80.
    // The others end 200 right of and 90 below their start, so object 9 runs from (1270, 640) to
    // (1470, 730), inside the box.
    ChartObject o = NewChartObject(tool, 100.0f + 130 * n, 100.0f + 60 * n, n);
    if (IsShapeKind(o.Kind)) {
      o.X2 = 120;
      o.Y2 = 80;
    } else {
      o.X2 = o.X1 + 200;
      o.Y2 = o.Y1 + 90;
    }
    chart.Objects.push_back(std::make_unique<ChartObject>(o));
    ++n;
  }
}

void PaintLoop(benchmark::State& state, bool crossHair) {
  Box box;
  ChartEx chart;
  FillChart(chart, box);
  // The crosshair is placed near the middle of the box, so its lines and labels cross the candles.
  if (crossHair) {
    chart.Tool = DrawingTool::CrossHair;
    chart.CrossHair();
    chart.CrossHairObject->X1 = 900;
    chart.CrossHairObject->Y1 = 400;
  }
  // The image and painter are made once, outside the loop, so each iteration times only the
  // chart's paint over the same image.
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (auto _ : state) {
    ui::Canvas canvas(painter);
    chart.PaintBox1Paint(canvas);
  }
  painter.end();
  // Reports how many of the 600 candles the last paint showed.
  state.counters["visible_candles"] = chart.VisibleCount;
}

void BM_PaintChart(benchmark::State& state) {
  PaintLoop(state, false);
}
BENCHMARK(BM_PaintChart)->Unit(benchmark::kMicrosecond);

void BM_PaintChartWithCrossHair(benchmark::State& state) {
  PaintLoop(state, true);
}
BENCHMARK(BM_PaintChartWithCrossHair)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv);
}
