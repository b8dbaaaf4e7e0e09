// The main window's owner-drawn grids: log, history, open orders, positions and the symbol
// picker, each a paint box with its scroll bar (TForm60, part of main_window.h).
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "terminal/main_window.h"

namespace {

// A paint box with its vertical scroll bar at the right, inside page.
void GridWithBar(QWidget* page, const char* gridName, ui::PaintBox*& grid, const char* barName,
                 QScrollBar*& bar) {
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  grid = new ui::PaintBox(page);
  grid->setObjectName(QString::fromLatin1(gridName));
  bar = new QScrollBar(Qt::Vertical, page);
  bar->setObjectName(QString::fromLatin1(barName));
  bar->hide();
  layout->addWidget(grid, 1);
  layout->addWidget(bar);
}

QWidget* Page(const char* name, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QString::fromLatin1(name));
  return page;
}

}  // namespace

void TForm60::BuildGridArea() {
  auto* area = new QVBoxLayout(GridSlot);
  area->setContentsMargins(0, 0, 0, 0);
  PositionTab = new QTabWidget(GridSlot);
  PositionTab->setObjectName(QStringLiteral("PositionTab"));
  area->addWidget(PositionTab);
  TabItem5 = Page("TabItem5", PositionTab);
  TabItem6 = Page("TabItem6", PositionTab);
  TabItem7 = Page("TabItem7", PositionTab);
  TabItem4 = Page("TabItem4", PositionTab);
  GridWithBar(TabItem5, "OrderGrid", OrderGrid, "OrderGridBar", OrderGridBar);
  GridWithBar(TabItem6, "HistoryOrderGrid", HistoryOrderGrid, "HistoryOrderGridBar", HistoryOrderGridBar);
  GridWithBar(TabItem7, "LogGrid", LogGrid, "LogGridBar", LogGridBar);
  GridWithBar(TabItem4, "PositionGrid", PositionGrid, "PositionGridBar", PositionGridBar);
  PositionTab->addTab(TabItem5, QStringLiteral("Orders"));
  PositionTab->addTab(TabItem6, QStringLiteral("History"));
  PositionTab->addTab(TabItem7, QStringLiteral("Log"));
  // The positions tab is hidden by the layout.
  TabItem4->hide();

  Panel24 = Page("Panel24", this);
  auto* picker = new QVBoxLayout(Panel24);
  picker->setContentsMargins(0, 0, 0, 0);
  Panel25 = Page("Panel25", Panel24);
  picker->addWidget(Panel25);
  GridWithBar(Panel25, "SymbolGrid", SymbolGrid, "SymbolGridBar", SymbolGridBar);
  Panel24->resize(250, 300);
  Panel24->hide();
}

// Temporary until the grids land: nothing is rescaled.
void TForm60::OnResize() {}
