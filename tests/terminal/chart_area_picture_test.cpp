// The chart area as a user sees it: three tabs over a chart with cached candles, the time-frame
// flyout open under the toolbar, and the data window reading the candle under the pointer. With
// SARVELION_PICTURE_DIR set, the picture is written there as chart_area.png.
#include <gtest/gtest.h>

#include <QSplitter>
#include <QToolButton>
#include <cstdlib>

#include "chart_area_fixture.h"

using testsupport::ChartAreaTest;
using testsupport::Click;
using testsupport::StoreChart;

namespace {

TEST_F(ChartAreaTest, TheChartAreaWithThreeTabsAnOpenFlyoutAndTheDataWindow) {
  testsupport::CacheRisingCandles("Quotex", "EURUSD", 300, 120);
  StoreChart({.ChartId = "p1", .Symbol = "GBPUSD", .SymbolValue = "GBPUSD", .TimeFrame = 60});
  StoreChart({.ChartId = "p2", .Symbol = "AUDCAD", .SymbolValue = "AUDCAD", .TimeFrame = 600});
  StoreChart({.ChartId = "p3", .Symbol = "EURUSD", .SymbolValue = "EURUSD", .TimeFrame = 300});
  window().resize(1280, 720);
  LoadChartArea();
  Click(window().SpeedButton9);
  window().Splitter3->setSizes({220, 1060});
  testsupport::PumpFor(std::chrono::milliseconds(50));
  ASSERT_TRUE(window().Panel20->isVisible());
  ASSERT_NE(chart1, nullptr);

  testsupport::Painted(window().PaintBox1);
  const QPoint over(window().PaintBox1->width() / 2, window().PaintBox1->height() / 2);
  testsupport::MoveTo(window().PaintBox1, over);
  ASSERT_GT(chart1->HoverEpoch, 0);
  Click(window().TimeFrameButton);
  ASSERT_TRUE(window().TimePanel->isVisible());
  testsupport::PumpFor(std::chrono::milliseconds(50));

  const QImage picture = testsupport::Painted(&window());
  // The open flyout is drawn over the chart, below the time-frame button.
  const QPoint flyout = window().TimePanel->mapTo(&window(), QPoint(0, 0));
  EXPECT_EQ(flyout,
            window().TimeFrameButton->mapTo(&window(), QPoint(0, window().TimeFrameButton->height() + 6)));
  const QImage panel = picture.copy(QRect(flyout, window().TimePanel->size()));
  EXPECT_EQ(panel, testsupport::Painted(window().TimePanel));
  EXPECT_EQ(myclass->Charts.Get().size(), 3u);

  if (const char* folder = std::getenv("SARVELION_PICTURE_DIR")) {
    EXPECT_TRUE(picture.save(QString::fromLocal8Bit(folder) + QStringLiteral("/chart_area.png")));
  }
}

}  // namespace
