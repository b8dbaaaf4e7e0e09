// The owner-drawn grids of the main window: rows and scroll offsets, the wheel, column drags with
// their 70-pixel minimum, hover and pressed marks, the order footer, the symbol picker's chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <numeric>

#include "chart/chart_ex.h"
#include "terminal/grid_painter.h"
#include "terminal/tab_strip.h"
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

// Text pixels (darker than the row and header fills) in rect of image.
int InkIn(const QImage& image, QRect rect) {
  int ink = 0;
  rect = rect.intersected(image.rect());
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ink += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
  return ink;
}

// The inside of column i on screen row (0 is the header), off its separator lines.
template <std::size_t N>
QRect CellInside(const std::array<float, N>& widths, std::size_t column, int row) {
  const float left = std::accumulate(widths.begin(), widths.begin() + static_cast<long>(column), 0.0f);
  return QRect(QPoint(static_cast<int>(std::ceil(left)) + 2, row * 25 + 2),
               QPoint(static_cast<int>(std::floor(left + widths[column])) - 2, row * 25 + 22));
}

TEST(GridGeometry, RowsColumnsAndBoundaries) {
  // 172 pixels: the header and 5 whole rows with a sixth in part, or 4 above the order grid's
  // footer and none in part there.
  EXPECT_EQ(grids::RowsShown({600, 172}, grids::LogLook()), 5u);
  EXPECT_EQ(grids::RowsDrawn({600, 172}, grids::LogLook()), 6u);
  EXPECT_EQ(grids::RowsShown({600, 172}, grids::OrderLook(false)), 5u);
  EXPECT_EQ(grids::RowsShown({600, 172}, grids::OrderLook(true)), 4u);
  EXPECT_EQ(grids::RowsDrawn({600, 172}, grids::OrderLook(true)), 4u);
  EXPECT_EQ(grids::RowsShown({600, 175}, grids::LogLook()), 6u);
  EXPECT_EQ(grids::RowsDrawn({600, 175}, grids::LogLook()), 6u);
  EXPECT_EQ(grids::RowsShown({600, 20}, grids::OrderLook(true)), 0u);
  EXPECT_EQ(grids::RowsDrawn({600, 20}, grids::LogLook()), 0u);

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

class GridsTest : public testsupport::WindowTest {
 protected:
  // Lists instruments as the brokers name them and opens the picker by the "+" of the chart tabs.
  void AddSymbolsAndOpenThePicker() {
    for (const char* name : {"EUR/USD (OTC)", "Volatility 100 (1s) Index", "USD/JPY (OTC)", "AUD/CAD (OTC)",
                             "Gold", "Volatility 75 Index", "Bitcoin (OTC)"}) {
      auto symbol = std::make_unique<ActiveSymbol>();
      symbol->Name = name;
      symbol->ExchangeIsOpen = true;
      SymbolCollection->Add(std::move(symbol));
    }
    QWidget* strip = Window().TabHeader1;
    const int plus = SlotsOf(strip->width(), Window().ButtonWidth, Window().GetTotalTabsWidth()).Plus;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(plus + 5, 12));
    auto* grid = Find<ui::PaintBox>("SymbolGrid");
    ASSERT_TRUE(PumpUntil([grid] { return grid->isVisible(); }));
    PumpFor(std::chrono::milliseconds(30));
  }
};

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

TEST_F(GridsTest, OrderCellTextsStayInTheirCells) {
  auto* grid = Find<ui::PaintBox>("OrderGrid");
  // Long texts beside empty cells: the Id beside the symbol, the type between the empty symbol
  // and the amount, the open time beside the close time and the barrier.
  auto order = std::make_unique<OrdersListView>();
  order->OrderId = "1234567890123456789012345678901234567890";
  order->Type = "Higher Higher Higher Higher Higher Higher";
  order->StartTime = "14-12-2026 06:29:23 14-12-2026 06:29:23";
  OrderViewModel->Add(order);
  const QImage image = Painted(grid);
  const auto& widths = Window().OColumnWidths;
  for (std::size_t column : {0u, 2u, 4u})
    EXPECT_GT(InkIn(image, CellInside(widths, column, 1)), 20) << "column " << column << " shows its text";
  for (std::size_t column : {1u, 5u, 6u})
    EXPECT_EQ(InkIn(image, CellInside(widths, column, 1)), 0) << "a neighbour draws into column " << column;
}

