// Log throughput: entries per second written from four threads while the UI thread serves them,
// and the bytes the log holds per entry.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <vector>

#include "core/logger.h"
#include "run_benchmarks.h"
#include "ui/controls.h"
#include "ui/dispatch.h"

namespace {

// An 800 x 250 grid whose Repaint does nothing, so the logger's redraws cost no drawing.
class NullGrid : public ui::PaintTarget {
 public:
  void Repaint() override {}
  double Width() const override { return 800; }
  double Height() const override { return 250; }
};

// Keeps only the maximum the logger sets. It drops every other setting and reports 0 for the value
// and the viewport size.
class NullBar : public ui::ScrollBar {
 public:
  void SetMax(double v) override { max_ = v; }
  double Max() const override { return max_; }
  void SetViewportSize(double) override {}
  double ViewportSize() const override { return 0; }
  void SetValue(double) override {}
  double Value() const override { return 0; }
  void SetVisible(bool) override {}
  bool Visible() const override { return true; }

 private:
  double max_ = 0;
};

void BM_LogFromFourThreads(benchmark::State& state) {
  const int perThread = static_cast<int>(state.range(0));
  constexpr int kThreads = 4;
  int64_t total = 0;
  std::size_t heldBytes = 0;
  for (auto _ : state) {
    Logger log;
    NullGrid grid;
    NullBar bar;
    log.Grid = &grid;
    log.ScrollBar = &bar;
    // The heap in use is read before the writers start, so the difference afterwards counts what
    // the run added, entries included.
    const std::size_t before = mallinfo2().uordblks;
    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&] {
        for (int i = 0; i < perThread; ++i)
          log.WriteLine("Sarvelion", "Order opened successfully Id: 123456789");
        ++finished;
      });
    }
    // The main thread is the UI thread here, so it keeps serving ui::ProcessSynchronous and Qt's
    // event queue until all four writers have finished.
    while (finished < kThreads) {
      ui::ProcessSynchronous();
      QCoreApplication::processEvents();
    }
    for (auto& w : writers) w.join();
    // This is overwritten on each iteration, so bytes_per_entry comes from the last one. With
    // 25000 per thread, that figure is divided by 100000 entries.
    heldBytes = mallinfo2().uordblks - before;
    total += static_cast<int64_t>(log.Entries.size());
    // Clearing the entries is left out of the timing.
    state.PauseTiming();
    log.Entries.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(total);
  state.counters["bytes_per_entry"] =
      benchmark::Counter(static_cast<double>(heldBytes) / (kThreads * perThread));
}
// Real time is used because the writing runs on four threads.
BENCHMARK(BM_LogFromFourThreads)->Arg(25000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv);
}
