// Test entry: the application object lives on the main thread, which is the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/dispatch.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never the user's own data folder; a test that needs a fresh one sets its own.
  setenv("SARVELION_DATA_HOME", SARVELION_TEST_DATA_HOME, 0);
  QApplication app(argc, argv);
  ui::InstallUiThread();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
