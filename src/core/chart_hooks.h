// Hook slots through which the broker feeds hand live bars to the open charts; the chart list
// installs them at start-up, and until then live bars reach no chart.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/records.h"

class ChartEx;

// The bar length of the Deriv "Tick" time frame: one candle per tick, all four prices the quote.
inline constexpr int32_t kTickTimeFrame = 1;

struct ChartHooks {
  // The chart's broker code (its SymbolValue).
  std::function<std::string(ChartEx* chart)> ChartSymbolValue;
  // The chart's bar length in seconds (its TimeFrame).
  std::function<int32_t(ChartEx* chart)> ChartTimeFrame;
  // ChartEx::OnTick: one live bar.
  std::function<void(ChartEx* chart, const Ohlc& bar)> ChartOnTick;
};

// Installed once on the UI thread before any feed delivers a bar.
inline ChartHooks ChartHook;

// Hands a copy of bar to every chart of Static.Charts whose broker code is symbolValue and, when
// timeFrame is given, whose bar length is timeFrame. UI thread.
void TickCharts(const std::string& symbolValue, std::optional<int32_t> timeFrame, const Ohlc& bar);
