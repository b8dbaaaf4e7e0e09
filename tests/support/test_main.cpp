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

namespace {

// The test library skips the tests of a suite whose set-up failed (a peer that could not start),
// and ctest counts a skip as no failure: each such test fails instead, with the set-up's words.
// A test that skips itself on purpose stays skipped.
class SuiteSetUpFailures : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (!suite || !test.result()->Skipped()) return;
    const ::testing::TestResult& setUp = suite->ad_hoc_test_result();
    for (int i = 0; i < setUp.total_part_count(); ++i) {
      const ::testing::TestPartResult& part = setUp.GetTestPartResult(i);
      if (!part.failed()) continue;
      ADD_FAILURE_AT(part.file_name() ? part.file_name() : "(unknown file)", part.line_number())
          << "not run: the set-up of " << suite->name() << " failed:\n"
          << part.message();
    }
  }
};

}  // namespace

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
  // After the printer, so that it hears of the end first (ends go in reverse) and prints the
  // failures added here as the test's own.
  ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpFailures);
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
