// Retired charts kept while a copy of the chart list may still be walked.
#include "core/chart_release.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Retired {
  std::mutex mutex;
  int uses = 0;
  std::vector<std::shared_ptr<ChartEx>> charts;
};

// Never released: a socket thread may still end its use while the process exits.
Retired& State() {
  static auto* state = new Retired;
  return *state;
}

}  // namespace

ChartListUse::ChartListUse() {
  std::lock_guard lock(State().mutex);
  ++State().uses;
}

ChartListUse::~ChartListUse() {
  std::vector<std::shared_ptr<ChartEx>> released;
  {
    std::lock_guard lock(State().mutex);
    if (--State().uses == 0) released.swap(State().charts);
  }
  // The references go outside the lock: a chart's own release may hand work to the UI thread.
}

void RetireChart(std::shared_ptr<ChartEx> chart) {
  if (!chart) return;
  {
    std::lock_guard lock(State().mutex);
    if (State().uses > 0) {
      State().charts.push_back(std::move(chart));
      return;
    }
  }
  chart.reset();
}

std::size_t RetiredChartCount() {
  std::lock_guard lock(State().mutex);
  return State().charts.size();
}
