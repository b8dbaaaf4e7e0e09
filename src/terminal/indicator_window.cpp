// The indicator window: an empty panel under the header.
#include "terminal/indicator_window.h"

TIndicatorWindow* IndicatorWindow = nullptr;

TIndicatorWindow::TIndicatorWindow(QWidget* owner) : ui::FormBase("Chart Objects", 428, 328, owner) {
  setObjectName(QStringLiteral("IndicatorWindow"));
}
