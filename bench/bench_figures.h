// Figures the benches print from their samples: percentiles and medians.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace bench {

// The sample at fraction p (0 to 1) of the sorted samples, the nearest rank at or below; 0 for none.
inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

inline double Median(std::vector<double> values) {
  return Percentile(std::move(values), 0.5);
}

}  // namespace bench
