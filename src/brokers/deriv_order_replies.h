// The Deriv order replies: a "buy" reply becomes an open order, reported to the service or, on a
// publisher's terminal, broadcast as a copy signal; a "sell" transaction moves the settled order
// to the history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "core/result.h"

// What the order record and the signal take from a "buy" reply.
struct BuyReceipt {
  uint64_t ContractId = 0;
  std::string SymbolCode;    // "echo_req"."parameters"."symbol"
  std::string ContractType;  // "echo_req"."parameters"."contract_type"
  double BuyPrice = 0;
  double Payout = 0;
  uint64_t StartTime = 0;  // Unix seconds
};

// Nothing when the reply has no "buy" object or lacks a member that the order is made from.
std::optional<BuyReceipt> ReadBuyReceipt(const nlohmann::json& message);

// The open order of a new contract, with the order context of its request.
OrdersListView OrderFromBuy(const BuyReceipt& receipt, const Result& request);

// The copy signal of a new order on a publisher's terminal (members in the order the service
// expects), carrying the buy request as it was sent.
std::string CopySignalText(const OrdersListView& order, const BuyReceipt& receipt, const Result& request);

// A contract bought by request: listed in Orders when it was bought on the active account, and
// reported open (or, on a publisher's terminal, broadcast) unless it was listed already. Whether
// it was new: a new one's report (or signal) removes the buy's UnansweredBuy row (request's
// RequestId) once it is kept, so the caller removes the row only when it was not new. A late one
// (answered after its wait, or found by a lookup) is never broadcast: the copies would open late,
// or after it was sold; it is reported open instead, and followed at once.
bool TakeBoughtOrder(const BuyReceipt& receipt, const Result& request, bool late = false);

// "buy", on the UI thread with the pending send-order request: records the order and reports it,
// or stores the broker's refusal; then completes the request. False, nothing changed, for a reply
// that lacks what it reads.
bool BuyReply(const nlohmann::json& message, Result& result);

// "transaction": the balance, and for a "sell" the closed-contract task on the pool. False,
// nothing changed, for a message without a contract or lacking what it reads.
bool TransactionMessage(const nlohmann::json& message);

// The closing figures of a settled contract ("proposal_open_contract" object) written into order:
// entry price, expiry with its local-time text, sell spot, profit and the contract's start
// ("date_start", else "purchase_time"), each when the broker wrote it. False, order unchanged,
// when the contract has no "entry_tick_display_value".
bool ApplyClosingFigures(const nlohmann::json& contract, OrdersListView& order);

// The closed-contract task: moves a settled contract's order from the open orders to the history
// and reports it, at most once per contract. Waits for the broker's contract reply, so never on
// the UI thread. A contract sold while no order lists it is kept, and closed once its order is
// listed.
void CloseContract(uint64_t contractId);

// The one road of a sold contract's order, whoever learnt of the sale (the "sell" transaction's
// task, the order's follow-up): the broker's closing figures, History, then its one closed
// report. Nothing when the order is not listed or History holds it already.
void CloseSoldOrder(const std::string& orderId, const nlohmann::json& contract);
