// Puts the charts into the hook slots that the broker feeds call.
#pragma once

// Fills ChartHook (Deriv and AngelOne bars) and the chart slots of QuotexWindowHooks (Quotex
// prices and the chart reload after an instrument list) with ChartEx's own operations. The main
// window calls it once on the UI thread at start-up, before any feed delivers.
void InstallChartHooks();
