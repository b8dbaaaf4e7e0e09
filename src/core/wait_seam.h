// WaitSeam: the divisor through which tests shorten a group of named waits; 1 in the program.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>

class WaitSeam {
 public:
  std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) const {
    return std::max(std::chrono::milliseconds(1), wait / divisor_.load());
  }
  void SetDivisor(int divisor) { divisor_ = std::max(1, divisor); }

 private:
  std::atomic<int> divisor_{1};
};
