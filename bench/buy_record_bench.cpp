// Press to send: how long a Deriv buy takes from the call to DerivBroker::SendOrder until its text
// goes to the broker, the record of the buy written on the way, with data.db idle and with another
// user of the database (a chart's 600 cached candles stored over and over, as chart loads do)
// holding it. The broker answers at once; only the time from the press to the send is counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_database.h"
#include "bench_figures.h"
#include "brokers/broker_session.h"
#include "brokers/deriv_broker.h"
#include "brokers/unanswered_buys.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "run_benchmarks.h"

namespace {

using Clock = std::chrono::steady_clock;

BenchDatabase& Database() {
  static BenchDatabase database;
  return database;
}

// A chart load's cache write on the main connection, as the chart stores it.
void StoreCandles() {
  MainDatabaseSession session;
  StoreBenchCandles(session.Connection());
}

// Stores candles back to back on a thread of its own while it lives.
class BusyDatabase {
 public:
  BusyDatabase()
      : thread_([this] {
          while (!stop_) StoreCandles();
        }) {}
  ~BusyDatabase() {
    stop_ = true;
    thread_.join();
  }
  BusyDatabase(const BusyDatabase&) = delete;
  BusyDatabase& operator=(const BusyDatabase&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string BuyText(uint64_t id) {
  return R"({"buy":"1","price":10,"parameters":{"amount":10,"basis":"stake","contract_type":"CALL",)"
         R"("currency":"USD","duration":5,"duration_unit":"m","symbol":"R_100"},"req_id":)" +
         std::to_string(id) + "}";
}

// Presses until the state ends; each sample is the call-to-send time in milliseconds.
void Presses(benchmark::State& state) {
  Database();
  myclass->Database = &Database().connection;
  myclass->BrokerAccountId = std::string("VRTC1234567");
  static std::atomic<uint64_t> nextId{900000000000};
  Clock::time_point sentAt;
  // The broker: the text goes out, and the answer comes at once.
  DerivCon->SendFunction = [&sentAt](const BrokerSession&, const std::string& text) {
    sentAt = Clock::now();
    const auto id = std::stoull(text.substr(text.rfind(':') + 1));
    if (auto pending = myclass->PendingRequests.Find(id); pending && ClaimResult(**pending)) {
      (*pending)->Success = true;
      (*pending)->Completed.Set();
    }
    return true;
  };
  // The Deriv connection the buys go on.
  const auto session = BrokerSession::Begin("Binary", "VRTC1234567", "Demo", 1089);
  std::vector<double> samples;
  for (auto _ : state) {
    // Presses come seconds apart: what the last buy left to store (its record's removal) is done
    // before the next press, which is timed alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t id = nextId++;
    const std::string text = BuyText(id);
    const auto pressed = Clock::now();
    DerivCon->SendOrder(text, id, UserOrder, 0, 1, "", 0, "Sarvelion");
    const double seconds = std::chrono::duration<double>(sentAt - pressed).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000);
  }
  session->End();
  DerivCon->SendFunction = nullptr;
  // Every record and removal asked for is through once a reading is.
  unanswered::Recorded("Binary", "VRTC1234567", "Demo");
  int notRecorded = 0;
  for (const auto& entry : GundraLog->Entries)
    notRecorded += entry->Message.find(" not recorded: ") != std::string::npos;
  state.counters["not_recorded"] = notRecorded;
  state.counters["p50_ms"] = bench::Median(samples);
  state.counters["p90_ms"] = bench::Percentile(samples, 0.9);
  state.counters["max_ms"] = bench::Percentile(samples, 1.0);
}

void BM_PressToSendDatabaseIdle(benchmark::State& state) {
  Presses(state);
}
BENCHMARK(BM_PressToSendDatabaseIdle)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PressToSendDatabaseBusy(benchmark::State& state) {
  Database();
  myclass->Database = &Database().connection;
  BusyDatabase busy;
  Presses(state);
}
BENCHMARK(BM_PressToSendDatabaseBusy)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv);
}
