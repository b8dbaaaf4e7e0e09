// ChartEx: one open chart with its candles, settings and drawing objects; its history loading
// with the candle cache and its live updates.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chart/chart_object.h"
#include "core/helpers.h"
#include "core/records.h"
#include "ui/canvas.h"
#include "ui/controls.h"

// One bar. Only Open is kept in double precision.
struct Candle {
  float Close = 0;
  int32_t Epoch = 0;  // Unix seconds of the bar's opening time
  float High = 0;
  float Low = 0;
  double Open = 0;
};

// How candles are drawn.
enum class ChartType : int32_t { Candle = 0, Bar = 1, Line = 2 };

// A solid brush with its stroke thickness.
struct SolidBrush {
  AlphaColor Color = 0xFF000000;
  float Thickness = 1.0f;
};

// The chart's guard (CandlesMutex) covers Candles, FirstVisible, PriceFormat, the sample texts
// and the paints' writes of VisibleCount: loads on pool tasks, Quotex ticks on the socket thread and paints
// on the UI thread all change or read them. Take it through WithCandles, never across a hand-over to the UI
// thread.
class ChartEx {
 public:
  ChartEx();
  ~ChartEx();
  ChartEx(const ChartEx&) = delete;
  ChartEx& operator=(const ChartEx&) = delete;

  bool PointerDown = false;
  double LastX = 0;
  double LastY = 0;
  double GrabX = 0;
  double GrabY = 0;
  bool DragFirstEnd = false;
  int32_t FirstVisible = 0;     // guarded; kept within the candles by every change of the list
  int32_t VisibleCount = 0;     // written by paints under the guard, read there off the UI thread
  std::vector<Candle> Candles;  // guarded; oldest first
  ui::PaintTarget* PaintBox = nullptr;
  ChartType SeriesType = ChartType::Candle;
  std::vector<std::unique_ptr<ChartObject>> Objects;
  ChartObject* CurrentObject = nullptr;
  DrawingTool Tool = DrawingTool::Arrow;
  std::unique_ptr<ChartObject> CrossHairObject;
  ::EditMode EditMode = ::EditMode::None;
  std::atomic<bool> Active{false};
  std::string Exchange;
  std::string Symbol;
  std::string SymbolValue;
  std::string TimeFrameName;
  std::string AngelOneInterval;
  int32_t TimeFrameMinutes = 0;
  std::atomic<int32_t> TimeFrame{300};
  int32_t TimeFrameMs = 0;
  std::atomic<bool> Loaded{false};
  bool Placing = false;
  AlphaColor BullFillColor = 0xFF008080;
  AlphaColor BearFillColor = 0xFFFF6347;
  std::atomic<bool> ScrollToEnd{true};
  bool ShiftFromEnd = false;
  bool ShowGridLine = true;
  int64_t HoverEpoch = 0;
  double HoverOpen = 0;
  double HoverHigh = 0;
  double HoverLow = 0;
  double HoverClose = 0;
  float BodyWidth = 8.0f;
  float CandleStep = 12.0f;
  int32_t WickLeft = 3;
  int32_t WickRight = 5;
  float AxisX = 0;
  float PlotHeight = 0;
  std::string PriceFormat = "##########.00000";  // guarded
  std::string HeightSample = "0.00000";          // guarded
  std::string WidthSample = "0.00000";           // guarded
  int32_t Digit = 5;
  double Point = 0.00001;
  int32_t Shift = 0;
  std::string ChartId;
  float TabLeft = 0;
  float TabRight = 0;
  double Scale = 2.0;
  SolidBrush BullBrush;
  SolidBrush BearBrush;

  mutable std::mutex CandlesMutex;

  // Runs fn() under the chart's guard and returns what it returns.
  template <class Fn>
  auto WithCandles(Fn&& fn) const {
    std::lock_guard lock(CandlesMutex);
    return fn();
  }

