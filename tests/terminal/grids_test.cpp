// The owner-drawn grids of the main window: rows and scroll offsets, the wheel, column drags with
// their 70-pixel minimum, hover and pressed marks, the order footer, the symbol picker's chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <numeric>

#include "chart/chart_ex.h"
#include "terminal/grid_painter.h"
#include "window_fixture.h"

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

void AddOrders(int count) {
  for (int i = 0; i < count; ++i) {
    auto order = std::make_unique<OrdersListView>();
    order->OrderId = std::to_string(i + 1);
    order->Symbol = "EURUSD";
    order->Type = i % 2 ? "PUT" : "CALL";
    order->Amount = 10;
    order->Profit = (i + 1) * 0.5;
    OrderViewModel->Add(order);
  }
}

void Wheel(QWidget* widget, int delta) {
  const QPointF at(10, 40);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

bool IsGridFill(QRgb pixel) {
  return qRed(pixel) == 0xD3 && qGreen(pixel) == 0xD3 && qBlue(pixel) == 0xD3;
}

TEST(GridGeometry, RowsColumnsAndBoundaries) {
  // 172 pixels: 6 rows, or 5 above the order grid's footer.
  EXPECT_EQ(grids::RowsShown({600, 172}, grids::LogLook()), 6u);
  EXPECT_EQ(grids::RowsShown({600, 172}, grids::OrderLook(false)), 6u);
  EXPECT_EQ(grids::RowsShown({600, 172}, grids::OrderLook(true)), 5u);
  EXPECT_EQ(grids::RowsShown({600, 20}, grids::OrderLook(true)), 0u);

  const std::vector<float> widths{100, 100, 100};
  struct Case {
    float x;
    int boundary;
    int column;
  };
  for (const Case& c : {Case{96, 0, 0}, Case{95, -1, 0}, Case{104, 0, 1}, Case{105, -1, 1}, Case{201, 1, 2},
                        Case{299, -1, 2}, Case{300, -1, -1}, Case{350, -1, -1}}) {
    EXPECT_EQ(grids::BoundaryNear(widths, 2, c.x), c.boundary) << c.x;
    EXPECT_EQ(grids::ColumnAt(widths, c.x), c.column) << c.x;
  }

  std::vector<float> drag{100, 100, 100};
  EXPECT_FALSE(grids::DragBoundary(drag, 0, 31));   // right neighbour would be 69
  EXPECT_FALSE(grids::DragBoundary(drag, 0, -31));  // column itself would be 69
  EXPECT_TRUE(grids::DragBoundary(drag, 0, 30));
  EXPECT_EQ(drag, (std::vector<float>{130, 70, 100}));
  EXPECT_FALSE(grids::DragBoundary(drag, 2, 1));  // the last column's edge is no handle
}

TEST(GridFooter, BalanceAndProfitTexts) {
  EXPECT_EQ(grids::BalanceText(1250.5, "USD"), "1250.50 USD");
  EXPECT_EQ(grids::ProfitText(-3.2, "EUR"), "\u20AC-3.20");
  EXPECT_EQ(grids::ProfitText(-3.2, "USD"), "$-3.20");
  EXPECT_EQ(grids::ProfitText(0.004, "GBP"), "$0.00");
  // A Deriv account shows its own balance, a Quotex account the Quotex one.
  EXPECT_EQ(grids::FooterBalanceText("Binary", 10000, 0, "USD"), "10000.00 USD");
  EXPECT_EQ(grids::FooterBalanceText("Quotex", 10000, 42.25, "USD"), "42.25 USD");
}

using GridsTest = testsupport::WindowTest;

TEST_F(GridsTest, OrderRowsAreTheScrolledOnesAndTheFooterSumsEveryOrder) {
  AddOrders(12);
  const grids::GridRows rows = grids::OrderRows(*OrderViewModel, 2, 5);
  ASSERT_EQ(rows.cells.size(), 5u);
  EXPECT_EQ(rows.cells.front()[0], "3");
  EXPECT_EQ(rows.cells.back()[0], "7");
  EXPECT_EQ(rows.cells.front()[3], "10");
  EXPECT_EQ(rows.cells.front()[9], "1.5");
  EXPECT_EQ(rows.total, 12u);
  // Every open order counts, in double precision: 0.5 + 1 + ... + 6.
  EXPECT_DOUBLE_EQ(rows.profitSum, 39.0);
}

TEST_F(GridsTest, WheelScrollsOneRowPerNotchWithinTheBar) {
  auto* grid = Find<ui::PaintBox>("OrderGrid");
  auto* bar = Find<QScrollBar>("OrderGridBar");
  AddOrders(12);
  ASSERT_TRUE(PumpUntil([bar] { return bar->isVisible(); }));
  Wheel(grid, -120);
  EXPECT_EQ(bar->value(), 25);
  Wheel(grid, 0);
  EXPECT_EQ(bar->value(), 25);
  Wheel(bar, -120);  // the wheel over the scroll bar scrolls the same way
  EXPECT_EQ(bar->value(), 50);
  for (int i = 0; i < 20; ++i) Wheel(grid, -120);
  EXPECT_EQ(bar->value(), bar->maximum());
  for (int i = 0; i < 20; ++i) Wheel(grid, 120);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(GridsTest, PressedAndHoveredMarksStayOnTheirOrderWhenScrolling) {
  auto* grid = Find<ui::PaintBox>("OrderGrid");
  auto* bar = Find<QScrollBar>("OrderGridBar");
  AddOrders(12);
  ASSERT_TRUE(PumpUntil([bar] { return bar->isVisible(); }));
  QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(3, 60));  // screen row 2: the second order
  EXPECT_TRUE(Window().OrderGridDown);
  QImage image = Painted(grid);
  EXPECT_TRUE(IsGridFill(image.pixel(3, 55)));
  EXPECT_FALSE(IsGridFill(image.pixel(3, 30)));

  Wheel(grid, -120);  // the second order is now on screen row 1
  image = Painted(grid);
  EXPECT_TRUE(IsGridFill(image.pixel(3, 30)));
  EXPECT_FALSE(IsGridFill(image.pixel(3, 55)));

  // The hover mark is lighter than the pressed one and goes when the pointer leaves.
  QTest::mouseMove(grid, QPoint(3, 85));
  image = Painted(grid);
  const QRgb hovered = image.pixel(3, 80);
  EXPECT_FALSE(IsGridFill(hovered));
  EXPECT_LT(qRed(hovered), qRed(image.pixel(3, 55)));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(grid, &leave);
  EXPECT_FALSE(Window().OrderGridHover);
  EXPECT_EQ(Painted(grid).pixel(3, 80), image.pixel(3, 55));
}

TEST_F(GridsTest, PointingPastTheListedOrdersMarksNoRow) {
  auto* grid = Find<ui::PaintBox>("OrderGrid");
  AddOrders(2);
  QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(3, 85));  // screen row 3
  const QImage image = Painted(grid);
  EXPECT_FALSE(IsGridFill(image.pixel(3, 80)));
}