TEST_F(GridsTest, LogCellTextsStayInTheirCellsWhenColumnsAreNarrow) {
  Window().PositionTab->setCurrentWidget(Window().TabItem7);
  auto* grid = Find<ui::PaintBox>("LogGrid");
  ASSERT_TRUE(PumpUntil([grid] { return grid->isVisible(); }));
  const std::size_t before = GundraLog->Entries.size();
  GundraLog->WriteLine("", "");  // the date alone
  GundraLog->WriteLine("Sarvelion Sarvelion Sarvelion Sarvelion Sarvelion Sarvelion", "");
  ASSERT_EQ(GundraLog->Entries.size(), before + 2);
  auto* bar = Find<QScrollBar>("LogGridBar");
  // Down to the newest rows, however long the log grew before this test.
  for (int i = 0; i < 100000 && bar->isVisible() && bar->value() < bar->maximum(); ++i) Wheel(grid, -120);
  const int first = bar->isVisible() ? bar->value() / 25 : 0;
  const int dateRow = static_cast<int>(before) - first + 1;

  // The date column dragged to its least width, as with a side panel open.
  auto& widths = Window().LColumnWidths;
  const int boundary = static_cast<int>(std::lround(widths[0]));
  QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(boundary - 2, 10));
  QTest::mouseMove(grid, QPoint(boundary - 2 - static_cast<int>(widths[0] - 70), 10));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(boundary - 2 - static_cast<int>(widths[0] - 70), 10));
  ASSERT_NEAR(widths[0], 70, 1);

  const QImage image = Painted(grid);
  EXPECT_GT(InkIn(image, CellInside(widths, 0, dateRow)), 20);
  EXPECT_EQ(InkIn(image, CellInside(widths, 1, dateRow)), 0) << "the date draws over the source";
  EXPECT_GT(InkIn(image, CellInside(widths, 1, dateRow + 1)), 20);
  EXPECT_EQ(InkIn(image, CellInside(widths, 2, dateRow + 1)), 0) << "the source draws over the message";
}

// Rows are whole at the end of the log at every height of the grid, also when the window's
// height changes after the rows came (a maximised window).
TEST_F(GridsTest, NewestLogRowIsWholeAtTheEnd) {
  Window().PositionTab->setCurrentWidget(Window().TabItem7);
  auto* grid = Find<ui::PaintBox>("LogGrid");
  auto* bar = Find<QScrollBar>("LogGridBar");
  ASSERT_TRUE(PumpUntil([grid] { return grid->isVisible(); }));
  for (int i = 0; i < 60; ++i) GundraLog->WriteLine("Test", "row " + std::to_string(i));
  GundraLog->WriteLine("Test", "newest");
  const int total = static_cast<int>(GundraLog->Entries.size());
  auto* split = qobject_cast<QSplitter*>(Window().GridSlot->parentWidget());
  ASSERT_NE(split, nullptr);
  // Five heights 9 pixels apart (every remainder of a 25-pixel row is met), then the maximised
  // window.
  for (int step = 0; step < 6; ++step) {
    const int oldHeight = grid->height();
    if (step < 5) {
      split->setSizes({300 + 9 * step, 300 - 9 * step});
    } else {
      QTest::mouseClick(Find<QWidget>("MaximizeButton"), Qt::LeftButton);
      ASSERT_TRUE(Window().isMaximized());
    }
    ASSERT_TRUE(PumpUntil([&] { return step == 0 || step == 5 || grid->height() != oldHeight; }));
    PumpFor(std::chrono::milliseconds(30));
    if (step == 3) GundraLog->WriteLine("Test", "newest");
    const int count = static_cast<int>(GundraLog->Entries.size());
    SCOPED_TRACE("grid height " + std::to_string(grid->height()));
    ASSERT_TRUE(bar->isVisible());
    for (int i = 0; i < count; ++i) Wheel(grid, -120);
    ASSERT_EQ(bar->value(), bar->maximum());
    // The newest entry's row, on screen from 25 * row to 25 * row + 25, ends inside the grid and
    // shows its text; nothing is listed under it.
    const int row = count - bar->value() / 25;
    const QImage image = Painted(grid);
    EXPECT_LE(25 * row + 25, image.height());
    EXPECT_GT(InkIn(image, CellInside(Window().LColumnWidths, 2, row)), 20);
    EXPECT_EQ(InkIn(image, QRect(0, 25 * row + 27, image.width(), image.height())), 0);
  }
  EXPECT_GT(static_cast<int>(GundraLog->Entries.size()), total);
}

// Orders as the brokers list them: Deriv contract ids, Quotex ids, local times.
void AddTradedOrders(OrdersListViewViewModel& model, int count, bool closed) {
  for (int i = 0; i < count; ++i) {
    auto order = std::make_unique<OrdersListView>();
    order->OrderId = i % 2 ? std::to_string(254981237408LL + i)
                           : "b6a1e3c2-7d54-4f0e-9a1b-3c2d" + std::to_string(1000 + i);
    order->Symbol = i % 3 ? "EUR/USD (OTC)" : "Volatility 100 (1s) Index";
    order->Type = i % 2 ? "Higher" : "Down";
    order->Amount = 10 + i;
    order->StartTime = "14-12-2026 06:2" + std::to_string(i % 10) + ":23";
    order->CloseTime = closed ? "14-12-2026 06:3" + std::to_string(i % 10) + ":23" : "";
    order->Barrier = "1.08123";
    order->OpenPrice = 1.08123;
    order->ClosePrice = 1.08131 + i * 0.00007;
    order->Profit = i % 2 ? 9.2 : -(10.0 + i);
    model.Add(order);
  }
}

