// The lookup of unanswered Deriv buys in the account's open and sold contracts.
#include "brokers/deriv_buy_lookup.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_order_replies.h"
#include "brokers/web_socket.h"
#include "concurrency/pool.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"

namespace {

using Json = nlohmann::json;

constexpr char kBroker[] = "Binary";
constexpr char kLogSource[] = "Sarvelion";
// The broker's clock and this one's may differ by this much.
constexpr int64_t kClockSkewSeconds = 5;

// What a buy request asked for.
struct Asked {
  std::string Symbol;
  std::string ContractType;
  double Amount = 0;
  bool PayoutBasis = false;
};

std::optional<Asked> AskedBy(const std::string& request) {
  const Json buy = Json::parse(request, nullptr, false);
  const Json* parameters = jsonread::Member(buy, "parameters");
  if (!parameters) return std::nullopt;
  auto symbol = jsonread::ReadText(*parameters, "symbol");
  auto type = jsonread::ReadText(*parameters, "contract_type");
  const auto amount = jsonread::ReadDouble(*parameters, "amount");
  if (!symbol || !type || !amount) return std::nullopt;
  const auto basis = jsonread::ReadText(*parameters, "basis");
  return Asked{std::move(*symbol), std::move(*type), *amount, basis && *basis == "payout"};
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameMoney(double a, double b) {
  return std::fabs(a - b) < 0.005;
}

bool Fits(const Asked& asked, const HeldContract& contract) {
  if (!contract.Symbol.empty() || !contract.ContractType.empty()) {
    if (contract.Symbol != asked.Symbol || contract.ContractType != asked.ContractType) return false;
  } else if (Upper(contract.ShortCode).rfind(Upper(asked.ContractType + "_" + asked.Symbol + "_"), 0) != 0) {
    // A sold contract named by its short code only: "CALL_R_100_19.50_...".
    return false;
  }
  return SameMoney(asked.PayoutBasis ? contract.Payout : contract.BuyPrice, asked.Amount);
}

bool Listed(uint64_t contractId) {
  const std::string id = std::to_string(contractId);
  return OrderViewModel->Get(id).Found || OrderViewModelHistory->Get(id).Found;
}

// The whole reply of a lookup request, or nothing when it got none.
std::optional<Json> Reply(const std::shared_ptr<Result>& result) {
  if (!result || !result->Success) return std::nullopt;
  Json reply = Json::parse(result->Message, nullptr, false);
  if (!reply.is_object() || jsonread::Member(reply, "error")) return std::nullopt;
  return reply;
}

}  // namespace

std::vector<HeldContract> HeldContracts(const Json& reply, bool sold) {
  const Json* list = nullptr;
  if (const Json* portfolio = jsonread::Member(reply, "portfolio"))
    list = jsonread::Member(*portfolio, "contracts");
  if (const Json* table = jsonread::Member(reply, "profit_table"))
    list = jsonread::Member(*table, "transactions");
  std::vector<HeldContract> held;
  if (!list || !list->is_array()) return held;
  for (const Json& item : *list) {
    const auto id = jsonread::ReadUInt64(item, "contract_id");
    const auto buyPrice = jsonread::ReadDouble(item, "buy_price");
    const auto purchase = jsonread::ReadUInt64(item, "purchase_time");
    if (!id || !buyPrice || !purchase) continue;
    HeldContract contract;
    contract.ContractId = *id;
    contract.Symbol = jsonread::ReadText(item, "symbol")
                          .value_or(jsonread::ReadText(item, "underlying_symbol").value_or(""));
    contract.ContractType = jsonread::ReadText(item, "contract_type").value_or("");
    contract.ShortCode = jsonread::ReadText(item, "shortcode").value_or("");
    contract.BuyPrice = *buyPrice;
    contract.Payout = jsonread::ReadDouble(item, "payout").value_or(0);
    contract.PurchaseTime = static_cast<int64_t>(*purchase);
    contract.Sold = sold;
    held.push_back(std::move(contract));
  }
  return held;
}

std::optional<HeldContract> BoughtBy(const UnansweredBuy& buy, const std::vector<HeldContract>& held,
                                     int64_t connectionEndedAt, const std::vector<uint64_t>& taken) {
  const auto asked = AskedBy(buy.Request);
  if (!asked) return std::nullopt;
  const int64_t earliest = buy.SentAt / 1000 - kClockSkewSeconds;
  const int64_t latest = connectionEndedAt / 1000 + kClockSkewSeconds;
  // The earliest fitting contract: buys are looked up oldest first, so each takes the one it made.
  std::optional<HeldContract> found;
  for (const HeldContract& contract : held) {
    if (contract.PurchaseTime < earliest || contract.PurchaseTime > latest || !Fits(*asked, contract))
      continue;
    if (std::find(taken.begin(), taken.end(), contract.ContractId) != taken.end()) continue;
    if (!found || contract.PurchaseTime < found->PurchaseTime) found = contract;
  }
  return found;
}

void LookUpUnansweredDerivBuys() {
  const std::string account = myclass->BrokerAccountId.Get();
  const int64_t connectedAt = WebCon->ConnectedAt.load();
  std::vector<UnansweredBuy> buys;
  for (UnansweredBuy& buy : unanswered::Recorded(kBroker, account, myclass->AccountType.Get())) {
    // Sent on this connection: its answer may still come. Waited for by its requester: the wait
    // decides first.
    if (buy.SentAt >= connectedAt) continue;
    const auto pending = myclass->PendingRequests.Find(buy.RequestId);
    if (pending && !(*pending)->Unanswered) continue;
    buys.push_back(std::move(buy));
  }
  if (buys.empty()) return;
  const auto open = Reply(DerivCon->Portfolio());
  if (!open) return;
  const auto sold = Reply(DerivCon->ProfitTable(buys.front().SentAt / 1000 - kClockSkewSeconds));
  if (!sold) return;
  std::vector<HeldContract> held = HeldContracts(*open, false);
  for (HeldContract& contract : HeldContracts(*sold, true)) held.push_back(std::move(contract));
  // Contracts this terminal lists already were answered.
  held.erase(
      std::remove_if(held.begin(), held.end(), [](const HeldContract& c) { return Listed(c.ContractId); }),
      held.end());

  std::vector<uint64_t> taken;
  for (const UnansweredBuy& buy : buys) {
    const auto contract = BoughtBy(buy, held, connectedAt, taken);
    // An answer being written in right now counts instead.
    if (!unanswered::StopWaitingForAnswer(buy.RequestId)) continue;
    const std::shared_ptr<Result> request = buy.Context();
    if (!contract) {
      GundraLog->WriteLine(request->LogSource, "No order was bought by SendOrder request " +
                                                   std::to_string(buy.RequestId) +
                                                   ": Deriv holds no contract of it");
      unanswered::Forget(kBroker, buy.RequestId);
      continue;
    }
    taken.push_back(contract->ContractId);
    const auto asked = AskedBy(buy.Request);
    BuyReceipt receipt{contract->ContractId, asked->Symbol,    asked->ContractType,
                       contract->BuyPrice,   contract->Payout, static_cast<uint64_t>(contract->PurchaseTime)};
    GundraLog->WriteLine(request->LogSource,
                         "Order opened successfully Id: " + std::to_string(contract->ContractId) +
                             " (found at Deriv for an unanswered SendOrder request)");
    TakeBoughtOrder(receipt, *request);
    unanswered::Forget(kBroker, buy.RequestId);
    // Sold while nobody listened: its sale has no transaction to come, so its close is asked for.
    if (contract->Sold) concurrency::RunTask([id = contract->ContractId] { CloseContract(id); });
  }
}
