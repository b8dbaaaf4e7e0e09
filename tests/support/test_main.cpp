// Test entry: the application object lives on the main thread, which is the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "concurrency/pool.h"
#include "ui/dispatch.h"

#if defined(__SANITIZE_ADDRESS__)
// The address build carries the undefined-behaviour checks: a finding fails the test, with the
// frames that led to it, instead of scrolling past in its output.
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}
#endif

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never the user's own data folder, nor another test program's: ctest runs several at once, and
  // two main windows preparing one data.db trip each other. A test that needs a fresh one sets its
  // own.
  std::string ownHome;
  if (!std::getenv("SARVELION_DATA_HOME")) {
    std::filesystem::create_directories(SARVELION_TEST_DATA_HOME);
    std::string pattern = std::string(SARVELION_TEST_DATA_HOME) + "/run-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    ownHome = pattern;
    setenv("SARVELION_DATA_HOME", ownHome.c_str(), 1);
  }
  QApplication app(argc, argv);
  ui::InstallUiThread();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // No task may still be at work while the process-wide objects are destroyed.
  if (!concurrency::WaitForTasks(std::chrono::seconds(15))) {
    std::fprintf(stderr, "Background tasks still running at exit\n");
    return result == 0 ? 1 : result;
  }
  std::error_code ignored;
  if (!ownHome.empty()) std::filesystem::remove_all(ownHome, ignored);
  return result;
}
