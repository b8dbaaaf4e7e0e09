// A data folder of a test's own (SARVELION_DATA_HOME) with data.db prepared as the start prepares
// it, the session state's main connection while it lives.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/local_database.h"
#include "core/static.h"
#include "db/connection.h"
#include "sys/settings.h"

namespace testsupport {

class PreparedDataHome {
 public:
  // The folder, named after name and this process, is made anew under the temporary directory.
  explicit PreparedDataHome(const std::string& name)
      : previous_(sys::Setting("SARVELION_DATA_HOME")),
        folder_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    setenv("SARVELION_DATA_HOME", folder_.c_str(), 1);
    sys::ReloadSettings();
    SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
    ready_ = PrepareMainDatabase(database_, error_);
    if (ready_) myclass->Database = &database_;
  }
  // The main connection is forgotten, the data home set back, and the folder removed.
  ~PreparedDataHome() {
    if (myclass->Database == &database_) myclass->Database = nullptr;
    SetTemplatePauseForTesting({});
    setenv("SARVELION_DATA_HOME", previous_.c_str(), 1);
    sys::ReloadSettings();
    std::filesystem::remove_all(folder_);
  }
  PreparedDataHome(const PreparedDataHome&) = delete;
  PreparedDataHome& operator=(const PreparedDataHome&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }

 private:
  std::string previous_;
  std::filesystem::path folder_;
  db::Connection database_;
  bool ready_ = false;
  std::string error_;
};

}  // namespace testsupport
