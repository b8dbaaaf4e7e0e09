// The start-up bench's yardstick: a plain Qt Widgets window of the main window's size, shown, its
// first frame reported as the terminal's is.
#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "paint_probe.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int64_t startedAt = bench::StartedAtArgument(argc, argv);
  bench::ReportStage("main", startedAt);
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1280, 720);
  bench::ReportFirstFrame(&window, startedAt);
  window.show();
  return QApplication::exec();
}
