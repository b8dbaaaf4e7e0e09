// The Deriv instrument and duration lists: the "active_symbols", "trading_durations" and
// "trading_times" replies, the duration record and the price-decimals rule.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "core/result.h"

// One allowed duration unit of one trade type on one Deriv instrument.
class BinaryTradingDuration {
 public:
  std::string Name;          // the instrument's display name, first "/" removed
  std::string Symbol;        // the instrument's broker code
  std::string TradeType;     // for example "rise_fall"
  int32_t Min = 0;           // smallest allowed duration in this unit
  int32_t Max = 0;           // largest allowed duration in this unit
  std::string DurationName;  // "Ticks", "Seconds", "Minutes", "Hours", "Days"
};

// Price decimals of an instrument from its pip: the decimals of the pip written with six of them,
// trailing zeros dropped (0.01 gives 2, 0.00001 gives 5, 0.5 gives 1, 1 and 10 give 0).
int32_t PriceDecimals(double pip);

// The instruments of an "active_symbols" reply, in order, without the elements that lack a member
// an instrument is made from; nothing when the reply has no list.
std::optional<std::vector<ActiveSymbol>> ReadActiveSymbols(const nlohmann::json& message);

// The duration records of a "trading_durations" reply: every duration of every trade type of a
// "data" element once for each instrument of that element, in the order of the arrays. Nothing
// when a member that the loops read is missing or a bound is no 32-bit whole number.
std::optional<std::vector<BinaryTradingDuration>> ReadTradingDurations(const nlohmann::json& message);

// The dispatch branches, run on the UI thread with the pending request of the reply. Each
// returns false, having changed nothing, for a reply that lacks what it reads.
// Rebuilds SymbolCollection, then completes the request successfully.
bool ActiveSymbolsReply(const nlohmann::json& message, Result& result);
// Replaces the records of Static.TradingDurations, then completes the request successfully.
bool TradingDurationsReply(const nlohmann::json& message, Result& result);
// Completes the request successfully; the reply's content is not kept.
bool TradingTimesReply(Result& result);