TEST_F(GridsTest, HeaderDragMovesOneBoundaryAndKeepsSeventyPixels) {
  auto* grid = Find<ui::PaintBox>("HistoryOrderGrid");
  Window().PositionTab->setCurrentWidget(Window().TabItem6);
  ASSERT_TRUE(PumpUntil([grid] { return grid->isVisible(); }));
  auto& widths = Window().HColumnWidths;
  const std::array<float, 10> before = widths;
  const float total = std::accumulate(widths.begin(), widths.end(), 0.0f);
  const int start = static_cast<int>(std::lround(before[0])) - 3;  // 3 pixels left of the boundary

  QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(start, 10));
  EXPECT_TRUE(Window().HResizing);
  EXPECT_EQ(Window().HSelectedHeaderIndex, 0);
  EXPECT_EQ(grid->cursor().shape(), Qt::SplitHCursor);
  QTest::mouseMove(grid, QPoint(start + 20, 10));
  EXPECT_FLOAT_EQ(widths[0], before[0] + 20);
  EXPECT_FLOAT_EQ(widths[1], before[1] - 20);
  // A step that would leave the right neighbour under 70 pixels changes nothing ...
  const float room = widths[1] - 70;
  QTest::mouseMove(grid, QPoint(start + 20 + static_cast<int>(room) + 2, 10));
  EXPECT_FLOAT_EQ(widths[0], before[0] + 20);
  // ... and the drag goes on from the last accepted position.
  QTest::mouseMove(grid, QPoint(start + 25, 10));
  EXPECT_FLOAT_EQ(widths[0], before[0] + 25);
  EXPECT_FLOAT_EQ(std::accumulate(widths.begin(), widths.end(), 0.0f), total);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(start + 25, 10));
  EXPECT_FALSE(Window().HResizing);
  EXPECT_EQ(Window().HSelectedHeaderIndex, -1);
  EXPECT_EQ(grid->cursor().shape(), Qt::ArrowCursor);

  // 5 pixels from a boundary is too far for a drag; a header press past the last column marks none.
  const int boundary = static_cast<int>(std::ceil(widths[0] + widths[1]));
  QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(boundary + 5, 10));
  EXPECT_FALSE(Window().HResizing);
  EXPECT_EQ(Window().HSelectedHeaderIndex, 2);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(boundary + 5, 10));
  if (total < grid->width() - 2) {
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(grid->width() - 1, 10));
    EXPECT_EQ(Window().HSelectedHeaderIndex, -1);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(grid->width() - 1, 10));
  }
}

