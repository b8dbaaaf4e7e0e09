// A fresh data.db under a temporary data home for a benchmark program's run, and a chart's candle
// cache write to load it with.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/database_statements.h"
#include "core/local_database.h"
#include "db/connection.h"
#include "db/query.h"
#include "sys/settings.h"

class BenchDatabase {
 public:
  BenchDatabase() {
    home_ = std::filesystem::temp_directory_path() / ("sarvelion-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    setenv("SARVELION_DATA_HOME", home_.c_str(), 1);
    sys::ReloadSettings();
    SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
    std::string error;
    if (!PrepareMainDatabase(connection, error)) {
      std::cerr << error << '\n';
      std::exit(1);
    }
  }
  ~BenchDatabase() { std::filesystem::remove_all(home_); }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  db::Connection connection;

 private:
  std::filesystem::path home_;
};

// The candles a chart caches.
inline constexpr int kBenchCandles = 600;

// Stores kBenchCandles cached candles of R_50 at 60 s as a chart stores its history: the old ones
// deleted, the new ones inserted in one transaction.
inline void StoreBenchCandles(db::Connection& c) {
  c.Execute(statements::kLiveChartCandleDeleteBinary,
            {{"Symbol", std::string("R_50")}, {"TimeFrame", int64_t{60}}});
  db::Transaction transaction(c);
  db::Query insert(c);
  for (int i = 0; i < kBenchCandles; ++i) {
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
