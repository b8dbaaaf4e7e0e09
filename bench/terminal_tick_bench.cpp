// Tick-to-repaint through the real window: the fake Deriv streams a live bar every 20 ms on each
// of the three stored charts' subscriptions; each bar of the shown chart is timed from the moment
// the UI thread hands it to the chart (the chart hook ChartHook.ChartOnTick, entered on the UI
// thread from the feed's dispatch) to the end of the paint of the chart's paint box (PaintBox1)
// that first shows it. --seconds N sets the measured time (20 by default), after the histories
// are in and 3 s of live bars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "chart/chart_ex.h"
#include "core/chart_hooks.h"
#include "core/static.h"
#include "paint_probe.h"
#include "terminal/main_window.h"
#include "terminal_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

int seconds = 20;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_TickToRepaintInTheWindow(benchmark::State& state) {
  const bench::Stage stage("sarvelion-tick-home", {"FAKE_DERIV_OHLC_MS=20"}, {});
  if (!stage.Failure().empty()) {
    state.SkipWithError(stage.Failure().c_str());
    return;
  }
  std::vector<double> latencies;
  std::vector<double> paints;
  int otherBars = 0;
  for (auto _ : state) {
    bench::Terminal terminal;
    // Bars of the shown chart since the last paint of its box, by the time the UI thread took
    // them; the other charts' bars are counted only.
    std::vector<Clock::time_point> waiting;
    bool measuring = false;
    const bench::LiveBarTap tap([&](ChartEx* chart) {
      if (!measuring) return;
      if (chart == chart1) {
        waiting.push_back(Clock::now());
      } else {
        ++otherBars;
      }
    });
    bench::PaintEndProbe probe(terminal.Main().PaintBox1,
                               [&](QWidget*, Clock::time_point begin, Clock::time_point end) {
                                 if (!measuring) return;
                                 paints.push_back(Ms(end - begin));
                                 for (const auto at : waiting) latencies.push_back(Ms(end - at));
                                 waiting.clear();
                               });
    const bool live = bench::RunUntil(
        [] {
          const auto charts = myclass->Charts.Get();
          if (!myclass->BrokerConnected || charts.size() != 3 || !chart1) return false;
          for (ChartEx* chart : charts)
            if (!chart->Loaded) return false;
          return true;
        },
        std::chrono::seconds(60));
    if (!live) {
      state.SkipWithError("the charts did not load");
      return;
    }
    bench::RunFor(std::chrono::seconds(3));
    measuring = true;
    bench::RunFor(std::chrono::seconds(seconds));
    measuring = false;
  }
  std::printf("%s\n", bench::MachineLoad().c_str());
  state.counters["p50_ms"] = bench::Percentile(latencies, 0.50);
  state.counters["p99_ms"] = bench::Percentile(latencies, 0.99);
  state.counters["max_ms"] = bench::Percentile(latencies, 1.0);
  state.counters["samples"] = static_cast<double>(latencies.size());
  state.counters["other_charts_bars"] = otherBars;
  // The paint alone, to tell the chart's drawing from the wait for it.
  state.counters["paint_p50_ms"] = bench::Percentile(paints, 0.50);
  state.counters["paint_p99_ms"] = bench::Percentile(paints, 0.99);
  state.counters["goal_p99_ms"] = 2;
}
BENCHMARK(BM_TickToRepaintInTheWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  seconds = bench::TakeCountFlag(argc, argv, "--seconds", 20);
  return bench::RunBenchmarks(argc, argv);
}
