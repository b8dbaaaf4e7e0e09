// A fresh data.db under a temporary data home for a benchmark program's run.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/local_database.h"
#include "db/connection.h"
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
