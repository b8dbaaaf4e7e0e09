// Tick-to-repaint latency of a chart: Quotex prices handed to the chart hook on a socket thread
// at 50 a second, each timed from the hand-over to the end of the paint that first shows it, on
// a shown 1600x900 paint box with 600 candles.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "brokers/quotex_hooks.h"
#include "chart/chart_ex.h"
#include "chart/chart_install.h"
#include "run_benchmarks.h"
#include "ui/dispatch.h"
#include "ui/paint_box.h"

namespace {

using bench::Percentile;

using Clock = std::chrono::steady_clock;

constexpr int kTicks = 500;
constexpr auto kTickGap = std::chrono::milliseconds(20);
constexpr int32_t kNewest = 1700000040;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void BM_TickToRepaint(benchmark::State& state) {
  InstallChartHooks();
  ui::PaintBox box;
  box.resize(1600, 900);
  box.show();
  ChartEx chart;
  chart.SymbolValue = "EURUSD";
  chart.TimeFrame = 60;
  chart.PaintBox = &box;
  chart.Active = true;
  chart.WithCandles([&] {
    for (int i = 599; i >= 0; --i) {
      const double open = 1.1 + (i % 13) * 0.0001;
      chart.Candles.push_back({static_cast<float>(open + 0.00005), kNewest - 60 * i,
                               static_cast<float>(open + 0.0002), static_cast<float>(open - 0.0002), open});
    }
  });
  chart.Loaded = true;

  // stamps[i]: when tick i was handed over; handed: ticks whose hand-over has returned.
  std::vector<std::atomic<int64_t>> stamps(kTicks);
  std::atomic<int> handed{0};
  int shown = 0;
  std::vector<double> latencies;
  std::vector<double> paints;
  box.SetOnPaint([&](ui::Canvas& canvas) {
    const int upTo = handed.load();
    const int64_t begin = Now();
    chart.PaintBox1Paint(canvas);
    const int64_t end = Now();
    paints.push_back(static_cast<double>(end - begin) / 1e6);
    for (; shown < upTo; ++shown) latencies.push_back(static_cast<double>(end - stamps[shown].load()) / 1e6);
  });

  for (auto _ : state) {
    std::thread socket([&] {
      const auto start = Clock::now();
      for (int i = 0; i < kTicks; ++i) {
        std::this_thread::sleep_until(start + kTickGap * i);
        stamps[i] = Now();
        // Every 150th price opens a new candle; the rest fold into the newest.
        const int64_t epoch = kNewest + 60 * (i / 150) + (i % 150) % 60;
        QuotexWindowHooks.ChartOnTick(&chart, epoch, 1.1 + (i % 40) * 0.00001);
        handed = i + 1;
      }
    });
    while (shown < kTicks) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    socket.join();
  }
  state.counters["p50_ms"] = Percentile(latencies, 0.50);
  state.counters["p90_ms"] = Percentile(latencies, 0.90);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
  state.counters["max_ms"] = Percentile(latencies, 1.0);
  state.counters["ticks"] = static_cast<double>(latencies.size());
  // The paint alone, to tell the chart's drawing from the hand-over and the window system.
  state.counters["paint_p50_ms"] = Percentile(paints, 0.50);
  state.counters["paint_p99_ms"] = Percentile(paints, 0.99);
}
BENCHMARK(BM_TickToRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv);
}
