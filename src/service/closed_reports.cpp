// The closed reports of this run, by order and broker account.
#include "service/closed_reports.h"

namespace service {

bool ClosedReports::Claim(const Key& key) {
  std::lock_guard lock(mutex_);
  return reports_.emplace(key, State::OnItsWay).second;
}

bool ClosedReports::BeginSend(const Key& key) {
  std::lock_guard lock(mutex_);
  State& state = reports_[key];
  if (state == State::Sent) return false;
  state = State::Sent;
  return true;
}

void ClosedReports::SendFailed(const Key& key) {
  std::lock_guard lock(mutex_);
  reports_[key] = State::OnItsWay;
}

void ClosedReports::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

}  // namespace service
