// BatchQueue: items handed in from any thread and worked through in their order by one pool task
// at a time, a batch (all that came meanwhile) per call.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "concurrency/pool.h"

namespace concurrency {

// The pool task starts with the first item handed in and ends once none is left; one that comes
// while it runs joins the next batch. Made once and never released, since its task may still run
// while the process exits.
template <class Item>
class BatchQueue {
 public:
  using Run = std::function<void(std::deque<Item>& batch)>;
  // Folds an item into those queued (a newer save of the same row, say); true when it did.
  using Merge = std::function<bool(std::deque<Item>& queued, Item& item)>;

  explicit BatchQueue(Run run) : run_(std::move(run)) {}
  BatchQueue(const BatchQueue&) = delete;
  BatchQueue& operator=(const BatchQueue&) = delete;

  // Whether an item waits or a batch is being worked through.
  bool Busy() {
    std::lock_guard lock(mutex_);
    return running_ || !items_.empty();
  }

  void Add(Item item, const Merge& merge = {}) {
    {
      std::lock_guard lock(mutex_);
      if (!merge || !merge(items_, item)) items_.push_back(std::move(item));
      if (running_) return;
      running_ = true;
    }
    RunTask([this] { Drain(); });
  }

 private:
  void Drain() {
    for (;;) {
      std::deque<Item> batch;
      {
        std::lock_guard lock(mutex_);
        if (items_.empty()) {
          running_ = false;
          return;
        }
        batch.swap(items_);
      }
      run_(batch);
    }
  }

  const Run run_;
  std::mutex mutex_;
  std::deque<Item> items_;
  bool running_ = false;
};

}  // namespace concurrency
