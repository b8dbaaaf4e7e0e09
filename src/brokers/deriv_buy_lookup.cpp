// The lookup of unanswered Deriv buys in the account's open and sold contracts.
#include "brokers/deriv_buy_lookup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "brokers/broker_session.h"
#include "brokers/deriv_broker.h"
#include "brokers/deriv_order_replies.h"
#include "concurrency/pool.h"
#include "core/json_read.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "service/outbox.h"
#include "service/server_interface.h"
#include "sys/clock.h"

namespace {

using Json = nlohmann::json;

constexpr char kBroker[] = "Binary";
constexpr char kLogSource[] = "Sarvelion";
// What the measured clock difference leaves open besides its own uncertainty: the broker's clocks
// of its "time" reply and of its purchases, and their drift over a connection.
constexpr int64_t kClockMarginMs = 500;
// A connection whose end the terminal never wrote down (it was killed while the connection
// lasted) is taken to have carried the buy this long at most: a link that reads what it gets
// carries a buy out at once, and one that stops reading falls silent and is dropped well within
// this (silent for 15 s, seen by a 5-s round).
constexpr int64_t kUnnotedEndAfterMs = 30000;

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
  // Short codes write the symbol upper-cased ("frxEURUSD" as "FRXEURUSD").
  return Upper(contract.Symbol) == Upper(asked.Symbol) &&
         Upper(contract.ContractType) == Upper(asked.ContractType) &&
         SameMoney(asked.PayoutBasis ? contract.Payout : contract.BuyPrice, asked.Amount);
}

// A start time as short codes write it: Unix seconds, forward-starting ones with an "F" after.
bool IsStartTime(const std::string& part) {
  std::size_t digits = 0;
  while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits]))) ++digits;
  return digits >= 9 && (digits == part.size() || (digits + 1 == part.size() && part[digits] == 'F'));
}

// A text member read only when it holds something.
std::optional<std::string> NonEmptyText(const Json& item, const char* key) {
  auto text = jsonread::ReadText(item, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}

// The whole reply of a lookup request, or nothing when it got none.
std::optional<Json> Reply(const std::shared_ptr<Result>& result) {
  if (!result || !result->Success) return std::nullopt;
  Json reply = Json::parse(result->Message, nullptr, false);
  if (!reply.is_object() || jsonread::Member(reply, "error")) return std::nullopt;
  return reply;
}

void CollectIds(const OrdersListViewViewModel::OrderList& orders, std::set<uint64_t>& ids) {
  for (const auto& order : orders)
    if (const auto id = jsonread::ParseUInt64(order->OrderId)) ids.insert(*id);
}

// The contracts the terminal holds already for the account: in Orders and History (where the
// service's lists put theirs) and in its outbox. Nothing when the outbox cannot be read.
std::optional<std::set<uint64_t>> KnownContracts(const std::string& account) {
  std::set<uint64_t> known;
  OrderViewModel->WithOrders([&known](const auto& orders) { CollectIds(orders, known); });
  OrderViewModelHistory->WithOrders([&known](const auto& orders) { CollectIds(orders, known); });
  try {
    MainDatabaseSession session;
    for (const outbox::Row& row : outbox::Rows(session.Connection(), kBroker, account))
      if (const auto id = jsonread::ParseUInt64(row.OrderId)) known.insert(*id);
  } catch (...) {
    return std::nullopt;
  }
  return known;
}

std::mutex& LookupUse() {
  static std::mutex use;
  return use;
}

void Log(const std::string& source, const std::string& message) {
  GundraLog->WriteLine(source, message);
}

int64_t FloorSeconds(int64_t milliseconds) {
  return milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
}

// The buys the lookup on session decides, each with the end of the connection that carried it
// (0 when a kill left it unwritten). A buy whose requester still waits is left to its wait; one
// that session carries is taken only once its wait ended without an answer, its window ending
// now; one it carried that has no record waiting on (answered, refused, not sent) is going.
std::vector<std::pair<UnansweredBuy, int64_t>> BuysToDecide(const BrokerSession& session, int64_t now) {
  std::vector<std::pair<UnansweredBuy, int64_t>> buys;
  for (UnansweredBuy& buy : unanswered::Recorded(kBroker, session.Account, session.AccountType)) {
    const auto pending = myclass->PendingRequests.Find(buy.RequestId);
    if (pending && !(*pending)->Unanswered) continue;
    int64_t end = buy.ConnectionEnd;
    const std::shared_ptr<BrokerSession> on = pending ? (*pending)->Session : nullptr;
    if (on && !on->Ended()) {
      // Waiting on for a late answer on a connection that lasts: only this session's own.
      if (on.get() != &session) continue;
      end = now;
    } else if (!pending && session.Carried(buy.RequestId)) {
      continue;
    }
    buys.emplace_back(std::move(buy), end);
  }
  return buys;
}

}  // namespace

