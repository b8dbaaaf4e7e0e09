// Copy trading on the copier's side: a publisher's signal, or the service's copy list, bought
// again on this terminal's Deriv account with its own request id and amount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/service_messages.h"

namespace service {

// The copy options and the Deriv balance the amount is taken from.
struct CopyAmountRule {
  bool SourcePublisher = true;
  bool FixedAmountEnabled = true;
  double FixedAmount = 10;
  double PercentageAmount = 2;
  double Balance = 0;
};

// The rule as the options and the balance of the session stand now.
CopyAmountRule CurrentCopyAmountRule();

// The copier's own amount, or nothing when the publisher's amount stays. A percentage of the
// balance is rounded to cents.
std::optional<double> CopyAmount(const CopyAmountRule& rule);

// The publisher's buy request rewritten for this terminal: "req_id" moved to the end with
// requestId and, unless the publisher's amount stays, the copier's amount. A buy that carries
// its stake in a "parameters" object gets the amount there; any other gets a top-level
// "amount" as its last member. Nothing when buy is not a JSON object.
std::optional<std::string> CopiedBuy(const std::string& buy, uint64_t requestId, const CopyAmountRule& rule);

// Whether this terminal copies the signals of that publisher: the active broker is Deriv, the
// account is no publisher and signalId is in the copier list.
bool FollowsSignal(const std::string& signalId);

// The copier list (CopierCol) is the active account's. An account query of the active account
// calls StartCopierList first, which empties the list when it belonged to another account, and
// hands the reply's publishers to ReplaceCopierList, which writes them only while the list is
// still that account's and the account still the active one (false otherwise).
void StartCopierList(const std::string& account);
bool ReplaceCopierList(const std::string& account, std::vector<std::string> publishers);
// Whether account is the active broker account (BrokerAccountId).
bool IsActiveAccount(const std::string& account);

// Copies one signal that passed FollowsSignal: buys on Deriv when copy trading is on, unless
// this run bought it already or the open-order or history list holds its copy (a copied order
// of that publisher and publisher order id); logs the refusal when copy trading is off. Waits
// for the buy reply.
void CopySignal(const std::string& signalId, uint64_t publisherOrderId, const std::string& buy);

// The pool tasks started by the service handler for "sendmessagepublisher" and
// "getallcopyorders" messages.
void RunSignalTask(const Json& message);
void RunCopyListTask(const Json& message);

}  // namespace service
