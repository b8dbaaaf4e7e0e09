// The trade panels' inputs read as the brokers need them: stakes and duration counts with the
// reason one cannot be used, the Quotex expiry items, the Deriv duration units and payout texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "brokers/unanswered_buys.h"
#include "core/records.h"

class Result;

// A value read from an edit box, or why it cannot be used ("Amount must be a number").
template <class T>
struct TradeInput {
  std::optional<T> Value;
  std::string Why;
};

// A whole number of at least minimum; name ("Amount", "Duration") starts the reason.
TradeInput<int32_t> ReadWholeNumber(const std::string& text, const std::string& name, int32_t minimum);
// A finite number above zero.
TradeInput<double> ReadPositiveNumber(const std::string& text, const std::string& name);

// The Quotex expiry item of a duration in seconds ("Minute1" for 60); empty for a duration the
// panel does not offer.
std::string ExpiryItem(int32_t seconds);
// The seconds of an expiry item: "Minute5" 300, "Minute3" 180, "Minute2" 120, any other 60.
int32_t ExpirySeconds(const std::string& item);
// The Quotex payout percent of an expiry item: the long payout for "Minute5", else the short one.
double PayoutPercent(const ActiveSymbol& symbol, const std::string& item);
// "Payout ", the currency's sign, a blank and stake × (percent ÷ 100) + stake with two decimals.
std::string QuotexPayoutText(double stake, double percent, const std::string& currency);

// The Deriv request code of a duration unit: "t", "s", "m", "h", and "d" for any other name.
std::string DurationUnitCode(const std::string& unitName);

// Why an order the broker was asked for placed nothing: the broker's refusal or the wait's end as
// the Result says it, or the failure to send it; empty once the order was placed.
std::string OrderFailure(const Result* answer);
// The line under Up and Down for an order that placed nothing: "Up order failed: " and why.
std::string OrderFailureText(bool up, const std::string& why);
// The line under Up and Down once an order's request ended: empty when the order was placed, "Up
// order not sent: " and why when its request ended before its text went out, "Up order: no answer
// from " and the broker " yet" when the broker has not answered (the order may yet be bought, and
// its answer is taken when it comes), else the failure line.
std::string OrderAnswerText(bool up, const Result* answer, const std::string& brokerName);
// The line under Up and Down once the order the broker had not answered is settled: empty when it
// was bought after all (the grid shows it), "Up order not bought: " and why when the broker lists
// nothing of it, the failure line for a late refusal, else "Up order: " and why.
std::string SettledOrderText(bool up, const unanswered::SettledBuy& settled);
