// The chart's menu in the main window: a right click on the chart opens it through the
// platform's event path and leaves no drag behind, whatever the menu does with the release; with
// no chart shown the menu still opens, without "Properties".
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <cstdlib>

#include "chart/chart_object.h"
#include "chart_area_fixture.h"

using testsupport::Answered;
using testsupport::ChartAreaTest;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::StoreChart;

namespace {

// With SARVELION_PICTURE_DIR set and a real X screen (QT_QPA_PLATFORM=xcb), saves the whole
// screen there, menus included.
void SaveScreen(const char* name) {
  const char* folder = std::getenv("SARVELION_PICTURE_DIR");
  if (!folder) return;
  PumpFor(std::chrono::milliseconds(200));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0).save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

class ChartMenuTest : public ChartAreaTest {
 protected:
  // Mouse events enter through the window as the platform delivers them, so that a right press
  // also brings the context-menu event that opens the chart's menu.
  QWindow* Handle() { return window().windowHandle(); }
  QPoint OnChart(QPoint at) { return window().PaintBox1->mapTo(&window(), at); }
  void Press(Qt::MouseButton button, QPoint at) { QTest::mousePress(Handle(), button, {}, OnChart(at)); }
  void Release(Qt::MouseButton button, QPoint at) { QTest::mouseRelease(Handle(), button, {}, OnChart(at)); }
  void MoveTo(QPoint at) { QTest::mouseMove(Handle(), OnChart(at)); }

  // A right click on the chart at `at`: the menu opens at the press and takes the release; it
  // goes away with Escape, as a user dismisses it.
  void RightClickAndDismiss(QPoint at, const char* picture = nullptr) {
    QMenu* menu = window().ChartPopup;
    Press(Qt::RightButton, at);
    ASSERT_TRUE(PumpUntil([menu] { return menu->isVisible(); }));
    if (picture) SaveScreen(picture);
    Release(Qt::RightButton, at);
    PumpFor(std::chrono::milliseconds(10));
    if (menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([menu] { return !menu->isVisible(); }));
  }

  // The stored chart with enough cached candles to pan, shown and painted once.
  void ShowChartWithCandles() {
    testsupport::CacheRisingCandles("Quotex", "EURUSD", 300, 400);
    StoreChart({.ChartId = "menu"});
    LoadChartArea();
    ASSERT_NE(chart1, nullptr);
    testsupport::Painted(window().PaintBox1);
    ASSERT_GT(chart1->VisibleCount, 10);
    ASSERT_GT(chart1->FirstVisible, 10);
  }
};

TEST_F(ChartMenuTest, MovesAfterTheChartMenuClosedNeitherPanNorDrag) {
  ShowChartWithCandles();
  const QPoint middle = window().PaintBox1->rect().center();
  const int32_t first = chart1->FirstVisible;

  RightClickAndDismiss(middle, "chart_menu.png");
  for (int step = 1; step <= 4; ++step) MoveTo(middle + QPoint(60 * step, 0));
  EXPECT_EQ(chart1->FirstVisible, first);
  EXPECT_FALSE(chart1->PointerDown);

  // A selected horizontal line under a right click stays where it is.
  testsupport::Click(window().Line1Button);
  ASSERT_EQ(chart1->Tool, DrawingTool::HorizontalLine);
  Press(Qt::LeftButton, middle);
  Release(Qt::LeftButton, middle);
  ASSERT_EQ(chart1->Objects.size(), 1u);
  const ChartObject& line = *chart1->Objects.front();
  ASSERT_TRUE(line.Selected);
  const double placedAt = line.Y1;
  // Hovering the selected line arms its move, as before a drag (the platform drops a move that
  // does not move).
  MoveTo(middle + QPoint(2, 1));
  ASSERT_EQ(chart1->EditMode, EditMode::Move);

  RightClickAndDismiss(middle);
  for (int step = 1; step <= 4; ++step) MoveTo(middle + QPoint(0, 25 * step));
  EXPECT_EQ(line.Y1, placedAt);
  EXPECT_EQ(chart1->FirstVisible, first);

  // A left drag to the right, away from the line, still pans to older candles afterwards.
  Press(Qt::LeftButton, middle + QPoint(0, 60));
  for (int step = 1; step <= 3; ++step) MoveTo(middle + QPoint(40 * step, 60));
  Release(Qt::LeftButton, middle + QPoint(120, 60));
  EXPECT_EQ(line.Y1, placedAt);
  EXPECT_LT(chart1->FirstVisible, first);
}

TEST_F(ChartMenuTest, WithNoChartShownTheMenuOpensWithoutProperties) {
  ASSERT_EQ(chart1, nullptr);
  const QPoint middle = window().PaintBox1->rect().center();
  Press(Qt::RightButton, middle);
  QMenu* menu = window().ChartPopup;
  ASSERT_TRUE(PumpUntil([menu] { return menu->isVisible(); }));
  Release(Qt::RightButton, middle);
  SaveScreen("chart_menu_no_chart.png");
  EXPECT_FALSE(window().PropertiesMenu->isEnabled());
  ASSERT_TRUE(testsupport::ClickMenuItem(menu, "Bot"));
  EXPECT_EQ(Answered().ModalWindows, std::vector<std::string>{"BotWindow"});

  // Once a chart is shown, "Properties" is there again.
  StoreChart({.ChartId = "later"});
  LoadChartArea();
  ASSERT_NE(chart1, nullptr);
  RightClickAndDismiss(middle);
  EXPECT_TRUE(window().PropertiesMenu->isEnabled());
}

}  // namespace
