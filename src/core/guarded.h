// Small guarded holders for session fields that several threads read and write.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A value copied in and out under its own mutex: assignment stores, conversion reads a copy.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  Guarded(T value) : value_(std::move(value)) {}  // NOLINT: reads like the plain field it guards
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Guarded& operator=(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    return *this;
  }
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  operator T() const { return Get(); }  // NOLINT
  template <class U>
  bool operator==(const U& other) const {
    std::lock_guard lock(mutex_);
    return value_ == other;
  }
  // Runs fn on the value under the mutex (for changes that read and write).
  template <class Fn>
  auto With(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return fn(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// A sorted map with one lock: the pending-request tables and the candle subscriptions. No
// caller holds the lock beyond one call, so none can hold it across a wait.
template <class Key, class Value>
class LockedMap {
 public:
  void Insert(const Key& key, Value value) {
    std::lock_guard lock(mutex_);
    map_.insert_or_assign(key, std::move(value));
  }
  std::optional<Value> Find(const Key& key) const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  bool Contains(const Key& key) const {
    std::lock_guard lock(mutex_);
    return map_.count(key) != 0;
  }
  bool Erase(const Key& key) {
    std::lock_guard lock(mutex_);
    return map_.erase(key) != 0;
  }
  // Removes the entry only while it still holds value (a late request must not remove the
  // entry of a newer one under the same key).
  bool EraseIf(const Key& key, const Value& value) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end() || !(it->second == value)) return false;
    map_.erase(it);
    return true;
  }
  // Puts replacement in place of the entry only while it still holds value.
  bool ReplaceIf(const Key& key, const Value& value, Value replacement) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end() || !(it->second == value)) return false;
    it->second = std::move(replacement);
    return true;
  }
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    map_.clear();
  }
  // A copy of the entries as they are now.
  std::vector<std::pair<Key, Value>> Entries() const {
    std::lock_guard lock(mutex_);
    return {map_.begin(), map_.end()};
  }

 private:
  mutable std::mutex mutex_;
  std::map<Key, Value> map_;
};
