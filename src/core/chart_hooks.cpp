// Live bars handed to the open charts through the chart hooks.
#include "core/chart_hooks.h"

#include <vector>

#include "core/static.h"

void TickCharts(const std::string& symbolValue, std::optional<int32_t> timeFrame, const Ohlc& bar) {
  if (!ChartHook.ChartSymbolValue || !ChartHook.ChartTimeFrame || !ChartHook.ChartOnTick) return;
  // A copy of the list, so that a chart's tick handler may itself read the chart list.
  const std::vector<ChartEx*> charts = myclass->Charts.Get();
  for (ChartEx* chart : charts) {
    if (!chart || ChartHook.ChartSymbolValue(chart) != symbolValue) continue;
    if (timeFrame && ChartHook.ChartTimeFrame(chart) != *timeFrame) continue;
    ChartHook.ChartOnTick(chart, bar);
  }
}
