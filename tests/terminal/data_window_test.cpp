// The data window: the shown chart's symbol and time frame, and the candle under the pointer
// with its local time and its instrument's decimals, painted without a log line; empty rows until
// a candle was under the pointer.
#include <gtest/gtest.h>

#include <QPainter>
#include <QSplitter>

#include "chart_area_fixture.h"
#include "support/time_zone.h"

using testsupport::ChartAreaTest;
using testsupport::Click;
using testsupport::Painted;
using testsupport::StoreChart;

namespace {

// What the data window should show: each text at the place its row gives it.
QImage Expected(const QImage& actual, QRgb background, const std::vector<std::string>& texts) {
  QImage image(actual.size(), QImage::Format_ARGB32);
  image.fill(background);
  QPainter painter(&image);
  ui::Canvas canvas(painter);
  const double width = image.width();
  const double valueLeft = std::trunc(canvas.TextWidth("DateTime") + 15);
  auto line = [&](const std::string& text, double centre, double height, double left) {
    canvas.FillText({left, centre - height / 2, width, centre + height / 2}, text, 1.0,
                    ui::TextAlign::Leading, ui::TextAlign::Center);
  };
  line(texts[0], 15, canvas.TextHeight(texts[0]), 5);
  const char* labels[] = {"DateTime", "Open", "High", "Low", "Close"};
  for (int row = 0; row < 5; ++row) {
    const double centre = 45 + 30 * row;
    line(labels[row], centre, canvas.TextHeight(labels[row]), 5);
    const std::string& value = texts[static_cast<std::size_t>(row) + 1];
    line(value, centre, row == 0 ? canvas.TextHeight(value) : canvas.TextHeight("1.5"), valueLeft);
  }
  return image;
}

// Compares the rows' bands, between the separators.
void ExpectSameBands(const QImage& actual, const QImage& expected) {
  for (int band = 0; band < 6; ++band)
    for (int y = band * 30 + 2; y < band * 30 + 29; ++y)
      for (int x = 0; x < actual.width(); ++x)
        ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
}

TEST_F(ChartAreaTest, TheDataWindowDrawsNothingWithoutAShownChart) {
  window().Panel20->show();
  window().Splitter3->setSizes({240, 1000});
  testsupport::PumpFor(std::chrono::milliseconds(20));
  const QImage image = Painted(window().DataWindow);
  ASSERT_GT(image.width(), 100);
  EXPECT_EQ(testsupport::InkIn(image, image.rect(), image.pixel(0, 0)), 0);
}

TEST_F(ChartAreaTest, TheDataWindowShowsTheCandleUnderThePointerWithoutALogLine) {
  const testsupport::ScopedTimeZone utc("UTC");
  // A five-decimal instrument and a two-decimal one; the first candle opens at 1.1006 and closes
  // at 1.1015, 0.0005 beyond both.
  const struct {
    const char* symbol;
    int32_t digits;
    std::vector<std::string> values;
  } cases[] = {{"EURUSD", 5, {"14-Nov-2023 22:13", "1.10060", "1.10200", "1.10010", "1.10150"}},
               {"XAUUSD", 2, {"14-Nov-2023 22:13", "1.10", "1.10", "1.10", "1.10"}}};
  for (const auto& c : cases) {
    testsupport::CacheRisingCandles("Quotex", c.symbol, 600, 40);
    StoreChart({.ChartId = c.symbol,
                .Symbol = c.symbol,
                .SymbolValue = c.symbol,
                .TimeFrame = 600,
                .ScrollToEnd = false,
                .Digit = c.digits});
  }
  LoadChartArea();
  window().Panel20->show();
  window().Splitter3->setSizes({240, 1000});
  testsupport::PumpFor(std::chrono::milliseconds(20));
  QRgb background = 0;

  for (std::size_t tab = 0; tab < 2; ++tab) {
    const auto& c = cases[tab];
    SCOPED_TRACE(c.symbol);
    Click(window().TabHeader1, TabCentre(tab));
    ASSERT_NE(chart1, nullptr);
    ASSERT_EQ(chart1->Symbol, c.symbol);
    const std::string title = std::string(c.symbol) + ",Minute10";

    // Before any candle was under the pointer: the labels, and no values.
    const QImage blank = Painted(window().DataWindow);
    background = blank.pixel(blank.width() - 2, 20);
    ExpectSameBands(blank, Expected(blank, background, {title, "", "", "", "", ""}));
    // The separators below each row.
    for (int y : {30, 60, 90, 120, 150, 180}) EXPECT_EQ(blank.pixel(blank.width() / 2, y), 0xFFD3D3D3u) << y;

    // The pointer over the first candle.
    Painted(window().PaintBox1);
    const std::size_t entries = GundraLog->Entries.size();
    testsupport::MoveTo(window().PaintBox1, QPoint(5, 100));
    ASSERT_EQ(chart1->HoverEpoch, 1700000000);
    const QImage shown = Painted(window().DataWindow);
    std::vector<std::string> texts{title};
    texts.insert(texts.end(), c.values.begin(), c.values.end());
    ExpectSameBands(shown, Expected(shown, background, texts));
    Painted(window().DataWindow);
    EXPECT_EQ(GundraLog->Entries.size(), entries);
  }
}

}  // namespace
