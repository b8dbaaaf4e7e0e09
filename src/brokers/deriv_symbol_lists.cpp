// Reading the Deriv instrument and duration lists into SymbolCollection and
// Static.TradingDurations.
#include "brokers/deriv_symbol_lists.h"

#include <charconv>
#include <cmath>

#include "brokers/web_socket.h"
#include "core/json_read.h"
#include "core/static.h"
#include "core/symbol_view_model.h"

namespace {

using Json = nlohmann::json;

// Null both when the member is absent and when it holds anything but an array, so callers treat a
// wrongly typed list like a missing one.
const Json* Array(const Json& object, const char* key) {
  const Json* member = jsonread::Member(object, key);
  return member && member->is_array() ? member : nullptr;
}

// Nothing when ReadText finds no text, otherwise the name after WebSocket::replace has taken out
// the "/".
std::optional<std::string> DisplayName(const Json& object) {
  auto name = jsonread::ReadText(object, "display_name");
  if (name) WebSocket::replace(*name, "/", "");
  return name;
}

// All five members are read before any is checked, so one missing member drops the whole element;
// Digits follows from the pip, 0.001 giving 3.
std::optional<ActiveSymbol> ReadActiveSymbol(const Json& element) {
  auto code = jsonread::ReadText(element, "symbol");
  auto name = DisplayName(element);
  const auto forward = jsonread::ReadBool(element, "allow_forward_starting");
  const auto open = jsonread::ReadBool(element, "exchange_is_open");
  const auto pip = jsonread::ReadDouble(element, "pip");
  if (!code || !name || !forward || !open || !pip) return std::nullopt;
  ActiveSymbol symbol;
  symbol.Symbol = std::move(*code);
  symbol.Name = std::move(*name);
  symbol.AllowForwardStarting = *forward;
  symbol.ExchangeIsOpen = *open;
  symbol.Pip = *pip;
  symbol.Digits = PriceDecimals(*pip);
  return symbol;
}

}  // namespace

int32_t PriceDecimals(double pip) {
  // to_chars would write "inf" or "nan", which has no decimals to count.
  if (!std::isfinite(pip)) return 0;
  char text[400];
  // The largest finite double needs about 309 integer digits plus the point and six decimals, so
  // 400 characters always suffice; a pip below 0.0000005 rounds to "0.000000" and yields 0.
  const auto [end, error] = std::to_chars(text, text + sizeof text, pip, std::chars_format::fixed, 6);
  if (error != std::errc()) return 0;
  const std::string_view fixed(text, static_cast<std::size_t>(end - text));
  const auto point = fixed.find('.');
  if (point == std::string_view::npos) return 0;
  // For 0.001 the text is "0.001000": point at 1, last nonzero at 4, so 3. For 10, "10.000000"
  // leaves the point itself as the last nonzero character, so lastDigit equals point and 0 comes
  // back.
  const auto lastDigit = fixed.find_last_not_of('0');
  return lastDigit > point ? static_cast<int32_t>(lastDigit - point) : 0;
}

std::optional<std::vector<ActiveSymbol>> ReadActiveSymbols(const Json& message) {
  const Json* list = Array(message, "active_symbols");
  if (!list) return std::nullopt;
  std::vector<ActiveSymbol> symbols;
  symbols.reserve(list->size());
  for (const Json& element : *list) {
    // One instrument the broker wrote otherwise costs that instrument, not the whole list.
    if (auto symbol = ReadActiveSymbol(element)) symbols.push_back(std::move(*symbol));
  }
  return symbols;
}

// Unlike the instrument list, a malformed element at any depth discards the whole reply, not just
// that element.
std::optional<std::vector<BinaryTradingDuration>> ReadTradingDurations(const Json& message) {
  const Json* list = Array(message, "trading_durations");
  if (!list) return std::nullopt;
  std::vector<BinaryTradingDuration> records;
  for (const Json& entry : *list) {
    const Json* data = Array(entry, "data");
    if (!data) return std::nullopt;
    for (const Json& group : *data) {
      const Json* instruments = Array(group, "symbol");
      const Json* tradeDurations = Array(group, "trade_durations");
      if (!instruments || !tradeDurations) return std::nullopt;
      for (const Json& instrument : *instruments) {
        const auto name = DisplayName(instrument);
        const auto code = jsonread::ReadText(instrument, "name");
        if (!name || !code) return std::nullopt;
        for (const Json& tradeDuration : *tradeDurations) {
          const Json* tradeType = jsonread::Member(tradeDuration, "trade_type");
          const auto typeName = tradeType ? jsonread::ReadText(*tradeType, "name") : std::nullopt;
          const Json* durations = Array(tradeDuration, "durations");
          if (!typeName || !durations) return std::nullopt;
          for (const Json& duration : *durations) {
            const auto min = jsonread::ReadInt32(duration, "min");
            const auto max = jsonread::ReadInt32(duration, "max");
            auto unit = jsonread::ReadText(duration, "display_name");
            if (!min || !max || !unit) return std::nullopt;
            // Name, code and type name are copied because each recurs in many records: two
            // instruments and three trade types of two durations each give twelve records.
            records.push_back({*name, *code, *typeName, *min, *max, std::move(*unit)});
          }
        }
      }
    }
  }
  return records;
}

bool ActiveSymbolsReply(const Json& message, Result& result) {
  // Reading finishes before Clear, so a reply without a list leaves the previous collection in
  // place.
  auto symbols = ReadActiveSymbols(message);
  if (!symbols) return false;
  SymbolCollection->Clear();
  for (auto& symbol : *symbols) SymbolCollection->Add(std::make_unique<ActiveSymbol>(std::move(symbol)));
  result.Success = true;
  result.Completed.Set();
  return true;
}

bool TradingDurationsReply(const Json& message, Result& result) {
  auto records = ReadTradingDurations(message);
  if (!records) return false;
  // Every feed start asks for the list again: the new reply replaces the old records, which the
  // session state owns. Readers copy what they need under the list's guard, so the old records
  // are unreachable once swapped out.
  std::vector<BinaryTradingDuration*> fresh;
  // The list holds raw owning pointers: each record is allocated here and freed only when a later
  // reply swaps it out.
  fresh.reserve(records->size());
  for (auto& record : *records) fresh.push_back(new BinaryTradingDuration(std::move(record)));
  myclass->TradingDurations.With([&](std::vector<BinaryTradingDuration*>& list) { list.swap(fresh); });
  // After the swap fresh holds the previous records; they are deleted after the guard is left.
  for (BinaryTradingDuration* old : fresh) delete old;
  result.Success = true;
  result.Completed.Set();
  return true;
}

bool TradingTimesReply(Result& result) {
  result.Success = true;
  result.Completed.Set();
  return true;
}
