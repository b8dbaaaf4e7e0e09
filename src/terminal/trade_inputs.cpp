// Reading the trade panels' inputs, the Quotex expiry items and the Deriv duration units.
#include "terminal/trade_inputs.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "core/helpers.h"
#include "core/json_read.h"
#include "core/result.h"

namespace {

// Only blanks and tabs are stripped at both ends; all-blank text gives an empty view, which the
// readers report as empty.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

struct ExpiryRow {
  int32_t seconds;
  const char* item;
};

// Four durations only, matching the items of the Quotex panel's combo box.
constexpr ExpiryRow kExpiries[] = {{60, "Minute1"}, {120, "Minute2"}, {180, "Minute3"}, {300, "Minute5"}};

}  // namespace

TradeInput<int32_t> ReadWholeNumber(const std::string& text, const std::string& name, int32_t minimum) {
  const std::string_view value = Trimmed(text);
  if (value.empty()) return {std::nullopt, name + " is empty"};
  int32_t whole = 0;
  // end marks the first character from_chars did not consume; allDigits is true only when it
  // consumed the whole trimmed text.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), whole);
  const bool allDigits = end == value.data() + value.size();
  // A fully parsed integer beyond int32 range: with a leading minus it gets the minimum message
  // (for "-99999999999" with minimum 1, "must be at least 1"), otherwise "too large".
  if (error == std::errc::result_out_of_range && allDigits) {
    if (value.front() == '-') return {std::nullopt, name + " must be at least " + std::to_string(minimum)};
    return {std::nullopt, name + " is too large"};
  }
  // For text with leftovers, ParseDouble picks the message: "2.5" parses, giving "must be a whole
  // number", while "abc" gives "must be a number".
  if (error != std::errc() || !allDigits) {
    if (!jsonread::ParseDouble(value)) return {std::nullopt, name + " must be a number"};
    return {std::nullopt, name + " must be a whole number"};
  }
  // For example, "0" with minimum 1 gives "must be at least 1".
  if (whole < minimum) return {std::nullopt, name + " must be at least " + std::to_string(minimum)};
  return {whole, {}};
}

TradeInput<double> ReadPositiveNumber(const std::string& text, const std::string& name) {
  const std::string_view value = Trimmed(text);
  if (value.empty()) return {std::nullopt, name + " is empty"};
  // ParseDouble decides what counts as a number; zero and negative values are refused on the next
  // line.
  const auto number = jsonread::ParseDouble(value);
  if (!number) return {std::nullopt, name + " must be a number"};
  if (*number <= 0) return {std::nullopt, name + " must be more than 0"};
  return {*number, {}};
}

std::string ExpiryItem(int32_t seconds) {
  for (const ExpiryRow& row : kExpiries)
    if (row.seconds == seconds) return row.item;
  // A duration the panel lacks, 600 for example, gives an empty item.
  return {};
}

int32_t ExpirySeconds(const std::string& item) {
  for (const ExpiryRow& row : kExpiries)
    if (item == row.item) return row.seconds;
  // Unknown items, the empty one included, fall back to 60, so ExpirySeconds(ExpiryItem(600)) is
  // 60.
  return 60;
}

double PayoutPercent(const ActiveSymbol& symbol, const std::string& item) {
  return item == "Minute5" ? symbol.PayoutLong : symbol.PayoutShort;
}

std::string QuotexPayoutText(double stake, double percent, const std::string& currency) {
  char number[64];
  // For example, stake 10 at 85 percent gives 10 × 0.85 + 10 = "18.50".
  std::snprintf(number, sizeof number, "%.2f", stake * (percent / 100) + stake);
  return "Payout " + CurrencySymbol(currency) + " " + number;
}

std::string DurationUnitCode(const std::string& unitName) {
  if (unitName == "Ticks") return "t";
  if (unitName == "Seconds") return "s";
  if (unitName == "Minutes") return "m";
  if (unitName == "Hours") return "h";
  // Any name not listed, "Days" or empty alike, maps to "d".
  return "d";
}

std::string OrderFailure(const Result* answer) {
  // A null answer and a failed Result with empty Error both fall through to the fixed line below.
  if (answer && answer->Success) return std::string();
  if (answer && !answer->Error.empty()) return answer->Error;
  // A request that could not go out leaves no reason of its own; both brokers log this line then.
  return "Error occured while processing SendOrder request";
}

std::string OrderFailureText(bool up, const std::string& why) {
  return std::string(up ? "Up" : "Down") + " order failed: " + why;
}

std::string SettledOrderText(bool up, const unanswered::SettledBuy& settled) {
  const std::string side = up ? "Up" : "Down";
  // Bought gives an empty line, and Dropped leaves the switch for the generic "order:" line.
  switch (settled.Outcome) {
    case unanswered::BuyOutcome::Bought:
      return std::string();
    case unanswered::BuyOutcome::Refused:
      return OrderFailureText(up, settled.Why);
    case unanswered::BuyOutcome::NotBought:
      return side + " order not bought: " + settled.Why;
    case unanswered::BuyOutcome::Dropped:
      break;
  }
  return side + " order: " + settled.Why;
}

std::string OrderAnswerText(bool up, const Result* answer, const std::string& brokerName) {
  // NotSent is tested before Unanswered and before the Success check in OrderFailure, so it wins
  // when several flags are set.
  if (answer && answer->NotSent) {
    // The words of the end that came first ("Request ended: the broker connection closed",
    // "Request not sent: no connection to the broker").
    std::string why = answer->Error;
    // rfind at position 0 is a starts-with test; each lead is checked in turn and removed when
    // present.
    for (std::string_view lead : {"Request ended: ", "Request not sent: "})
      if (why.rfind(lead, 0) == 0) why.erase(0, lead.size());
    // When the error held only a lead, why is now empty and the fallback wording is used.
    return std::string(up ? "Up" : "Down") +
           " order not sent: " + (why.empty() ? "its request ended first" : why);
  }
  if (answer && answer->Unanswered)
    return std::string(up ? "Up" : "Down") + " order: no answer from " + brokerName + " yet";
  const std::string failure = OrderFailure(answer);
  // An empty failure means the order was placed, and the empty string is passed on.
  return failure.empty() ? failure : OrderFailureText(up, failure);
}
