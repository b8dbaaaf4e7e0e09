// Chart history load figures: a 600-candle Deriv history read into a chart with its cache write
// (the reply handed to the feed's dispatch as soon as it is asked for, so that the figure is the
// chart's own work), the reply reading alone, and the chart filled from the cache.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "bench_database.h"
#include "brokers/broker_session.h"
#include "brokers/deriv_broker.h"
#include "brokers/web_socket.h"
#include "chart/chart_ex.h"
#include "chart/chart_history.h"
#include "core/static.h"
#include "ui/dispatch.h"

namespace {

constexpr int kCandles = 600;

// The "candles" array of a reply as the broker writes it, without the request's id.
std::string CandlesText() {
  nlohmann::json candles = nlohmann::json::array();
  for (int i = kCandles - 1; i >= 0; --i) {
    const double open = 1.08 + (i % 17) * 0.00007;
    candles.push_back({{"close", open + 0.00003},
                       {"epoch", 1700000000 - 60 * i},
                       {"high", open + 0.0001},
                       {"low", open - 0.00008},
                       {"open", open}});
  }
  return candles.dump();
}

const std::string& Candles() {
  static const std::string text = CandlesText();
  return text;
}

// Answers every history request at once through the feed's own dispatch.
bool AnswerAtOnce(const BrokerSession&, const std::string& request) {
  const auto id = nlohmann::json::parse(request)["req_id"].get<uint64_t>();
  WebCon->OnMessage(R"({"candles":)" + Candles() + R"(,"msg_type":"candles","req_id":)" + std::to_string(id) +
                    "}");
  return true;
}

void SetUpChart(ChartEx& chart) {
  chart.Symbol = "EURUSD";
  chart.SymbolValue = "frxEURUSD";
  chart.TimeFrame = 60;
  chart.ScrollToEnd = false;
}

void BM_LoadChartWithCacheWrite(benchmark::State& state) {
  ChartEx chart;
  SetUpChart(chart);
  // The live stream is asked for once per connection; the figure is the reload that follows.
  WebCon->CandleSubscriptions()->Insert("frxEURUSD60", 60);
  for (auto _ : state) chart.LoadChart();
  if (chart.WithCandles([&] { return chart.Candles.size(); }) != kCandles) state.SkipWithError("no candles");
}
BENCHMARK(BM_LoadChartWithCacheWrite)->Unit(benchmark::kMillisecond);

void BM_ReadDerivCandles(benchmark::State& state) {
  const std::string reply = R"({"candles":)" + Candles() + R"(,"msg_type":"candles","req_id":1})";
  for (auto _ : state) benchmark::DoNotOptimize(ReadDerivCandles(reply));
}
BENCHMARK(BM_ReadDerivCandles)->Unit(benchmark::kMillisecond);

void BM_LoadChartWithoutConnection(benchmark::State& state) {
  ChartEx chart;
  SetUpChart(chart);
  for (auto _ : state) chart.LoadChartWithoutConnection();
  if (chart.WithCandles([&] { return chart.Candles.size(); }) != kCandles) state.SkipWithError("no candles");
}
BENCHMARK(BM_LoadChartWithoutConnection)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ui::InstallUiThread();
  BenchDatabase database;
  myclass->Database = &database.connection;
  myclass->BrokerType = std::string("Binary");
  DerivCon->SendFunction = AnswerAtOnce;
  // The Deriv connection the history requests go on.
  const auto session = BrokerSession::Begin("Binary", "CR900001", "Demo", 1089);
  myclass->BrokerConnected = true;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  session->End();
  DerivCon->SendFunction = nullptr;
  myclass->Database = nullptr;
  return 0;
}
