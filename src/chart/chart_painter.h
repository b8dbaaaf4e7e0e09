// Chart painting: the snapshot a paint reads, the layout it computes and the drawing on a canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_ex.h"
#include "chart/chart_object.h"
#include "ui/canvas.h"

// What one paint of a chart reads, copied under the chart's guard so that the drawing holds
// no lock.
struct ChartSnapshot {
  std::vector<Candle> Candles;  // from FirstVisible on, as many as the paint box can show
  int32_t FirstVisible = 0;
  int32_t CandleCount = 0;  // in the chart's whole list
  ChartType SeriesType = ChartType::Candle;
  float BodyWidth = 8.0f;
  float CandleStep = 12.0f;
  int32_t WickLeft = 3;
  int32_t WickRight = 5;
  int32_t Shift = 0;
  bool ShowGridLine = true;
  std::string PriceFormat;
  std::string HeightSample;
  std::string WidthSample;
  AlphaColor BullColor = 0xFF008080;
  AlphaColor BearColor = 0xFFFF6347;
  std::vector<ChartObject> Objects;
  ChartObject CrossHair;
};

// Takes the snapshot of chart for a paint box of the given width. Takes the chart's guard.
ChartSnapshot TakeChartSnapshot(const ChartEx& chart, double width);

// The vertical mapping between prices and the plot area.
struct PriceScale {
  double High = 0;
  double Low = 0;
  double PlotHeight = 0;
  double Y(double price) const { return (1 - (price - Low) / (High - Low)) * PlotHeight; }
  double PriceAt(double y) const { return High - (y / PlotHeight) * (High - Low); }
};

// The range of the given candles' lowest Low and highest High mapped onto plotHeight. A flat
// range (every candle at one price) becomes a small band around that price, so the mapping
// never divides by zero; no candles give no scale.
std::optional<PriceScale> ScaleOf(const std::vector<Candle>& candles, int32_t count, double plotHeight);

// Where a paint put the price axis and the plot area, and how many candle slots fit.
struct ChartLayout {
  float AxisX = 0;
  float PlotHeight = 0;
  int32_t VisibleCount = 0;
  double TextHeight = 0;            // of the height sample
  std::optional<PriceScale> Scale;  // none while no candle is in view
};

// Lays the snapshot out on a width x height box, measuring texts on canvas.
ChartLayout LayOutChart(const ChartSnapshot& snapshot, double width, double height, const ui::Canvas& canvas);

// Draws the snapshot on canvas: price and time axes with their labels, grid, candles, drawing
// objects and the crosshair. A snapshot of a chart without candles draws nothing. Returns the
// layout it used.
ChartLayout PaintChart(const ChartSnapshot& snapshot, double width, double height, ui::Canvas& canvas);

// Vertical lines span the box's height and horizontal lines its width.
void SpanLines(std::vector<std::unique_ptr<ChartObject>>& objects, double width, double height);

// The slot under x (x / step, truncated), or -1 when the step leaves no slots.
int32_t SlotAt(double x, float candleStep);
