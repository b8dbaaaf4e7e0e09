// What became of the Deriv buys that were never answered: looked up at the broker once the
// active account's session is up again (after a reconnect, and at the next start after a kill).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/unanswered_buys.h"

// A contract of the account as the broker lists it ("portfolio" or "profit_table").
struct HeldContract {
  uint64_t ContractId = 0;
  std::string Symbol;        // "symbol" or "underlying_symbol"; empty when the list names none
  std::string ContractType;  // empty when the list names none
  std::string ShortCode;     // "shortcode", which names both at its start
  double BuyPrice = 0;
  double Payout = 0;
  int64_t PurchaseTime = 0;  // Unix seconds
  bool Sold = false;         // from the sold contracts
};

// The contracts of a "portfolio" or "profit_table" reply; none when it holds no list.
std::vector<HeldContract> HeldContracts(const nlohmann::json& reply, bool sold);

// The contract of held that the buy bought: same instrument, contract type and stake, bought
// after the buy was sent and before the connection it went on ended (Unix ms), and not one of
// taken. Nothing when none fits.
std::optional<HeldContract> BoughtBy(const UnansweredBuy& buy, const std::vector<HeldContract>& held,
                                     int64_t connectionEndedAt, const std::vector<uint64_t>& taken);

// Looks the active account's unanswered Deriv buys up at the broker, those sent before the current
// connection: a contract one of them bought is listed, reported open and followed to its close; a
// buy that bought nothing is forgotten, and the log says so. A lookup that got no answer leaves
// the buys for the next session. Waits for the broker, so never on the UI thread.
void LookUpUnansweredDerivBuys();
