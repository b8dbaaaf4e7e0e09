// Ending the waits of the pending-request tables.
#include "brokers/pending_requests.h"

#include "core/result.h"
#include "core/static.h"

void EndPendingBrokerRequests() {
  for (const auto& [id, result] : myclass->PendingRequests.Entries()) {
    // A Deriv reply handler claims before it writes, a Quotex one takes the entry out: either
    // way, one that got there first owns the record and completes it.
    if (!ClaimResult(*result)) continue;
    if (!myclass->PendingRequests.EraseIf(id, result)) {
      ReleaseResult(*result);
      continue;
    }
    result->Error = kRequestEndedAtExit;
    result->Completed.Set();
  }
  for (const auto& [key, result] : myclass->PendingHistory.Entries()) {
    if (!myclass->PendingHistory.EraseIf(key, result)) continue;
    result->Completed.Set();
  }
}
