// The main window's chart area: the tab strip over the chart paint box, the time frames and the
// stored chart layouts (TForm60, part of main_window.h).
#include <QMenu>
#include <QVBoxLayout>

#include "terminal/main_window.h"

void TForm60::BuildChartArea() {
  auto* area = new QVBoxLayout(ChartSlot);
  area->setContentsMargins(0, 0, 0, 0);
  area->setSpacing(0);
  Panel12 = new QWidget(ChartSlot);
  Panel12->setObjectName(QStringLiteral("Panel12"));
  Panel12->setFixedHeight(25);
  auto* strip = new QVBoxLayout(Panel12);
  strip->setContentsMargins(0, 0, 0, 0);
  TabHeader1 = new ui::PaintBox(Panel12);
  TabHeader1->setObjectName(QStringLiteral("TabHeader1"));
  strip->addWidget(TabHeader1);
  area->addWidget(Panel12);
  PaintBox1 = new ui::PaintBox(ChartSlot);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  area->addWidget(PaintBox1, 1);
  CloseChartPopupMenu = new QMenu(this);
  CloseChartPopupMenu->setObjectName(QStringLiteral("CloseChartPopupMenu"));
  CloseChartMenu = CloseChartPopupMenu->addAction(QStringLiteral("Close"));
  CloseChartMenu->setObjectName(QStringLiteral("CloseChartMenu"));
}

// Temporary until the chart list lands: the start-up calls these, and they leave the window as
// it is.
void TForm60::LoadTimeFrames() {}
void TForm60::LoadChartBasedOnBrokerType() {}
void TForm60::SetChartToTimeFrame() {}
ChartEx* TForm60::NewChar(bool, bool, const std::string&, const std::string&, const std::string&,
                          const std::string&, int32_t, const std::string&, int32_t, double, int32_t,
                          const std::string&, const std::string&, bool, bool, double, bool) {
  return nullptr;
}
