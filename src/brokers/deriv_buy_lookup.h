// What became of the Deriv buys that were never answered: looked up at the broker once the
// connection each was sent on is gone (after a reconnect, and at the next start after a kill).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/unanswered_buys.h"

// A contract of the account as the broker lists it ("portfolio" or "profit_table"). Each member
// comes from the row's own field where it has one, else from its short code
// ("CALL_R_100_19.50_1797331547_1797331562_S0P_0": contract type, symbol upper-cased, payout,
// start).
struct HeldContract {
  uint64_t ContractId = 0;
  std::string Symbol;  // broker code; upper-cased when read from the short code
  std::string ContractType;
  double BuyPrice = 0;
  double Payout = 0;
  int64_t PurchaseTime = 0;  // Unix seconds
  bool Sold = false;         // from the sold contracts
};

// The rows of a "portfolio" or "profit_table" reply.
struct HeldContracts {
  std::vector<HeldContract> Contracts;
  // Rows that name no contract id, purchase time, stake, payout, symbol or contract type, neither
  // in their fields nor in their short code: their contract ids ("?" when they name none).
  std::vector<std::string> Unreadable;
  // How many rows the list held, and the earliest purchase time among them (0 when none).
  std::size_t Rows = 0;
  int64_t Earliest = 0;
};

// The contracts of a reply; none when it holds no list.
HeldContracts ReadHeldContracts(const nlohmann::json& reply, bool sold);

// The contract type, symbol (as the code writes it, upper-cased) and payout a short code names;
// nothing when it names none.
struct ShortCode {
  std::string ContractType;
  std::string Symbol;
  double Payout = 0;
};
std::optional<ShortCode> ReadShortCode(const std::string& code);

// One buy to look up and the Unix seconds within which its contract was bought: from the send to
// the end of the connection it went on, each widened by the clock margin.
struct BuyWindow {
  UnansweredBuy Buy;
  int64_t From = 0;
  int64_t To = 0;
};

// The window of a buy whose connection ended at connectionEnd (Unix ms; 0 when the terminal never
// wrote that end down, as after a kill).
BuyWindow WindowOf(UnansweredBuy buy, int64_t connectionEnd);

// Which contract each buy bought: one with the buy's instrument, contract type and stake (or
// payout), bought within its window, that known (the ids the terminal holds elsewhere) does not
// name. A contract goes to one buy at most, and the closest pairs of purchase and send go first:
// of two buys with the same terms, the contract bought just after the second send is the
// second's. Nothing for a buy that bought none; one entry per buy, in their order.
std::vector<std::optional<HeldContract>> MatchBuys(const std::vector<BuyWindow>& buys,
                                                   const std::vector<HeldContract>& held,
                                                   const std::set<uint64_t>& known);

// Looks the active account's unanswered Deriv buys up at the broker, those whose connection is
// gone and whose wait has ended: a contract one of them bought is listed, reported open and
// followed to its close; a buy that bought nothing is forgotten, and the log says so; a buy older
// than the broker's lists reach is forgotten with a log line of its own. A lookup that got no
// answer leaves the buys for the next one. One lookup runs at a time. Waits for the broker and the
// service, so never on the UI thread.
void LookUpUnansweredDerivBuys();
