// The stand-alone history grid window: a copy of the history grid's layout; never shown.
#include "terminal/history_grid_window.h"

TForm74* Form74 = nullptr;

TForm74::TForm74(QWidget* owner) : ui::FormBase("", 640, 480, owner) {
  setObjectName(QStringLiteral("Form74"));
}
