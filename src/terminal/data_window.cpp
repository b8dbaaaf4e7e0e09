// The main window's data window: the candle under the pointer, on the side panel's page Panel20
// (TForm60, part of main_window.h).
#include <QLayout>
#include <QVBoxLayout>
#include <cmath>

#include "chart/chart_ex.h"
#include "terminal/main_window.h"
#include "text/price_format.h"
#include "text/time_format.h"

namespace {

constexpr ui::Argb kSeparator = 0xFFD3D3D3;

}  // namespace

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
  DataWindow->SetOnPaint([this](ui::Canvas& canvas) { DataWindowPaint(canvas); });
}

// Repainted at every pointer move over a chart, so it writes no log line.
void TForm60::DataWindowPaint(ui::Canvas& canvas) {
  if (!chart1) return;
  const ChartEx& chart = *chart1;
  const double width = DataWindow->Width();
  auto line = [&](const std::string& text, double centre, double height, double left) {
    canvas.FillText({left, centre - height / 2, width, centre + height / 2}, text, 1.0,
                    ui::TextAlign::Leading, ui::TextAlign::Center);
  };
  const double labelWidth = canvas.TextWidth("DateTime");
  const std::string title = chart.Symbol + "," + chart.TimeFrameName;
  line(title, 15, canvas.TextHeight(title), 5);

  // No candle was under the pointer yet (no candle has epoch 0): the rows stay empty. Prices
  // have the instrument's decimals, as on the chart's price scale.
  const bool hovered = chart.HoverEpoch != 0;
  const std::string pattern = chart.WithCandles([&chart] { return chart.PriceFormat; });
  auto price = [&](double value) { return hovered ? text::FormatPrice(value, pattern) : std::string(); };
  struct Row {
    const char* label;
    std::string value;
  };
  const Row rows[] = {
      {"DateTime", hovered ? text::FormatLocalTime(chart.HoverEpoch, "%d-%b-%Y %H:%M") : std::string()},
      {"Open", price(chart.HoverOpen)},
      {"High", price(chart.HoverHigh)},
      {"Low", price(chart.HoverLow)},
      {"Close", price(chart.HoverClose)}};
  const double valueLeft = std::trunc(labelWidth + 15);
  double centre = 45;
  for (const Row& row : rows) {
    line(row.label, centre, canvas.TextHeight(row.label), 5);
    const double valueHeight = &row == rows ? canvas.TextHeight(row.value) : canvas.TextHeight("1.5");
    line(row.value, centre, valueHeight, valueLeft);
    centre += 30;
  }

  const ui::Argb stroke = canvas.StrokeColor();
  const double thickness = canvas.StrokeThickness();
  canvas.SetStrokeColor(kSeparator);
  canvas.SetStrokeThickness(1);
  for (double y = 30; y <= 180; y += 30) canvas.DrawLine({0, y}, {width, y});
  canvas.SetStrokeColor(stroke);
  canvas.SetStrokeThickness(thickness);
}
