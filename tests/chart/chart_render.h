// Charts set up on a fake paint box and rendered into images, for the painting and mouse tests.
#pragma once

#include <QImage>
#include <QPainter>
#include <vector>

#include "chart/chart_ex.h"
#include "support/fake_controls.h"
#include "ui/canvas.h"

namespace testsupport {

inline Candle MakeCandle(int32_t epoch, double open, double high, double low, double close) {
  Candle c;
  c.Epoch = epoch;
  c.Open = open;
  c.High = static_cast<float>(high);
  c.Low = static_cast<float>(low);
  c.Close = static_cast<float>(close);
  return c;
}

// An active chart on a paint box of the given size.
class PaintedChart {
 public:
  PaintedChart(int width, int height) : box(height, width) {
    chart.PaintBox = &box;
    chart.Active = true;
  }

  void SetCandles(std::vector<Candle> candles, int32_t firstVisible = 0) {
    chart.WithCandles([&] {
      chart.Candles = std::move(candles);
      chart.FirstVisible = firstVisible;
    });
  }

  // Paints the chart on a white image of the paint box's size.
  QImage Render() {
    QImage image(static_cast<int>(box.Width()), static_cast<int>(box.Height()), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    {
      ui::Canvas canvas(painter);
      chart.PaintBox1Paint(canvas);
    }
    painter.end();
    return image;
  }

  FakePaintTarget box;
  ChartEx chart;
};

}  // namespace testsupport
