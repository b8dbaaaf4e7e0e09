// The time-frame lists of the chart toolbar.
#include "terminal/time_frames.h"

#include "core/helpers.h"

namespace {

// One toolbar entry: its name, short label, length in seconds, and whether Quotex offers it.
struct TimeFrameRow {
  const char* name;
  const char* label;
  int32_t seconds;
  bool quotex;
};

// Row order is the order of the toolbar lists; no two rows share seconds, so the lookup by seconds
// finds one row at most.
constexpr TimeFrameRow kTimeFrames[] = {
    {"Tick", "Tick", 1, false},     {"Minute1", "M1", 60, true},     {"Minute2", "M2", 120, true},
    {"Minute3", "M3", 180, true},   {"Minute5", "M5", 300, true},    {"Minute10", "M10", 600, true},
    {"Minute15", "M15", 900, true}, {"Minute30", "M30", 1800, true}, {"Hour1", "H1", 3600, true},
    {"Hour2", "H2", 7200, false},   {"Hour4", "H4", 14400, true},    {"Hour8", "H8", 28800, false},
    {"Day1", "D1", 86400, true},
};

}  // namespace

std::vector<TimeFrameBase> TimeFramesFor(const std::string& brokerType) {
  const bool quotex = brokerType == "Quotex";
  std::vector<TimeFrameBase> list;
  for (const TimeFrameRow& row : kTimeFrames)
    if (!quotex || row.quotex) list.emplace_back(row.name, row.label, row.seconds);
  return list;
}

std::string TimeFrameNameOf(int32_t seconds) {
  for (const TimeFrameRow& row : kTimeFrames)
    if (row.seconds == seconds) return row.name;
  // A length with no row, 45 seconds for instance, is named by PeriodSec.
  return PeriodSec(seconds);
}
