// The indicator window: an empty panel under the header.
#include "terminal/indicator_window.h"

#include <QVBoxLayout>

TIndicatorWindow* IndicatorWindow = nullptr;

TIndicatorWindow::TIndicatorWindow(QWidget* owner) : ui::FormBase("Indicators", 428, 328, owner) {
  setObjectName(QStringLiteral("IndicatorWindow"));
  // The client area gets a layout with zero margins, so Panel1 spans it edge to edge and resizes
  // with the window.
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(Client());
  Panel1->setObjectName(QStringLiteral("Panel1"));
  layout->addWidget(Panel1);
}
