// The closed reports of this run, by order and broker account.
#include "service/closed_reports.h"

namespace service {

// emplace leaves an existing entry alone, so only the first claim of a key succeeds. An entry
// reset by SendFailed still counts as claimed.
bool ClosedReports::Claim(const Key& key) {
  std::lock_guard lock(mutex_);
  return reports_.emplace(key, State{}).second;
}

bool ClosedReports::ClaimAgain(const Key& key, uint64_t login) {
  std::lock_guard lock(mutex_);
  auto it = reports_.find(key);
  // Sent on login 3 with a list from login 5: reset and claimed again. Unsent, unknown, or sent on
  // login 5 or later: refused.
  if (it == reports_.end() || !it->second.Sent || it->second.Login >= login) return false;
  it->second = State{};
  return true;
}

// operator[] creates an entry for an unknown key, so a send may begin without a Claim.
bool ClosedReports::BeginSend(const Key& key, uint64_t login) {
  std::lock_guard lock(mutex_);
  State& state = reports_[key];
  if (state.Sent && state.Login == login) return false;
  state = State{true, login};
  return true;
}

void ClosedReports::SendFailed(const Key& key) {
  std::lock_guard lock(mutex_);
  reports_[key] = State{};
}

void ClosedReports::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

}  // namespace service
