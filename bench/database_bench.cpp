// Local database figures: storing a chart's 600 cached candles in one transaction on the
// encrypted file, with and without opening the main connection around it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bench_database.h"
#include "core/local_database.h"
#include "db/connection.h"
#include "sys/settings.h"

namespace {

BenchDatabase& Database() {
  static BenchDatabase database;
  return database;
}

void BM_CandleInsertsInOneTransaction(benchmark::State& state) {
  db::Connection& c = Database().connection;
  MainDatabaseSession session(c);
  for (auto _ : state) StoreBenchCandles(c);
  state.SetItemsProcessed(state.iterations() * kBenchCandles);
}
BENCHMARK(BM_CandleInsertsInOneTransaction)->Unit(benchmark::kMillisecond);

void BM_CandleStoreWithOpenAndClose(benchmark::State& state) {
  db::Connection& c = Database().connection;
  for (auto _ : state) {
    MainDatabaseSession session(c);
    StoreBenchCandles(c);
  }
}
BENCHMARK(BM_CandleStoreWithOpenAndClose)->Unit(benchmark::kMillisecond);

void BM_OpenAndCloseMainConnection(benchmark::State& state) {
  db::Connection& c = Database().connection;
  for (auto _ : state) MainDatabaseSession session(c);
}
BENCHMARK(BM_OpenAndCloseMainConnection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
