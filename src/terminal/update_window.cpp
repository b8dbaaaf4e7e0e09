// The update window: checks for a newer program version.
#include "terminal/update_window.h"

TUpdateWindow1* UpdateWindow1 = nullptr;

TUpdateWindow1::TUpdateWindow1(QWidget* owner) : ui::FormBase("Update", 380, 288, owner) {
  setObjectName(QStringLiteral("UpdateWindow1"));
}
