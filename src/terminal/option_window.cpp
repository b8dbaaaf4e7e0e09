// The options window: edits the trading options.
#include "terminal/option_window.h"

TOptionWindow* OptionWindow = nullptr;

TOptionWindow::TOptionWindow(QWidget* owner) : ui::FormBase("Options", 500, 500, owner) {
  setObjectName(QStringLiteral("OptionWindow"));
}
