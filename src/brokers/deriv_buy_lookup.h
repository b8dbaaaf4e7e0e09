// What became of the Deriv buys that were never answered: looked up at the broker once the
// connection each was sent on is gone (after a reconnect, and at the next start after a kill), or
// soon after its wait ended while that connection lasts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/broker_session.h"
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
  int64_t PurchaseTime = 0;  // Unix seconds, the broker's clock
  bool Sold = false;         // from the sold contracts
  // The application the contract was bought through ("app_id"); none when the row names none.
  std::optional<int64_t> AppId;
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

// One buy to look up and the Unix seconds on the broker's clock within which its contract was
// bought: from the send to the end of the connection it went on (or the moment of a lookup while
// that connection lasts), taken to the broker's clock and widened by what its measurement leaves
// open.
struct BuyWindow {
  UnansweredBuy Buy;
  int64_t From = 0;
  int64_t To = 0;
  // The send on the broker's clock (Unix seconds), from which the closest purchase is measured.
  int64_t Sent = 0;
};

// The window of a buy whose connection ended at connectionEnd (Unix ms, this clock; 0 when the
// terminal never wrote that end down, as after a kill), on the broker's clock as clock measured it.
BuyWindow WindowOf(UnansweredBuy buy, int64_t connectionEnd, const BrokerClock& clock);

// Which contract each buy bought: one bought through this terminal's application (appId), with
// the buy's instrument, contract type and stake (or payout), bought within its window, that known
// (the ids the terminal holds elsewhere) does not name. A contract goes to one buy at most, and
// the closest pairs of purchase and send go first: of two buys with the same terms, the contract
// bought just after the second send is the second's. Nothing for a buy that bought none; one entry
// per buy, in their order.
std::vector<std::optional<HeldContract>> MatchBuys(const std::vector<BuyWindow>& buys,
                                                   const std::vector<HeldContract>& held,
                                                   const std::set<uint64_t>& known, int64_t appId);

// Looks up at the broker, on the connection session and for its account, that account's
// unanswered Deriv buys whose wait has ended: those of connections that are gone, and those of
// session itself whose record waits on for a late answer. The broker's clock is measured on
// session first ("time"). A contract one of them bought is listed, reported open and followed to
// its close; a buy that bought nothing is forgotten, and the log says so; a buy older than the
// broker's lists reach is forgotten with a log line of its own. A lookup that got no answer, or
// whose session ended first, leaves the buys for the next one. One lookup runs at a time. Waits
// for the broker and the service, so never on the UI thread.
void LookUpUnansweredDerivBuys(const std::shared_ptr<BrokerSession>& session);

// A buy of session was not answered within its wait: unless one is asked for already, a lookup
// runs on session after DerivBroker::LiveLookupAfter (time for a late answer to come), so that the
// buy is settled while the connection lasts; nothing when the session ends first (the next
// session's lookup takes the buy).
void LookUpUnansweredDerivBuysSoon(const std::shared_ptr<BrokerSession>& session);
