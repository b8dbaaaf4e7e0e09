// The time frames the chart toolbar offers per broker, and the name a chart's time frame shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

// Quotex offers ten time frames (no "Tick", "Hour2" or "Hour8"); every other broker thirteen,
// "Tick" first. Each entry has a name of its own.
std::vector<TimeFrameBase> TimeFramesFor(const std::string& brokerType);

// The name of the entry with these seconds in the thirteen-entry list; a length the list does
// not hold (a stored row of another program version) gets PeriodSec's name.
std::string TimeFrameNameOf(int32_t seconds);
