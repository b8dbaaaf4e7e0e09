// Local database figures: storing a chart's 600 cached candles in one transaction on the
// encrypted file, with and without opening the main connection around it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bench_database.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "db/connection.h"
#include "db/query.h"
#include "sys/settings.h"

namespace {

constexpr int kCandles = 600;

BenchDatabase& Database() {
  static BenchDatabase database;
  return database;
}

void StoreCandles(db::Connection& c) {
  c.Execute(statements::kLiveChartCandleDeleteBinary,
            {{"Symbol", std::string("R_50")}, {"TimeFrame", int64_t{60}}});
  db::Transaction transaction(c);
  db::Query insert(c);
  for (int i = 0; i < kCandles; ++i) {
    insert.SetSQL(statements::kLiveChartCandleInsertBinary);
    insert.BindText("Symbol", "R_50");
    insert.BindInteger("TimeFrame", 60);
    insert.BindText("AccountType", "Demo");
    insert.BindFloat("Close", 100.25 + i);
    insert.BindFloat("High", 101.5 + i);
    insert.BindInteger("Epoch", 1700000000 + 60 * i);
    insert.BindFloat("Low", 99.75 + i);
    insert.BindFloat("Open", 100.0 + i);
    insert.ExecSQL();
  }
  transaction.Commit();
}

void BM_CandleInsertsInOneTransaction(benchmark::State& state) {
  db::Connection& c = Database().connection;
  MainDatabaseSession session(c);
  for (auto _ : state) StoreCandles(c);
  state.SetItemsProcessed(state.iterations() * kCandles);
}
BENCHMARK(BM_CandleInsertsInOneTransaction)->Unit(benchmark::kMillisecond);

void BM_CandleStoreWithOpenAndClose(benchmark::State& state) {
  db::Connection& c = Database().connection;
  for (auto _ : state) {
    MainDatabaseSession session(c);
    StoreCandles(c);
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
