// The chart operations behind the brokers' chart hook slots.
#include "chart/chart_install.h"

#include "brokers/quotex_hooks.h"
#include "chart/chart_ex.h"
#include "core/chart_hooks.h"

// Each slot forwards to ChartEx: Deriv and AngelOne bars go to the Ohlc overload of OnTick with
// false (unused there), Quotex prices to the price overload, and the Quotex reload to LoadChart.
void InstallChartHooks() {
  ChartHook.ChartSymbolValue = [](ChartEx* chart) { return chart->SymbolValue; };
  ChartHook.ChartTimeFrame = [](ChartEx* chart) { return chart->TimeFrame.load(); };
  ChartHook.ChartOnTick = [](ChartEx* chart, const Ohlc& bar) { chart->OnTick(bar, false); };
  QuotexWindowHooks.ChartOnTick = [](ChartEx* chart, int64_t time, double price) {
    chart->OnTick(time, price);
  };
  QuotexWindowHooks.ChartLoad = [](ChartEx* chart) { chart->LoadChart(); };
}
