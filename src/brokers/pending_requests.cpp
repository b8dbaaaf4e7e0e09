// Ending the waits of the pending-request tables.
#include "brokers/pending_requests.h"

#include "core/result.h"
#include "core/static.h"

namespace {

// unsent: the request never went out, so an order bought nothing.
void End(uint64_t id, const std::shared_ptr<Result>& result, const char* why, bool unsent = false) {
  // A Deriv reply handler claims before it writes, a Quotex one takes the entry out: either
  // way, one that got there first owns the record and completes it.
  if (!ClaimResult(*result)) return;
  if (!myclass->PendingRequests.EraseIf(id, result)) {
    ReleaseResult(*result);
    return;
  }
  result->Error = why;
  // An order (the only request that carries its text) may have been bought all the same: it ends
  // as not answered, and its record stays for the lookup of the next session.
  if (!result->Request.empty() && !unsent) result->Unanswered = true;
  if (!result->Request.empty() && unsent) result->NotSent = true;
  result->Completed.Set();
}

template <class Keep>
void EndHistories(const Keep& ends) {
  for (const auto& [key, result] : myclass->PendingHistory.Entries()) {
    if (!ends(*result) || !myclass->PendingHistory.EraseIf(key, result)) continue;
    result->Completed.Set();
  }
}

}  // namespace

void EndPendingBrokerRequest(uint64_t id, const char* why) {
  if (const auto result = myclass->PendingRequests.Find(id)) End(id, *result, why);
}

void EndUnsentRequest(uint64_t id, const std::shared_ptr<Result>& result) {
  End(id, result, kRequestNotSent, true);
}

void EndPendingBrokerRequests() {
  for (const auto& [id, result] : myclass->PendingRequests.Entries()) End(id, result, kRequestEndedAtExit);
  EndHistories([](const Result&) { return true; });
}

void EndPendingRequestsOf(const BrokerSession& session) {
  const auto on = [&session](const Result& result) { return result.Session.get() == &session; };
  for (const auto& [id, result] : myclass->PendingRequests.Entries())
    if (on(*result)) End(id, result, kRequestEndedAtClose);
  EndHistories(on);
}