std::optional<ShortCode> ReadShortCode(const std::string& code) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = code.find('_', at);
    parts.push_back(code.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  // The symbol may hold underscores itself ("R_100"): it runs up to the payout, which the start
  // time follows.
  for (std::size_t k = 2; k + 1 < parts.size(); ++k) {
    const auto payout = jsonread::ParseDouble(parts[k]);
    if (!payout || !IsStartTime(parts[k + 1]) || parts[0].empty()) continue;
    std::string symbol = parts[1];
    for (std::size_t i = 2; i < k; ++i) symbol += "_" + parts[i];
    if (symbol.empty()) return std::nullopt;
    return ShortCode{Upper(parts[0]), Upper(symbol), *payout};
  }
  return std::nullopt;
}

HeldContracts ReadHeldContracts(const Json& reply, bool sold) {
  const Json* list = nullptr;
  if (const Json* portfolio = jsonread::Member(reply, "portfolio"))
    list = jsonread::Member(*portfolio, "contracts");
  if (const Json* table = jsonread::Member(reply, "profit_table"))
    list = jsonread::Member(*table, "transactions");
  HeldContracts held;
  if (!list || !list->is_array()) return held;
  for (const Json& item : *list) {
    ++held.Rows;
    const auto id = jsonread::ReadUInt64(item, "contract_id");
    const auto purchase = jsonread::ReadUInt64(item, "purchase_time");
    if (purchase && (held.Earliest == 0 || static_cast<int64_t>(*purchase) < held.Earliest))
      held.Earliest = static_cast<int64_t>(*purchase);
    const auto code = ReadShortCode(NonEmptyText(item, "shortcode").value_or(""));
    auto symbol = NonEmptyText(item, "symbol");
    if (!symbol) symbol = NonEmptyText(item, "underlying_symbol");
    if (!symbol && code) symbol = code->Symbol;
    auto type = NonEmptyText(item, "contract_type");
    if (!type && code) type = code->ContractType;
    const auto buyPrice = jsonread::ReadDouble(item, "buy_price");
    const auto appId = jsonread::ReadUInt64(item, "app_id");
    auto payout = jsonread::ReadDouble(item, "payout");
    if (!payout && code) payout = code->Payout;
    if (!id || !purchase || !symbol || !type || !buyPrice || !payout) {
      held.Unreadable.push_back(id ? std::to_string(*id) : std::string("?"));
      continue;
    }
    held.Contracts.push_back(HeldContract{
        *id, std::move(*symbol), std::move(*type), *buyPrice, *payout, static_cast<int64_t>(*purchase), sold,
        appId ? std::optional<int64_t>(static_cast<int64_t>(*appId)) : std::nullopt});
  }
  return held;
}

BuyWindow WindowOf(UnansweredBuy buy, int64_t connectionEnd, const BrokerClock& clock) {
  const int64_t sentAt = buy.SentAt;
  const int64_t end = connectionEnd > 0 ? std::max(connectionEnd, sentAt) : sentAt + kUnnotedEndAfterMs;
  const int64_t margin = clock.Uncertainty + kClockMarginMs;
  // Purchase times are the broker's whole seconds: the second of the send counts, and so does
  // that of the end.
  return BuyWindow{std::move(buy), FloorSeconds(sentAt + clock.Offset - margin),
                   FloorSeconds(end + clock.Offset + margin), FloorSeconds(sentAt + clock.Offset)};
}

std::vector<std::optional<HeldContract>> MatchBuys(const std::vector<BuyWindow>& buys,
                                                   const std::vector<HeldContract>& held,
                                                   const std::set<uint64_t>& known, int64_t appId) {
  struct Pair {
    int64_t Distance;
    std::size_t Buy;
    std::size_t Contract;
  };
  std::vector<Pair> pairs;
  for (std::size_t b = 0; b < buys.size(); ++b) {
    const auto asked = AskedBy(buys[b].Buy.Request);
    if (!asked) continue;
    const int64_t sent = buys[b].Sent;
    for (std::size_t c = 0; c < held.size(); ++c) {
      const HeldContract& contract = held[c];
      // Bought elsewhere (the broker's web trader, another program) is never this terminal's.
      if (contract.AppId != appId) continue;
      if (known.count(contract.ContractId) || contract.PurchaseTime < buys[b].From ||
          contract.PurchaseTime > buys[b].To || !Fits(*asked, contract))
        continue;
      pairs.push_back({std::llabs(contract.PurchaseTime - sent), b, c});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.Distance < b.Distance; });
  std::vector<std::optional<HeldContract>> bought(buys.size());
  std::set<uint64_t> taken;
  for (const Pair& pair : pairs) {
    const HeldContract& contract = held[pair.Contract];
    if (bought[pair.Buy] || taken.count(contract.ContractId)) continue;
    bought[pair.Buy] = contract;
    taken.insert(contract.ContractId);
  }
  return bought;
}