  // Reloads the candles from the broker of Static.BrokerType and rewrites the candle cache.
  // Blocking (up to the broker's two request time-outs); never on the UI thread, where the
  // Deriv replies it waits for are dispatched. The newest load wins: a reply that arrives after
  // a later load began, or after the time frame changed, is dropped whole (no candles, no
  // cache rows). Callers on pool tasks hold the chart (a shared reference) for the whole load.
  void LoadChart();
  // Fills the candles from the candle cache alone, in place of those held, unless a load took
  // candles newer than the cache meanwhile. UI thread; a database failure reaches the caller.
  void LoadChartWithoutConnection();
  // One Quotex price at a Unix second; socket thread. The repaint is queued, never waited for.
  void OnTick(int64_t epoch, double price);
  // One Deriv bar (or one Deriv tick of a "Tick" chart); the bool is not used. UI thread.
  void OnTick(Ohlc bar, bool);
  void ChangeSeriesType(int type);

  // Scroll-to-end rule: the newest candle in the second slot from the right. Measures on the
  // paint box's font, so UI thread only; does nothing without a paint box.
  void ApplyScrollToEnd();
  // Price-format rule with the open text of the newest candle loaded.
  void ApplyPriceFormat(const std::string& openText);

  // Parses text by a strftime-style format, takes 5 hours 30 minutes off, and reads the result
  // as local time. Raises std::invalid_argument "Failed to parse date time string" or
  // std::runtime_error "Failed to convert tm to epoch time".
  static int64_t stringToEpoch(const std::string& text, const std::string& format);

  // Painting and mouse editing (chart_painter.cpp, chart_mouse.cpp).

  // The paint box's paint event: draws a snapshot taken under the guard into canvas, and
  // keeps the layout (AxisX, PlotHeight, VisibleCount) for the mouse handlers. UI thread.
  void PaintBox1Paint(ui::Canvas& canvas);
  // The paint box's pointer events, in its coordinates; every button is handled alike, and a
  // button counts as held from a press on the chart to its release. UI thread.
  void PaintBoxMouseDown(float x, float y);
  void PaintBoxMouseMove(float x, float y);
  void PaintBoxMouseUp(float x, float y);
  // Shows the crosshair at (0, 0) once Tool is CrossHair (its Kind takes the tool's value).
  void CrossHair();

  // End of painting and mouse editing.

 private:
  // Queues one repaint (and, when asked, the scroll-to-end rule) to the UI thread; requests
  // made while one is waiting are folded into it.
  void QueueRepaint(bool scroll);
  // The scroll-to-end rule when asked, then the repaint of an active chart. UI thread.
  void RepaintNow(bool scroll);
  // Hands RepaintNow to the UI thread and waits for it (runs at once there).
  void SynchronizeRepaint(bool scroll);
  // Takes the candles of the load numbered request, only while it is the newest load and the chart
  // still shows timeFrame; returns whether the candles were taken.
  bool SetLoadedCandles(uint64_t request, int32_t timeFrame, std::vector<Candle> candles,
                        const std::string& openText);
  // Takes the candles of a read of timeFrame's candle cache that began when loadedSets_ stood at
  // readFrom: only while the chart still shows timeFrame, and no load has taken candles since nor
  // holds candles of timeFrame that the cache does not have yet (its write follows its take), so
  // a cache read never puts older candles in place of a load's.
  bool SetCachedCandles(uint64_t readFrom, int32_t timeFrame, std::vector<Candle> candles,
                        const std::string& openText);
  // Takes candles in place of those held and applies the price-format rule. Under the guard.
  void TakeCandlesLocked(std::vector<Candle> candles, const std::string& openText);
  void ApplyPriceFormatLocked(const std::string& openText);
  // Brings FirstVisible back into the list after it changed: at most the position that shows
  // the newest candle in the second slot from the right (the scroll-to-end position), at least 0.
  void ClampFirstVisibleLocked();

  // Numbers the history loads; the last number given out is the current request. Guarded; it
  // changes together with Loaded.
  uint64_t loadRequests_ = 0;
  // Loads that took their candles, and by time frame those of them whose cache write has not
  // ended yet. Guarded.
  uint64_t loadedSets_ = 0;
  std::map<int32_t, int> cacheWritesBehind_;

  struct Pending;
  std::shared_ptr<Pending> pending_;
};

// The AngelOne exchange code of an exchange text: "NSE" 1, "NFO" 2, "BSE" 3, "BFO" 4, "MCX" 5,
// "NCO" 7, "CDS" 13, any other -1.
int ExchangeEnum(const std::string& text);
