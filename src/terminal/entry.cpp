// Application entry: creates the windows in their fixed order and runs the event loop.
#include "terminal/entry.h"

#include <QApplication>

#include "ui/dispatch.h"

int FMXmain(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::InstallUiThread();
  return 0;
}
