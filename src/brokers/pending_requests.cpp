// Ending the waits of the pending-request tables.
#include "brokers/pending_requests.h"

#include "core/result.h"
#include "core/static.h"

namespace {

void End(uint64_t id, const std::shared_ptr<Result>& result, const char* why) {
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
  if (!result->Request.empty()) result->Unanswered = true;
  result->Completed.Set();
}

void EndHistories() {
  for (const auto& [key, result] : myclass->PendingHistory.Entries()) {
    if (!myclass->PendingHistory.EraseIf(key, result)) continue;
    result->Completed.Set();
  }
}

}  // namespace

void EndPendingBrokerRequest(uint64_t id, const char* why) {
  if (const auto result = myclass->PendingRequests.Find(id)) End(id, *result, why);
}

void EndPendingBrokerRequests() {
  for (const auto& [id, result] : myclass->PendingRequests.Entries()) End(id, result, kRequestEndedAtExit);
  EndHistories();
}

void EndPendingBrokerRequestsAtClose() {
  for (const auto& [id, result] : myclass->PendingRequests.Entries()) End(id, result, kRequestEndedAtClose);
  EndHistories();
}
