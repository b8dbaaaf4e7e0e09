// The drawing-object window: an empty panel under the header.
#include "terminal/object_window.h"

#include <QVBoxLayout>

TObjectWindow* ObjectWindow = nullptr;

TObjectWindow::TObjectWindow(QWidget* owner) : ui::FormBase("Chart Objects", 428, 328, owner) {
  setObjectName(QStringLiteral("ObjectWindow"));
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(Client());
  Panel1->setObjectName(QStringLiteral("Panel1"));
  layout->addWidget(Panel1);
}
