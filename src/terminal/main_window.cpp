// The main window: charts, grids, trade panels and menus.
#include "terminal/main_window.h"

TForm60* Form60 = nullptr;

TForm60::TForm60(QWidget* owner) : ui::FormBase("Sarvelion", 1280, 720, owner) {
  setObjectName(QStringLiteral("Form60"));
}