// At the default size every tab's headers are whole, so are the dates and times of the first row
// (Open Time, the Log's Date), and the filled grids are what the pictures show (saved to
// SARVELION_SCREENSHOT_DIR when it is set).
TEST_F(GridsTest, FilledGridsAtTheDefaultSizeShowWholeHeaders) {
  AddTradedOrders(*OrderViewModel, 6, false);
  AddTradedOrders(*OrderViewModelHistory, 14, true);
  for (int i = 0; i < 20; ++i)
    GundraLog->WriteLine(i % 2 ? "Quotex" : "Sarvelion",
                         "Order " + std::to_string(i) + " closed with a profit of 9.20");
  const char* dir = std::getenv("SARVELION_SCREENSHOT_DIR");
  struct Tab {
    QWidget* page;
    const char* grid;
    const std::vector<std::string>& headers;
    const float* widths;
    const char* picture;
    std::size_t dateColumn;
  };
  ui::Canvas measuring;
  for (const Tab& tab : {Tab{Window().TabItem5, "OrderGrid", grids::OrderHeaders(),
                             Window().OColumnWidths.data(), "main_window_grids.png", 4},
                         Tab{Window().TabItem6, "HistoryOrderGrid", grids::OrderHeaders(),
                             Window().HColumnWidths.data(), "main_window_history.png", 4},
                         Tab{Window().TabItem7, "LogGrid", grids::LogHeaders(), Window().LColumnWidths.data(),
                             "main_window_log.png", 0}}) {
    SCOPED_TRACE(tab.grid);
    Window().PositionTab->setCurrentWidget(tab.page);
    auto* grid = Find<ui::PaintBox>(tab.grid);
    ASSERT_TRUE(PumpUntil([grid] { return grid->isVisible(); }));
    PumpFor(std::chrono::milliseconds(30));
    const QImage image = Painted(grid);
    // The ink of one band of rows (y from top to bottom) inside a column.
    auto inkWidth = [&](std::size_t column, int top, int bottom) {
      float left = 0;
      for (std::size_t i = 0; i < column; ++i) left += tab.widths[i];
      const int right = static_cast<int>(left + tab.widths[column]);
      QRect ink;
      for (int y = top; y < bottom; ++y)
        for (int x = static_cast<int>(left) + 2; x < right - 1; ++x)
          if (qGray(image.pixel(x, y)) < 160) ink = ink.united(QRect(x, y, 1, 1));
      return ink.width();
    };
    for (std::size_t i = 0; i < tab.headers.size(); ++i)
      EXPECT_GE(inkWidth(i, 2, 23), measuring.TextWidth(tab.headers[i]) - 3) << tab.headers[i];
    // A date cut to "14-12-2026 \u2026" leaves out the time, which is what a trader reads.
    EXPECT_GE(inkWidth(tab.dateColumn, 27, 48), measuring.TextWidth("14-12-2026 07:09:51") - 6)
        << tab.headers[tab.dateColumn];
    if (dir) Window().grab().save(QString::fromLatin1(dir) + "/" + QString::fromLatin1(tab.picture));
  }
  if (!dir) return;
  // The log beside the opened Accounts panel.
  QTest::mouseClick(Find<QWidget>("SpeedButton3"), Qt::LeftButton);
  PumpFor(std::chrono::milliseconds(100));
  Window().grab().save(QString::fromLatin1(dir) + "/main_window_log_accounts.png");
  QTest::mouseClick(Find<QWidget>("SpeedButton3"), Qt::LeftButton);
  PumpFor(std::chrono::milliseconds(100));
  AddSymbolsAndOpenThePicker();
  Window().grab().save(QString::fromLatin1(dir) + "/symbol_list.png");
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

TEST_F(GridsTest, SymbolColumnsAreFittedWhenThePickerIsShown) {
  AddSymbolsAndOpenThePicker();
  auto* grid = Find<ui::PaintBox>("SymbolGrid");
  ASSERT_TRUE(grid->isVisible());

  const auto& widths = Window().SymbolColumnWidths;
  EXPECT_NEAR(widths[0] + widths[1], grid->width(), 0.5);
  EXPECT_GE(widths[1], 70);
  // The header and a name that fits are whole: their ink is as wide as the text, inside the cell.
  const QImage image = Painted(grid);
  ui::Canvas measuring;
  struct Text {
    const char* text;
    int row;
  };
  for (const Text& t : {Text{"Symbol", 0}, Text{"EUR/USD (OTC)", 1}}) {
    SCOPED_TRACE(t.text);
    const QRect cell = CellInside(widths, 0, t.row);
    QRect ink;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (x < cell.right() + 2 && qGray(image.pixel(x, y)) < 160) ink = ink.united(QRect(x, y, 1, 1));
    EXPECT_GT(ink.left(), 1);
    EXPECT_GE(ink.width(), measuring.TextWidth(t.text) - 3);
  }
  // The long name is cut inside its cell, not over the active column.
  EXPECT_EQ(InkIn(image, QRect(0, 52, 2, 20)), 0);
}

}  // namespace
