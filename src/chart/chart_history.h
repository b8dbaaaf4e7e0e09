// The brokers' history replies read into candles, oldest first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chart/chart_ex.h"

// The candles of a history reply and the open price text of the newest one, as the broker
// wrote it (the price-format rule counts its integer digits).
struct CandleHistory {
  std::vector<Candle> Candles;
  std::string NewestOpenText;
};

// Each reader gives nothing for a reply that is no JSON (a time-out gives an empty text), lacks
// its array, or holds an element without the values a candle needs; a value that is there but
// is no number reads as 0. A history listed newest first is turned round.

// Deriv "candles": an array of objects with "epoch", "open", "high", "low" and "close".
std::optional<CandleHistory> ReadDerivCandles(const std::string& reply);
// Deriv "history" of ticks: "history"."prices" and "history"."times", one candle per tick with
// its four prices the quote.
std::optional<CandleHistory> ReadDerivTicks(const std::string& reply);
// Quotex history reply with the member "asset": "candles" is an array of arrays of time, open,
// close, high and low.
std::optional<CandleHistory> ReadQuotexCandles(const std::string& reply);
