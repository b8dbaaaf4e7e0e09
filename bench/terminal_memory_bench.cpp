// Resident memory of the running terminal: the main window with three Deriv charts fed live bars
// by the fake Deriv (a bar every 50 ms on each chart's stream), VmRSS read from /proc/self/status
// one minute after the show and then every minute. --minutes N shortens the run (10 by default).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "chart/chart_ex.h"
#include "core/chart_hooks.h"
#include "core/static.h"
#include "terminal/main_window.h"
#include "terminal_harness.h"

namespace {

int minutes = 10;

// VmRSS of this process in MB; 0 when it cannot be read.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void BM_ResidentMemoryWithLiveCharts(benchmark::State& state) {
  const bench::Stage stage("sarvelion-memory-home", {"FAKE_DERIV_OHLC_MS=50"}, {});
  if (!stage.Failure().empty()) {
    state.SkipWithError(stage.Failure().c_str());
    return;
  }
  std::vector<double> rss;
  long bars = 0;
  for (auto _ : state) {
    bench::Terminal terminal;
    // Counts the live bars that reach the charts, to show that they kept coming.
    const bench::LiveBarTap tap([&bars](ChartEx*) { ++bars; });
    const auto shown = std::chrono::steady_clock::now();
    for (int minute = 1; minute <= minutes; ++minute) {
      bench::RunFor(std::chrono::duration_cast<std::chrono::milliseconds>(
          shown + std::chrono::minutes(minute) - std::chrono::steady_clock::now()));
      rss.push_back(ResidentMb());
      std::printf("minute %d: VmRSS %.1f MB, charts %zu, live bars so far %ld\n", minute, rss.back(),
                  myclass->Charts.Get().size(), bars);
      std::fflush(stdout);
    }
  }
  std::printf("%s\n", bench::MachineLoad().c_str());
  state.counters["rss_after_1min_mb"] = rss.front();
  state.counters["rss_last_mb"] = rss.back();
  state.counters["growth_mb"] = rss.back() - rss.front();
  state.counters["growth_mb_per_min"] = rss.size() > 1 ? (rss.back() - rss.front()) / (rss.size() - 1) : 0;
  state.counters["live_bars"] = static_cast<double>(bars);
  state.counters["goal_mb"] = 80;
}
BENCHMARK(BM_ResidentMemoryWithLiveCharts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  minutes = bench::TakeCountFlag(argc, argv, "--minutes", 10);
  return bench::RunBenchmarks(argc, argv);
}
