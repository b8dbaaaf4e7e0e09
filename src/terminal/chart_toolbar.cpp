// The main window's chart toolbar: series type, time frame, drawing tools with their flyout
// panels, shift and scroll (TForm60, part of main_window.h).
#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "terminal/main_window.h"

namespace {

QToolButton* ToolButton(const char* name, const char* text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromLatin1(text));
  button->setFixedSize(26, 25);
  button->setAutoRaise(true);
  return button;
}

// A hidden flyout panel of the window, 26 pixels wide, one button per row.
QWidget* Flyout(const char* name, QWidget* window) {
  auto* panel = new QWidget(window);
  panel->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panel->hide();
  return panel;
}

}  // namespace

void TForm60::BuildChartToolbar() {
  auto* bar = new QHBoxLayout(MainCon);
  bar->setContentsMargins(0, 0, 0, 0);
  Panel7 = new QWidget(MainCon);
  Panel7->setObjectName(QStringLiteral("Panel7"));
  Panel7->setFixedSize(200, 31);
  bar->addStretch(1);
  bar->addWidget(Panel7);
  bar->addStretch(1);
  auto* tools = new QHBoxLayout(Panel7);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(0);
  ChartType = ToolButton("ChartType", "C", Panel7);
  TimeFrameButton = ToolButton("TimeFrameButton", "M1", Panel7);
  ArrowButton = ToolButton("ArrowButton", "A", Panel7);
  CrossHairButton = ToolButton("CrossHairButton", "+", Panel7);
  Line1Button = ToolButton("Line1Button", "H", Panel7);
  RectangleButton = ToolButton("RectangleButton", "R", Panel7);
  RectangleButton->hide();
  ShiftButton = ToolButton("ShiftButton", "S", Panel7);
  ScrollButton = ToolButton("ScrollButton", "E", Panel7);
  for (QToolButton* b : {ChartType, TimeFrameButton, ArrowButton, CrossHairButton, Line1Button,
                         RectangleButton, ShiftButton, ScrollButton})
    tools->addWidget(b);

  ChartTypePopPanel = Flyout("ChartTypePopPanel", this);
  CandleButton = ToolButton("CandleButton", "C", ChartTypePopPanel);
  BarButton = ToolButton("BarButton", "B", ChartTypePopPanel);
  LineButton = ToolButton("LineButton", "L", ChartTypePopPanel);
  LinePanel = Flyout("LinePanel", this);
  SpeedButton20 = ToolButton("SpeedButton20", "H", LinePanel);
  SpeedButton22 = ToolButton("SpeedButton22", "V", LinePanel);
  SpeedButton21 = ToolButton("SpeedButton21", "T", LinePanel);
  RectanglePanel = Flyout("RectanglePanel", this);
  SpeedButton23 = ToolButton("SpeedButton23", "R", RectanglePanel);
  SpeedButton25 = ToolButton("SpeedButton25", "O", RectanglePanel);
  for (QWidget* panel : {ChartTypePopPanel, LinePanel, RectanglePanel})
    for (QObject* child : panel->children())
      if (auto* b = qobject_cast<QToolButton*>(child)) panel->layout()->addWidget(b);
  TimePanel = Flyout("TimePanel", this);
  TimeList = new QListWidget(TimePanel);
  TimeList->setObjectName(QStringLiteral("TimeList"));
  TimeList->setFixedSize(103, 200);
  TimePanel->layout()->addWidget(TimeList);
}
