// Shared pieces of the chart tests: charts as the chart list sets them up, the candle cache
// read back, and the fake Deriv peer as the feed's endpoint.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chart/chart_ex.h"
#include "core/local_database.h"
#include "db/query.h"
#include "support/peer_process.h"
#include "support/test_certs.h"

namespace testsupport {

// A chart with the identity and time frame the chart list would give it.
inline void SetUpChart(ChartEx& chart, const std::string& symbol, const std::string& symbolValue,
                       int32_t timeFrame, int32_t digit = 5) {
  chart.Symbol = symbol;
  chart.SymbolValue = symbolValue;
  chart.TimeFrame = timeFrame;
  chart.Digit = digit;
}

inline std::vector<Candle> CandlesOf(const ChartEx& chart) {
  return chart.WithCandles([&] { return chart.Candles; });
}

// One cached row as stored, with the storage classes of its columns.
struct CachedRow {
  Candle candle;
  std::string accountType;
  std::string openType;
  std::string timeFrameType;
};

inline std::vector<CachedRow> CachedRows(const std::string& broker, const std::string& symbolValue,
                                         int32_t timeFrame) {
  MainDatabaseSession session;
  db::Query query(session.Connection());
  query.SetSQL(
      "SELECT Epoch, Open, High, Low, Close, AccountType, typeof(Open) AS OpenType, typeof(TimeFrame) AS "
      "TimeFrameType FROM LiveChartCandle WHERE Broker=:Broker AND Symbol=:Symbol AND TimeFrame=:TimeFrame");
  query.BindText("Broker", broker);
  query.BindText("Symbol", symbolValue);
  query.BindInteger("TimeFrame", timeFrame);
  std::vector<CachedRow> rows;
  for (query.Open(); !query.Eof(); query.Next()) {
    CachedRow row;
    row.candle.Epoch = static_cast<int32_t>(query.FieldByName("Epoch").AsInteger());
    row.candle.Open = query.FieldByName("Open").AsFloat();
    row.candle.High = static_cast<float>(query.FieldByName("High").AsFloat());
    row.candle.Low = static_cast<float>(query.FieldByName("Low").AsFloat());
    row.candle.Close = static_cast<float>(query.FieldByName("Close").AsFloat());
    row.accountType = query.FieldByName("AccountType").AsString();
    row.openType = query.FieldByName("OpenType").AsString();
    row.timeFrameType = query.FieldByName("TimeFrameType").AsString();
    rows.push_back(row);
  }
  return rows;
}

// Cached rows written the way a load writes them.
inline void CacheCandles(const std::string& broker, const std::string& symbolValue, int32_t timeFrame,
                         const std::vector<Candle>& candles) {
  MainDatabaseSession session;
  for (const Candle& c : candles) {
    session.Connection().Execute(
        "INSERT INTO LiveChartCandle (Symbol, TimeFrame, Broker, AccountType, Close, High, Epoch, Low, Open) "
        "VALUES (:Symbol, :TimeFrame, :Broker, 'Demo', :Close, :High, :Epoch, :Low, :Open)",
        {{"Symbol", symbolValue},
         {"TimeFrame", int64_t{timeFrame}},
         {"Broker", broker},
         {"Close", double{c.Close}},
         {"High", double{c.High}},
         {"Epoch", int64_t{c.Epoch}},
         {"Low", double{c.Low}},
         {"Open", c.Open}});
  }
}

inline bool SameCandle(const Candle& a, const Candle& b) {
  return a.Epoch == b.Epoch && a.Open == b.Open && a.High == b.High && a.Low == b.Low && a.Close == b.Close;
}

inline bool OldestFirst(const std::vector<Candle>& candles) {
  for (std::size_t i = 1; i < candles.size(); ++i)
    if (candles[i - 1].Epoch >= candles[i].Epoch) return false;
  return true;
}

// The fake Deriv (tests/peers/fake_deriv.js) over TLS at the feed's endpoint path.
class FakeDerivPeer {
 public:
  // env adds to the peer's environment (fake_deriv.js names what it reads).
  explicit FakeDerivPeer(std::vector<std::string> env = {})
      : peer_("fake_deriv.js", {"--tls", Certs().serverCert, Certs().serverKey},
              WithBarInterval(std::move(env))) {
    setenv("SSL_CERT_FILE", Certs().caCert.c_str(), 1);
  }
  bool Started() const { return peer_.Port() != 0; }
  int Port() const { return peer_.Port(); }
  std::string Url() const {
    return "wss://localhost:" + std::to_string(peer_.Port()) + "/websockets/v3?app_id=1089";
  }
  // The next request the peer received whose text starts with prefix.
  nlohmann::json NextRequest(const std::string& prefix, int timeoutMs = 5000) {
    const std::string line = peer_.ReadLineStartingWith("RECV " + prefix, timeoutMs);
    return line.empty() ? nlohmann::json() : nlohmann::json::parse(line.substr(5));
  }
  // How many further requests starting with prefix the peer receives before none comes for
  // quietMs; counting stops at limit.
  int CountRequests(const std::string& prefix, int quietMs = 1000, int limit = 100) {
    int count = 0;
    while (count < limit && !peer_.ReadLineStartingWith("RECV " + prefix, quietMs).empty()) ++count;
    return count;
  }
  // Drops every connection the peer holds, as a network failure would; false when the peer did
  // not confirm it.
  bool DropConnections() {
    peer_.Signal(SIGUSR2);
    return !peer_.ReadLineStartingWith("DROPPED ", 5000).empty();
  }
  // Stops the peer's process, its connections open and silent, and lets it go on.
  void Freeze() const { peer_.Signal(SIGSTOP); }
  void Wake() const { peer_.Signal(SIGCONT); }
  // The next buy is bought but its answer lost; false when the peer did not confirm it.
  bool HoldNextBuyAnswer() {
    peer_.Signal(SIGUSR1);
    return !peer_.ReadLineStartingWith("HOLDING NEXT BUY ANSWER", 5000).empty();
  }
  // The buy answers held back go out now, late; false when the peer did not confirm it.
  bool SendHeldAnswers() {
    peer_.Signal(SIGTTIN);
    return !peer_.ReadLineStartingWith("SENT HELD ANSWERS ", 5000).empty();
  }
  // The contract id of the next buy bought without an answer, or 0 when none came in time.
  uint64_t BoughtUnanswered(int timeoutMs = 10000) {
    const std::string line = peer_.ReadLineStartingWith("BOUGHT UNANSWERED ", timeoutMs);
    return line.empty() ? 0 : std::stoull(line.substr(18));
  }
  // The id of the next contract the peer settles, or 0 when none settled in time.
  uint64_t NextSettled(int timeoutMs) {
    const std::string line = peer_.ReadLineStartingWith("SETTLED ", timeoutMs);
    return line.empty() ? 0 : std::stoull(line.substr(8));
  }
  // Whether the peer settled that contract within the time.
  bool Settled(uint64_t contractId, int timeoutMs) {
    return !peer_.ReadLineStartingWith("SETTLED " + std::to_string(contractId), timeoutMs).empty();
  }
  // From now on the answers of the connections open now are lost on their way out, while the
  // peer still reads and carries out what they bring (a buy is bought, "BOUGHT UNANSWERED"); false
  // when the peer did not confirm it.
  bool LoseAnswers() {
    peer_.Signal(SIGWINCH);
    return !peer_.ReadLineStartingWith("LOSING ANSWERS ", 5000).empty();
  }
  // The next buy is lost on its way in: nothing bought, nothing answered.
  bool DropNextBuy() {
    peer_.Signal(SIGHUP);
    return !peer_.ReadLineStartingWith("DROPPING NEXT BUY", 5000).empty();
  }
  // The "req_id" of the next buy lost on its way in, or 0 when none came in time.
  uint64_t LostBuy(int timeoutMs = 10000) {
    const std::string line = peer_.ReadLineStartingWith("LOST BUY ", timeoutMs);
    return line.empty() ? 0 : std::stoull(line.substr(9));
  }

 private:
  static std::vector<std::string> WithBarInterval(std::vector<std::string> env) {
    env.insert(env.begin(), "FAKE_DERIV_OHLC_MS=40");
    return env;
  }

  PeerProcess peer_;
};

}  // namespace testsupport
