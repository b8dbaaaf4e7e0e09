// History loading of a chart from Deriv or Quotex with the candle cache in LiveChartCandle, and
// the load from the cache alone.
#include <exception>
#include <mutex>
#include <optional>

#include "brokers/deriv_broker.h"
#include "brokers/quotex_broker.h"
#include "brokers/web_socket.h"
#include "chart/chart_ex.h"
#include "chart/chart_history.h"
#include "core/chart_hooks.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "db/connection.h"
#include "db/query.h"

namespace {

// Candles asked for by every history load.
constexpr int32_t kHistoryCount = 600;

// Replaces the cached candles of one chart in one transaction; any failure rolls it back, so
// the rows stay as they were and the main connection is never left inside a transaction.
void WriteCandleCache(bool quotex, const std::string& symbolValue, int32_t timeFrame,
                      const std::vector<Candle>& candles) {
  if (!myclass->Database) return;
  const std::string accountType = myclass->AccountType.Get();
  MainDatabaseSession session;
  db::Connection& connection = session.Connection();
  db::Transaction transaction(connection);
  connection.Execute(
      quotex ? statements::kLiveChartCandleDeleteQuotex : statements::kLiveChartCandleDeleteBinary,
      {{"Symbol", db::Value(symbolValue)}, {"TimeFrame", db::Value(int64_t{timeFrame})}});
  db::Query insert(connection);
  for (const Candle& candle : candles) {
    // Setting the same text again keeps the compiled statement.
    insert.SetSQL(quotex ? statements::kLiveChartCandleInsertQuotex
                         : statements::kLiveChartCandleInsertBinary);
    insert.BindText("Symbol", symbolValue);
    insert.BindInteger("TimeFrame", timeFrame);
    insert.BindText("AccountType", accountType);
    insert.BindFloat("Close", candle.Close);
    insert.BindFloat("High", candle.High);
    insert.BindInteger("Epoch", candle.Epoch);
    insert.BindFloat("Low", candle.Low);
    insert.BindFloat("Open", candle.Open);
    insert.ExecSQL();
  }
  transaction.Commit();
}

// The live stream of an instrument and time frame is asked for once per feed connection (the
// broker keeps it for that connection only); a request that failed leaves no key, so a later load
// asks again.
void SubscribeOnce(const std::string& symbolValue, int32_t timeFrame) {
  static std::mutex claiming;
  const std::string key = symbolValue + std::to_string(timeFrame);
  const auto subscriptions = WebCon->CandleSubscriptions();
  {
    std::lock_guard lock(claiming);
    if (subscriptions->Contains(key)) return;
    subscriptions->Insert(key, timeFrame);
  }
  const auto result = timeFrame == kTickTimeFrame ? DerivCon->SubscribeTicks(symbolValue)
                                                  : DerivCon->SubscribeCandle(symbolValue, timeFrame);
  // The first reply of a stream carries its history; a refusal or a time-out carries none.
  if (result->Payload.empty()) subscriptions->EraseIf(key, timeFrame);
}

// Deriv: the live stream once, then the history (ticks for the "Tick" time frame).
std::optional<CandleHistory> DerivHistory(const ChartEx& chart, int32_t timeFrame) {
  // With the feed down a request would only wait out its time-out while the chart stays empty;
  // the broker's start sequence loads every chart once the feed is up again.
  if (!myclass->BrokerConnected) return std::nullopt;
  SubscribeOnce(chart.SymbolValue, timeFrame);
  if (timeFrame == kTickTimeFrame)
    return ReadDerivTicks(DerivCon->GetTickHistory(chart.SymbolValue, kHistoryCount));
  return ReadDerivCandles(DerivCon->GetHistory(chart.SymbolValue, timeFrame, kHistoryCount));
}

// Quotex: nothing for an instrument that is not listed or whose market is closed.
std::optional<CandleHistory> QuotexHistory(const ChartEx& chart, int32_t timeFrame) {
  const auto listed = SymbolCollection->Symbol(chart.Symbol);
  if (!listed || !listed->ExchangeIsOpen) return std::nullopt;
  return ReadQuotexCandles(QuotexCon->GetHistory(chart.SymbolValue, timeFrame, kHistoryCount));
}

}  // namespace

void ChartEx::LoadChart() {
  // Numbered before anything is asked, so a load started later always supersedes this one. The
  // number and Loaded change together under the guard, so an older load ending meanwhile cannot
  // mark the chart loaded while this one runs.
  const uint64_t request = WithCandles([this] {
    Loaded = false;
    return ++loadRequests_;
  });
  bool replaced = false;
  const int32_t timeFrame = TimeFrame;
  try {
    const std::string broker = myclass->BrokerType.Get();
    const bool quotex = broker == "Quotex";
    std::optional<CandleHistory> history;
    if (broker == "Binary") {
      history = DerivHistory(*this, timeFrame);
    } else if (quotex) {
      history = QuotexHistory(*this, timeFrame);
    }
    if (history) {
      const std::vector<Candle> cached = history->Candles;
      replaced = SetLoadedCandles(request, timeFrame, std::move(history->Candles), history->NewestOpenText);
      if (replaced) {
        // Written or failed, the cache is no longer behind this load's candles.
        struct WriteEnds {
          ChartEx& chart;
          int32_t timeFrame;
          ~WriteEnds() {
            chart.WithCandles([this] { --chart.cacheWritesBehind_[timeFrame]; });
          }
        } writeEnds{*this, timeFrame};
        WriteCandleCache(quotex, SymbolValue, timeFrame, cached);
      }
    }
  } catch (const std::exception&) {
    // A failed load keeps what the chart showed; chart loading writes no log line of its own.
  }
  if (Active || (replaced && ScrollToEnd)) SynchronizeRepaint(replaced);
  // Only the newest load ends the reload: live updates wait for its candles, not an older one's.
  WithCandles([&] {
    if (request == loadRequests_) Loaded = true;
  });
}

void ChartEx::LoadChartWithoutConnection() {
  const auto [readFrom, timeFrame] =
      WithCandles([this] { return std::pair<uint64_t, int32_t>(loadedSets_, TimeFrame); });
  std::vector<Candle> candles;
  std::string openText;
  if (myclass->Database) {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kLiveChartCandleSelect);
    query.BindText("Broker", myclass->BrokerType.Get());
    query.BindText("Symbol", SymbolValue);
    query.BindInteger("TimeFrame", timeFrame);
    for (query.Open(); !query.Eof(); query.Next()) {
      Candle candle;
      openText = query.FieldByName("Open").AsString();
      candle.Epoch = static_cast<int32_t>(query.FieldByName("Epoch").AsInteger());
      candle.High = static_cast<float>(query.FieldByName("High").AsFloat());
      candle.Low = static_cast<float>(query.FieldByName("Low").AsFloat());
      candle.Open = query.FieldByName("Open").AsFloat();
      candle.Close = static_cast<float>(query.FieldByName("Close").AsFloat());
      candles.push_back(candle);
    }
    query.Close();
  }
  // The cache replaces the list, so a second call does not double the candles; a load that took
  // its candles meanwhile, or whose cache write is still under way, keeps its own.
  SetCachedCandles(readFrom, timeFrame, std::move(candles), openText);
  ApplyScrollToEnd();
  if (PaintBox) PaintBox->Repaint();
}
