// Live ticks of the Deriv feed handed on as one-tick bars.
#include "brokers/deriv_tick_replies.h"

#include <cstdint>
#include <limits>

#include "brokers/broker_down.h"
#include "brokers/feed_controls.h"
#include "core/chart_hooks.h"
#include "core/json_read.h"
#include "core/orders_view_model.h"
#include "core/static.h"

bool TickMessage(const nlohmann::json& message) {
  const nlohmann::json* tick = jsonread::Member(message, "tick");
  if (!tick) return false;
  const auto epoch = jsonread::ReadUInt64(*tick, "epoch");
  const auto quote = jsonread::ReadDouble(*tick, "quote");
  const auto symbol = jsonread::ReadText(*tick, "symbol");
  // The bar keeps its times as int32_t, so a later epoch drops the tick instead of wrapping to a
  // negative time.
  if (!epoch || !quote || !symbol || *epoch > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return false;

  Ohlc bar;
  bar.Close = bar.High = bar.Low = bar.Open = *quote;
  bar.Epoch = bar.OpenTime = static_cast<int32_t>(*epoch);

  // Only the active chart's symbol touches the price label; the charts and open orders take every
  // symbol's tick.
  if (*symbol == myclass->CurrentSymbolValue.Get()) {
    // The quote as the broker wrote it.
    const nlohmann::json& written = (*tick)["quote"];
    // Text quotes are shown unchanged and numeric ones as dump writes them, so the label follows
    // the broker's writing rather than the parsed double.
    const std::string text = written.is_string() ? written.get<std::string>() : written.dump();
    ShowBrokerPrice(myclass->CurrentSymbol.Get() + " " + text);
  }
  TickCharts(*symbol, kTickTimeFrame, bar);
  OrderViewModel->ModifyClosePriceAndProfit1(*symbol, bar.Close);
  return true;
}
