// The main window's data window: the candle under the pointer, on the side panel's page Panel20
// (TForm60, part of main_window.h).
#include <QLayout>
#include <QVBoxLayout>

#include "terminal/main_window.h"

void TForm60::BuildDataWindow() {
  Panel20 = new QWidget(Panel6);
  Panel20->setObjectName(QStringLiteral("Panel20"));
  auto* page = new QVBoxLayout(Panel20);
  page->setContentsMargins(0, 0, 0, 0);
  DataWindow = new ui::PaintBox(Panel20);
  DataWindow->setObjectName(QStringLiteral("DataWindow"));
  DataWindow->setFixedHeight(181);
  page->addWidget(DataWindow);
  page->addStretch(1);
  Panel20->hide();
  Panel6->layout()->addWidget(Panel20);
}
