// Reading the Deriv candle and tick histories and the Quotex candle history into candles.
#include "chart/chart_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/json_read.h"

namespace {

using Json = nlohmann::json;

// A value as the broker wrote it: a string as it stands, anything else as its JSON text.
std::string TextOf(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// A JSON number reads as itself (its text would read back to the same value).
double NumberOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return jsonread::ParseDouble(value.get_ref<const std::string&>()).value_or(0);
  return jsonread::ParseDouble(value.dump()).value_or(0);
}

// Whole seconds; 0 for a text that is no number or a time outside 32 bits.
int32_t EpochOf(const Json& value) {
  const double seconds = std::trunc(NumberOf(value));
  if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(seconds);
}

Json Parse(const std::string& reply) {
  return Json::parse(reply, nullptr, false);
}

// Collects the candles in the broker's order with the open value of each (in the parsed reply,
// which outlives the builder).
class HistoryBuilder {
 public:
  explicit HistoryBuilder(std::size_t size) { candles_.reserve(size); }
  void Add(const Candle& candle, const Json& open) {
    candles_.push_back(candle);
    if (!first_) first_ = &open;
    last_ = &open;
  }
  // Oldest first, whatever order the broker listed them in, with the newest one's open text.
  CandleHistory Ordered() {
    CandleHistory history;
    const Json* newest = last_;
    if (candles_.size() > 1 && candles_.front().Epoch > candles_.back().Epoch) {
      std::reverse(candles_.begin(), candles_.end());
      newest = first_;
    }
    history.Candles = std::move(candles_);
    if (newest) history.NewestOpenText = TextOf(*newest);
    return history;
  }

 private:
  std::vector<Candle> candles_;
  const Json* first_ = nullptr;
  const Json* last_ = nullptr;
};

}  // namespace

std::optional<CandleHistory> ReadDerivCandles(const std::string& reply) {
  const Json message = Parse(reply);
  const Json* list = jsonread::Member(message, "candles");
  if (!list || !list->is_array()) return std::nullopt;
  HistoryBuilder builder(list->size());
  for (const Json& element : *list) {
    const Json* epoch = jsonread::Member(element, "epoch");
    const Json* open = jsonread::Member(element, "open");
    const Json* high = jsonread::Member(element, "high");
    const Json* low = jsonread::Member(element, "low");
    const Json* close = jsonread::Member(element, "close");
    if (!epoch || !open || !high || !low || !close) return std::nullopt;
    Candle candle;
    candle.Epoch = EpochOf(*epoch);
    candle.Open = NumberOf(*open);
    candle.High = static_cast<float>(NumberOf(*high));
    candle.Low = static_cast<float>(NumberOf(*low));
    candle.Close = static_cast<float>(NumberOf(*close));
    builder.Add(candle, *open);
  }
  return builder.Ordered();
}

std::optional<CandleHistory> ReadDerivTicks(const std::string& reply) {
  const Json message = Parse(reply);
  const Json* history = jsonread::Member(message, "history");
  const Json* prices = history ? jsonread::Member(*history, "prices") : nullptr;
  const Json* times = history ? jsonread::Member(*history, "times") : nullptr;
  if (!prices || !times || !prices->is_array() || !times->is_array() || prices->size() != times->size())
    return std::nullopt;
  HistoryBuilder builder(prices->size());
  for (std::size_t i = 0; i < prices->size(); ++i) {
    const double quote = NumberOf((*prices)[i]);
    Candle candle;
    candle.Epoch = EpochOf((*times)[i]);
    candle.Open = quote;
    candle.High = candle.Low = candle.Close = static_cast<float>(quote);
    builder.Add(candle, (*prices)[i]);
  }
  return builder.Ordered();
}

std::optional<CandleHistory> ReadQuotexCandles(const std::string& reply) {
  const Json message = Parse(reply);
  if (!jsonread::Member(message, "asset")) return std::nullopt;
  const Json* list = jsonread::Member(message, "candles");
  if (!list || !list->is_array()) return std::nullopt;
  HistoryBuilder builder(list->size());
  for (const Json& element : *list) {
    if (!element.is_array() || element.size() < 5) return std::nullopt;
    Candle candle;
    candle.Epoch = EpochOf(element[0]);
    candle.Open = NumberOf(element[1]);
    candle.Close = static_cast<float>(NumberOf(element[2]));
    candle.High = static_cast<float>(NumberOf(element[3]));
    candle.Low = static_cast<float>(NumberOf(element[4]));
    builder.Add(candle, element[1]);
  }
  return builder.Ordered();
}