void LookUpUnansweredDerivBuys(const std::shared_ptr<BrokerSession>& session) {
  if (!session || session->Ended()) return;
  const std::lock_guard use(LookupUse());
  // Contracts of this terminal carry its application id; without one none can be told apart.
  if (session->Ended() || !session->AppId) return;
  auto buys = BuysToDecide(*session, static_cast<int64_t>(sys::UnixMilliseconds()));
  if (buys.empty()) return;
  // The broker's purchase times are its clock's: the difference is measured on this connection.
  if (!session->Clock()) DerivCon->ServerTime(session);
  const auto clock = session->Clock();
  if (!clock) return;
  std::vector<BuyWindow> windows;
  for (auto& [buy, end] : buys) windows.push_back(WindowOf(std::move(buy), end, *clock));
  const int64_t from = std::min_element(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
                         return a.From < b.From;
                       })->From;
  const std::string& account = session->Account;

  // What the service holds of the account reaches Orders and History with its lists: asked now,
  // so that a contract reported before a kill is not taken a second time. A service login that is
  // coming is waited for while this session lasts; without the lists the records stay.
  const auto sessionLasts = [&session] { return !session->Ended(); };
  if (!ServerCon->RefreshOrderLists(sessionLasts) && ServerInterface::LoginHeld()) return;
  const auto open = Reply(DerivCon->Portfolio(session));
  if (!open) return;
  const auto sold = Reply(DerivCon->ProfitTable(from, session));
  if (!sold) return;
  const HeldContracts openList = ReadHeldContracts(*open, false);
  const HeldContracts soldList = ReadHeldContracts(*sold, true);
  for (const HeldContracts* list : {&openList, &soldList})
    for (const std::string& id : list->Unreadable)
      Log(kLogSource,
          "Deriv listed contract " + id + " in a form this terminal cannot read: it is not matched");
  // One entry a contract; one sold since the open list was asked counts as sold.
  std::map<uint64_t, HeldContract> byId;
  for (const HeldContracts* list : {&openList, &soldList})
    for (const HeldContract& contract : list->Contracts) byId[contract.ContractId] = contract;
  std::vector<HeldContract> held;
  for (auto& [id, contract] : byId) held.push_back(std::move(contract));
  const auto known = KnownContracts(account);
  // A session that ended meanwhile decides nothing: its account's next session looks again.
  if (!known || session->Ended()) return;

  // A full profit table reaches back to its earliest sale only: a buy sent before it may have
  // bought a contract the table left out.
  const int64_t reach = soldList.Rows >= static_cast<std::size_t>(kProfitTableLimit) ? soldList.Earliest : 0;
  std::vector<BuyWindow> reachable;
  for (BuyWindow& window : windows) {
    if (reach == 0 || window.From >= reach) {
      reachable.push_back(std::move(window));
      continue;
    }
    const UnansweredBuy& buy = window.Buy;
    if (!unanswered::StopWaitingForAnswer(buy.RequestId)) continue;
    Log(buy.Context()->LogSource, "SendOrder request " + std::to_string(buy.RequestId) +
                                      " is older than Deriv's lists reach: it is not looked up");
    unanswered::Forget(kBroker, buy.RequestId);
    unanswered::Settled(
        {kBroker, buy.RequestId, unanswered::BuyOutcome::Dropped, "too old to look up at Deriv"});
  }

  const auto bought = MatchBuys(reachable, held, *known, *session->AppId);
  for (std::size_t i = 0; i < reachable.size(); ++i) {
    const UnansweredBuy& buy = reachable[i].Buy;
    const auto& contract = bought[i];
    if (session->Ended()) return;
    // An answer being written in right now counts instead.
    if (!unanswered::StopWaitingForAnswer(buy.RequestId)) continue;
    const std::shared_ptr<Result> request = buy.Context();
    if (!contract) {
      Log(request->LogSource, "No order was bought by SendOrder request " + std::to_string(buy.RequestId) +
                                  ": Deriv holds no contract of it");
      unanswered::Forget(kBroker, buy.RequestId);
      unanswered::Settled(
          {kBroker, buy.RequestId, unanswered::BuyOutcome::NotBought, "Deriv holds no contract of it"});
      continue;
    }
    const auto asked = AskedBy(buy.Request);
    BuyReceipt receipt{contract->ContractId, asked->Symbol,    asked->ContractType,
                       contract->BuyPrice,   contract->Payout, static_cast<uint64_t>(contract->PurchaseTime)};
    Log(request->LogSource, "Order opened successfully Id: " + std::to_string(contract->ContractId) +
                                " (found at Deriv for an unanswered SendOrder request)");
    if (!TakeBoughtOrder(receipt, *request, /*late=*/true)) unanswered::Forget(kBroker, buy.RequestId);
    unanswered::Settled({kBroker, buy.RequestId, unanswered::BuyOutcome::Bought, ""});
    // Sold while nobody listened: its sale has no transaction to come, so its close is asked for.
    if (contract->Sold) concurrency::RunTask([id = contract->ContractId] { CloseContract(id); });
  }
}

void LookUpUnansweredDerivBuysSoon(const std::shared_ptr<BrokerSession>& session) {
  if (!session || !session->AskLookup()) return;
  concurrency::RunTask([session] {
    // A late answer may still come meanwhile; a connection that ends leaves the buy to the next.
    const bool ended = session->WaitForEnd(DerivCon->LiveLookupAfter.load());
    session->LookupBegun();
    if (!ended) LookUpUnansweredDerivBuys(session);
  });
}