TEST_F(GridsTest, ResizeRescalesTheColumnsButNotTheSymbolGrid) {
  auto* grid = Find<ui::PaintBox>("OrderGrid");
  const float oldWidth = static_cast<float>(grid->width());
  ASSERT_FLOAT_EQ(Window().OLastPaintBoxWidth, oldWidth);
  const auto orders = Window().OColumnWidths;
  const auto symbols = Window().SymbolColumnWidths;
  Window().resize(900, 720);
  ASSERT_TRUE(PumpUntil([&] { return grid->width() != static_cast<int>(oldWidth); }));
  PumpFor(std::chrono::milliseconds(20));
  const float factor = static_cast<float>(grid->width()) / oldWidth;
  for (std::size_t i = 0; i < orders.size(); ++i)
    EXPECT_NEAR(Window().OColumnWidths[i], orders[i] * factor, 0.01);
  // The log grid on its hidden tab fits its columns once shown.
  Window().PositionTab->setCurrentWidget(Window().TabItem7);
  auto* logGrid = Find<ui::PaintBox>("LogGrid");
  ASSERT_TRUE(PumpUntil([logGrid] { return logGrid->isVisible(); }));
  EXPECT_NEAR(Window().LColumnWidths[0] + Window().LColumnWidths[1] + Window().LColumnWidths[2],
              logGrid->width(), 0.01);
  EXPECT_EQ(Window().SymbolColumnWidths, symbols);
  EXPECT_FLOAT_EQ(Window().OLastPaintBoxWidth, static_cast<float>(grid->width()));
}

TEST_F(GridsTest, FooterShowsOverTheLastRowBand) {
  auto* grid = Find<ui::PaintBox>("OrderGrid");
  AddOrders(3);
  const QImage image = Painted(grid);
  const int h = image.height();
  // The footer band is filled, and the profit text is drawn in the last column.
  bool dark = false;
  for (int x = static_cast<int>(image.width() - Window().OColumnWidths[9]); x < image.width(); ++x)
    for (int y = h - 24; y < h; ++y) dark = dark || qGray(image.pixel(x, y)) < 80;
  EXPECT_TRUE(dark);
  EXPECT_NE(image.pixel(2, h - 3), image.pixel(2, h - 30));
}

struct SymbolCase {
  const char* broker;
  const char* code;
  int digits;
  double point;
};

TEST_F(GridsTest, SymbolRowPressOpensAFiveMinuteChart) {
  for (const SymbolCase& c :
       {SymbolCase{"Quotex", "EURUSD_otc", 3, 0.001}, SymbolCase{"AngelOne", "99926000", 5, 0.00001}}) {
    SCOPED_TRACE(c.broker);
    myclass->BrokerType = std::string(c.broker);
    SymbolCollection->Clear();
    auto symbol = std::make_unique<ActiveSymbol>();
    symbol->Name = "EUR/USD (OTC)";
    symbol->Symbol = "EURUSD_otc";
    symbol->Token = "99926000";
    symbol->Exchange = "NSE";
    symbol->Digits = 3;
    symbol->Pip = 0.001;
    symbol->ExchangeIsOpen = true;
    SymbolCollection->Add(std::move(symbol));
    auto* picker = Find<QWidget>("Panel24");
    auto* grid = Find<ui::PaintBox>("SymbolGrid");
    picker->show();
    picker->raise();
    ASSERT_TRUE(PumpUntil([grid] { return grid->isVisible(); }));

    // Below the last instrument: no chart, the picker stays open.
    const std::size_t charts = Window().SharedCharts.Size();
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(Window().SharedCharts.Size(), charts);

    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(20, 37));
    EXPECT_FALSE(picker->isVisible());
    ASSERT_EQ(Window().SharedCharts.Size(), charts + 1);
    ASSERT_NE(chart1, nullptr);
    EXPECT_EQ(chart1->Symbol, "EUR/USD (OTC)");
    EXPECT_EQ(chart1->SymbolValue, c.code);
    EXPECT_EQ(chart1->TimeFrame.load(), 300);
    EXPECT_EQ(chart1->Digit, c.digits);
    EXPECT_DOUBLE_EQ(chart1->Point, c.point);
    EXPECT_FALSE(Window().SymbolGridHover);
  }
}

}  // namespace
