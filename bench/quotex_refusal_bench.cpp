// A refused Quotex order: how long QuotexBroker::SendOrder takes from the call until it returns
// the broker's error, against the reply wait (10 s) that an unanswered order sits out. The fake
// socket module of the tests answers every order text with the broker's error reply from its own
// thread, as the module does; the order's record is written to an encrypted data.db of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_database.h"
#include "bench_figures.h"
#include "brokers/quotex_fixture.h"
#include "core/static.h"
#include "run_benchmarks.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::FakeQuotexModule;

void BM_RefusedOrderCompletes(benchmark::State& state) {
  BenchDatabase database;
  myclass->Database = &database.connection;
  quotex::SetWaitDivisorForTests(1);
  FakeQuotexModule& module = FakeQuotexModule::Instance();
  module.Install();
  myclass->BrokerConnected = true;
  myclass->BrokerType = std::string("Quotex");
  myclass->AccountType = std::string("Demo");
  myclass->BrokerAccountId = std::string("qx-1");
  module.Deliver(testsupport::Attachment(
                     testsupport::InstrumentList({testsupport::InstrumentRow("EURUSD", "EUR/USD", 5, true)})),
                 true);
  module.Drain();
  module.SetResponder([&module](const std::string& text) {
    const auto order = nlohmann::json::parse(text.substr(2)).at(1);
    nlohmann::ordered_json reply =
        testsupport::OrderReply(order["requestId"], "refused", "EURUSD", 0, 1.1, 1700000000);
    reply.erase("uid2");
    reply["error"] = "Not enough money";
    module.Deliver(testsupport::Attachment(reply), true);
  });
  std::vector<double> samples;
  int waitedOut = 0;
  for (auto _ : state) {
    const auto called = Clock::now();
    const auto result = QuotexCon->SendOrder("EURUSD", "call", 10, QuotexBroker::Seconds60, "", UserOrder, 0,
                                             1, "", 0, "Bench");
    const double seconds = std::chrono::duration<double>(Clock::now() - called).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000);
    waitedOut += result->Error != "Not enough money";
  }
  module.SetResponder(nullptr);
  module.Drain();
  myclass->BrokerConnected = false;
  myclass->Database = nullptr;
  state.counters["reply_wait_ms"] = static_cast<double>(quotex::Scaled(quotex::kReplyTimeout).count());
  state.counters["not_refused"] = waitedOut;
  state.counters["p50_ms"] = bench::Median(samples);
  state.counters["p90_ms"] = bench::Percentile(samples, 0.9);
  state.counters["max_ms"] = bench::Percentile(samples, 1.0);
}
BENCHMARK(BM_RefusedOrderCompletes)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv);
}
