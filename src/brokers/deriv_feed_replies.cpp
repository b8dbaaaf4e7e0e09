// Live bars, candle history, price proposals, the authorization reply, contract lookups and
// refused requests of the Deriv feed.
#include "brokers/deriv_feed_replies.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "brokers/broker_down.h"
#include "brokers/feed_controls.h"
#include "concurrency/pool.h"
#include "core/chart_hooks.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "service/server_interface.h"

namespace {

using Json = nlohmann::json;

constexpr char kLogSource[] = "Sarvelion";

// A number as the broker wrote it: a JSON string as it stands, a JSON number as its text.
std::optional<std::string> NumberText(const Json& object, const char* key) {
  // A member that is neither a string nor a number (null, bool, object, array) reads as nothing,
  // as does a missing one; a number comes back as its JSON text, so 1.5 gives "1.5".
  const Json* member = jsonread::Member(object, key);
  if (!member) return std::nullopt;
  if (member->is_string()) return member->get<std::string>();
  if (member->is_number()) return member->dump();
  return std::nullopt;
}

// The broker sends prices as JSON strings; the text with every double quote removed.
std::optional<std::string> PriceText(const Json& object, const char* key) {
  auto text = NumberText(object, key);
  // Any double quote inside the text is dropped, so a value written as "\"12.30\"" gives 12.30 as
  // text.
  if (text) text->erase(std::remove(text->begin(), text->end(), '"'), text->end());
  return text;
}

double PriceOrZero(const std::string& text) {
  // A price that does not parse becomes 0 instead of refusing the bar.
  return jsonread::ParseDouble(text).value_or(0);
}

}  // namespace

std::optional<std::string> ErrorMessage(const Json& message) {
  const Json* error = jsonread::Member(message, "error");
  return error ? jsonread::ReadText(*error, "message") : std::nullopt;
}

bool OhlcMessage(const Json& message) {
  const Json* ohlc = jsonread::Member(message, "ohlc");
  if (!ohlc) return false;
  const auto epoch = jsonread::ReadUInt64(*ohlc, "epoch");
  const auto openTime = jsonread::ReadUInt64(*ohlc, "open_time");
  const auto open = PriceText(*ohlc, "open");
  const auto high = PriceText(*ohlc, "high");
  const auto low = PriceText(*ohlc, "low");
  const auto close = PriceText(*ohlc, "close");
  const auto symbol = jsonread::ReadText(*ohlc, "symbol");
  const auto granularity = jsonread::ReadUInt64(*ohlc, "granularity");
  // All eight fields must be present before anything is changed, so a partial bar returns false
  // with no label, chart or order touched.
  if (!epoch || !openTime || !open || !high || !low || !close || !symbol || !granularity) return false;

  Ohlc bar;
  bar.Close = PriceOrZero(*close);
  bar.Epoch = static_cast<int32_t>(*epoch);
  bar.High = PriceOrZero(*high);
  bar.Low = PriceOrZero(*low);
  bar.Open = PriceOrZero(*open);
  bar.OpenTime = static_cast<int32_t>(*openTime);

  if (*symbol == myclass->CurrentSymbolValue.Get()) {
    // The label shows the close as the broker wrote it, not the parsed double, so its digits are
    // kept as sent.
    ShowBrokerPrice(myclass->CurrentSymbol.Get() + " " + *close);
  }
  // A bar length beyond 32 bits belongs to no chart.
  if (*granularity <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    TickCharts(*symbol, static_cast<int32_t>(*granularity), bar);
  }
  // The open orders get the close even when the bar length was too wide for any chart.
  OrderViewModel->ModifyClosePriceAndProfit1(*symbol, bar.Close);
  return true;
}

bool CandlesReply(const std::string& text, Result& result) {
  result.Payload = text;
  // Completed is set after Payload is written, so a requester woken by it reads the full reply.
  result.Completed.Set();
  return true;
}

bool ProposalReply(const Json& message, const std::string& text, Result& result) {
  const Json* proposal = jsonread::Member(message, "proposal");
  if (proposal && proposal->is_object()) {
    const auto payout = NumberText(*proposal, "payout");
    const Json* echo = jsonread::Member(message, "echo_req");
    const auto contractType = echo ? jsonread::ReadText(*echo, "contract_type") : std::nullopt;
    // Both payout and the echoed contract type are checked before Payload is written, which keeps
    // the "nothing changed on false" rule.
    if (!payout || !contractType) return false;
    result.Payload = text;
    // A contract type other than CALL or PUT updates no label but still counts as a success.
    if (*contractType == "CALL") {
      SetLabelText(myclass->RiseLabel, "Payout $" + *payout);
      RepaintControl(myclass->RiseButton);
    } else if (*contractType == "PUT") {
      SetLabelText(myclass->FallLabel, "Payout $" + *payout);
      RepaintControl(myclass->FallButton);
    }
    result.Success = true;
  } else {
    const auto error = ErrorMessage(message);
    // A message with neither a proposal object nor an error message is left to other branches, and
    // the request stays pending.
    if (!error) return false;
    result.Payload = text;
    result.Error = *error;
    GundraLog->WriteLine(kLogSource, *error);
  }
  result.Completed.Set();
  return true;
}

bool AuthorizeReply(const Json& message, const std::string& text, Result& result) {
  const Json* authorize = jsonread::Member(message, "authorize");
  if (authorize && authorize->is_object()) {
    const auto loginId = jsonread::ReadText(*authorize, "loginid");
    const auto balance = jsonread::ReadDouble(*authorize, "balance");
    // Login id and balance are both checked before the balance or any label changes.
    if (!loginId || !balance) return false;
    GundraLog->WriteLine(kLogSource, "Deriv broker logged in successfully account id: " + *loginId);
    myclass->Balance = *balance;
    // The account's own currency: proposals, buys and the order grid's footer use it.
    if (const auto currency = jsonread::ReadText(*authorize, "currency"); currency && !currency->empty())
      myclass->Currency = *currency;
    // The order grid is repainted to show the new balance and currency.
    RepaintControl(myclass->OrderGrid);
    SetLabelText(myclass->ConnectionLabel, "Connected");
    result.Message = text;
    result.Success = true;
    // The outbox goes out again and the service's order lists are asked for, off the UI thread.
    concurrency::RunTask([] {
      ServerCon->UploadLocalOpenOrder();
      ServerCon->GetHistoryOrder();
      ServerCon->GetOpenOrder();
      ServerCon->GetAllCopyOrders();
    });
  } else {
    const auto error = ErrorMessage(message);
    if (!error) return false;
    GundraLog->WriteLine(kLogSource, "Log in failed");
    result.Error = *error;
    GundraLog->WriteLine(kLogSource, *error);
  }
  // Success and refusal both end here, so the requester wakes either way.
  result.Completed.Set();
  return true;
}

bool ProposalOpenContractReply(const std::string& text, Result& result) {
  // The whole reply text is stored unread; the requester parses the contract from Message itself.
  result.Message = text;
  result.Success = true;
  result.Completed.Set();
  return true;
}

bool ErrorReply(const Json& message, Result& result) {
  const auto error = ErrorMessage(message);
  // With no error message the result stays untouched and the request keeps waiting.
  if (!error) return false;
  result.Error = *error;
  result.Completed.Set();
  return true;
}
