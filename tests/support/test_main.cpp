// Test entry: the application object lives on the main thread, which is the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "concurrency/pool.h"
#include "ui/dispatch.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never the user's own data folder; a test that needs a fresh one sets its own.
  setenv("SARVELION_DATA_HOME", SARVELION_TEST_DATA_HOME, 0);
  QApplication app(argc, argv);
  ui::InstallUiThread();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // No task may still be at work while the process-wide objects are destroyed.
  if (!concurrency::WaitForTasks(std::chrono::seconds(15))) {
    std::fprintf(stderr, "Background tasks still running at exit\n");
    return result == 0 ? 1 : result;
  }
  return result;
}
