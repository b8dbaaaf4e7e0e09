// The drawing-object window: an empty panel under the header.
#include "terminal/object_window.h"

TObjectWindow* ObjectWindow = nullptr;

TObjectWindow::TObjectWindow(QWidget* owner) : ui::FormBase("Chart Objects", 428, 328, owner) {
  setObjectName(QStringLiteral("ObjectWindow"));
}
