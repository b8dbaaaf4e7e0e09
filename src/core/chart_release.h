// Releasing charts that left Static.Charts: threads beside the UI thread walk copies of the list,
// so a chart taken out is kept until no such walk that began earlier is still running.
#pragma once

#include <cstddef>
#include <memory>

class ChartEx;

// Held by a thread beside the UI thread from before it copies Static.Charts until it no longer
// uses the copy (a tick loop, a reload of every chart).
class ChartListUse {
 public:
  ChartListUse();
  ~ChartListUse();
  ChartListUse(const ChartListUse&) = delete;
  ChartListUse& operator=(const ChartListUse&) = delete;
};

// Hands over a chart already taken out of Static.Charts. The reference is dropped at once when
// no ChartListUse is held, else when the last one held ends; the chart itself goes with the last
// reference (a running history load may hold one).
void RetireChart(std::shared_ptr<ChartEx> chart);

// Charts handed over and still kept for a ChartListUse.
std::size_t RetiredChartCount();
