// The chart list in the main window: time frames per broker, stored layouts opened as tabs, the
// tab strip's painting, scrolling and closing, new charts and their rows.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QToolButton>
#include <set>

#include "chart_area_fixture.h"
#include "terminal/tab_strip.h"

using testsupport::ChartAreaTest;
using testsupport::Click;
using testsupport::LoggedWith;
using testsupport::MoveTo;
using testsupport::Painted;
using testsupport::StoreChart;
using testsupport::StoredChart;
using testsupport::StoredRows;

namespace {

constexpr QRgb kGrey = 0xFFD3D3D3;

std::vector<std::string> ListTexts(const QListWidget& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.count(); ++i) texts.push_back(list.item(i)->text().toStdString());
  return texts;
}

TEST(TabStripGeometryTest, TabWidthsAndSlots) {
  // A text narrower than 111 pixels gets the minimum width, a wider one its width plus 20.
  EXPECT_EQ(TabWidthFor(110, 130), 130);
  EXPECT_EQ(TabWidthFor(110.9, 130), 130);
  EXPECT_EQ(TabWidthFor(111, 130), 131);
  // Fitting tabs put "+" right after the last tab; overflowing ones at W - 3B.
  const StripSlots fit = SlotsOf(800, 25, 390);
  EXPECT_FALSE(fit.Overflow);
  EXPECT_EQ(fit.Plus, 390);
  EXPECT_EQ(fit.Left, 750);
  EXPECT_EQ(fit.Right, 775);
  const StripSlots over = SlotsOf(800.5, 25, 725);
  EXPECT_TRUE(over.Overflow);
  EXPECT_EQ(over.Plus, 725);
  // A tab that would reach into the buttons ends the drawn row.
  const auto drawn = DrawnTabs({130, 130, 130}, 1, 360, 25, 0);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].Index, 1u);
  EXPECT_EQ(drawn[1].Left, 130);
  EXPECT_TRUE(DrawnTabs({130, 130}, 2, 800, 25, 0).empty());

  // The first drawn tab with which a tab is drawn: 525 px before the buttons hold four tabs.
  const std::vector<double> tabs(9, 130);
  const struct {
    std::size_t index;
    int32_t first;
    int32_t expected;
  } shown[] = {{8, 0, 5}, {8, 3, 5}, {8, 6, 6}, {8, 8, 8}, {2, 5, 2}, {4, 1, 1}, {9, 3, 3}};
  for (const auto& c : shown)
    EXPECT_EQ(FirstToShow(tabs, c.index, c.first, 600, 25, 0), c.expected) << c.index << " from " << c.first;
  // A strip too narrow for any tab starts at the tab itself.
  EXPECT_EQ(FirstToShow(tabs, 4, 0, 100, 25, 0), 4);
}

TEST_F(ChartAreaTest, EachBrokerGetsItsTimeFramesEveryOneWithANameOfItsOwn) {
  struct Case {
    const char* broker;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Quotex",
       {"Minute1", "Minute2", "Minute3", "Minute5", "Minute10", "Minute15", "Minute30", "Hour1", "Hour4",
        "Day1"}},
      {"Binary",
       {"Tick", "Minute1", "Minute2", "Minute3", "Minute5", "Minute10", "Minute15", "Minute30", "Hour1",
        "Hour2", "Hour4", "Hour8", "Day1"}},
      {"AngelOne",
       {"Tick", "Minute1", "Minute2", "Minute3", "Minute5", "Minute10", "Minute15", "Minute30", "Hour1",
        "Hour2", "Hour4", "Hour8", "Day1"}},
  };
  for (const Case& c : cases) {
    myclass->BrokerType = std::string(c.broker);
    window().LoadTimeFrames();
    EXPECT_EQ(ListTexts(*window().TimeList), c.names) << c.broker;
    const auto frames = myclass->TimeFrames.Get();
    ASSERT_EQ(frames.size(), c.names.size());
    EXPECT_EQ(frames[window().GetTimeFrameIndex(600)]->Label, "M10");
    EXPECT_EQ(window().GetTimeFrameIndex(7200), std::string(c.broker) == "Quotex" ? -1 : 9);
  }
}

TEST_F(ChartAreaTest, StoredLayoutsOfTheBrokerOpenAsTabsWithTheLastShownThroughTheTrampolines) {
  StoreChart({.ChartId = "q1", .Symbol = "EURUSD", .TimeFrame = 60});
  StoreChart({.ChartId = "d1", .Symbol = "GBPUSD", .BrokerType = "Binary"});
  StoreChart({.ChartId = "q2", .Symbol = "AUDCAD", .TimeFrame = 120});

  // The add-account window reloads the charts through these.
  LoadTimeFrames1();
  LoadChartBasedOnBrokerType1();
  SetChartToTimeFrame1();

  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"EURUSD,Minute1", "AUDCAD,Minute2"}));
  ASSERT_NE(chart1, nullptr);
  EXPECT_EQ(chart1->ChartId, "q2");
  EXPECT_TRUE(chart1->Active);
  EXPECT_FALSE(myclass->Charts.Get()[0]->Active);
  EXPECT_EQ(window().ActiveTabId, "q2");
  EXPECT_EQ(myclass->CurrentSymbol.Get(), "AUDCAD");
  EXPECT_EQ(window().TimeFrameButton->text(), "M2");

  // The shown tab is filled grey, the other is not.
  const QImage strip = Painted(window().TabHeader1);
  EXPECT_EQ(strip.pixel(TabCentre(1).x(), 2), kGrey);
  EXPECT_NE(strip.pixel(TabCentre(0).x(), 2), kGrey);

  // Loading again leaves the open charts as they are: no second tab for a chart already open.
  window().LoadChartBasedOnBrokerType();
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"EURUSD,Minute1", "AUDCAD,Minute2"}));

  // After an account change the other broker's stored layout replaces them; no row is deleted.
  myclass->BrokerType = std::string("Binary");
  window().LoadTimeFrames();
  window().LoadChartBasedOnBrokerType();
  EXPECT_EQ(TabTexts(), std::vector<std::string>{"GBPUSD,Minute5"});
  ASSERT_NE(chart1, nullptr);
  EXPECT_EQ(chart1->ChartId, "d1");
  WaitForLayoutWrites();
  EXPECT_EQ(StoredRows("Quotex").size(), 2u);
}

TEST_F(ChartAreaTest, ATenMinuteChartShowsItsOwnNameAndEveryListEntryCanBeChosen) {
  StoreChart({.ChartId = "m10", .TimeFrame = 600});
  LoadChartArea();
  EXPECT_EQ(TabTexts(), std::vector<std::string>{"EURUSD,Minute10"});
  EXPECT_EQ(window().TimeFrameButton->text(), "M10");
  EXPECT_EQ(window().TimeList->currentItem()->text(), "Minute10");

  auto choose = [&](const char* name) {
    Click(window().TimeFrameButton);
    ASSERT_TRUE(window().TimePanel->isVisible());
    QListWidget& list = *window().TimeList;
    const auto items = list.findItems(QString::fromLatin1(name), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    Click(list.viewport(), list.visualItemRect(items[0]).center());
  };
  choose("Minute5");
  EXPECT_FALSE(window().TimePanel->isVisible());
  EXPECT_EQ(chart1->TimeFrame, 300);
  EXPECT_EQ(window().TimeFrameButton->text(), "M5");
  EXPECT_EQ(TabTexts(), std::vector<std::string>{"EURUSD,Minute5"});
  choose("Minute10");
  EXPECT_EQ(chart1->TimeFrame, 600);
  EXPECT_EQ(window().TimeFrameButton->text(), "M10");
  WaitForLayoutWrites();
  EXPECT_EQ(StoredRows("Quotex").at(0).TimeFrame, 600);
}

TEST_F(ChartAreaTest, AStoredShiftOpensShiftedWithTheButtonPressed) {
  StoreChart({.ChartId = "s", .ShiftFromEnd = true, .ScrollToEnd = false});
  LoadChartArea();
  ASSERT_NE(chart1, nullptr);
  EXPECT_EQ(chart1->Shift, 20);
  EXPECT_TRUE(chart1->ShiftFromEnd);
  EXPECT_TRUE(window().ShiftButton->isChecked());
  EXPECT_FALSE(window().ScrollButton->isChecked());
}

TEST_F(ChartAreaTest, ABadColourTextSkipsOnlyItsRowAndIsLogged) {
  StoreChart({.ChartId = "a", .Symbol = "EURUSD"});
  StoreChart({.ChartId = "bad", .Symbol = "GBPJPY", .BullFillColor = "#00FF00"});
  StoreChart({.ChartId = "c", .Symbol = "USDCHF"});
  LoadChartArea();
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"EURUSD,Minute5", "USDCHF,Minute5"}));
  EXPECT_EQ(chart1->ChartId, "c");
  EXPECT_TRUE(LoggedWith("Invalid color format. Expected RGB(...) or ARGB(...)"));
  EXPECT_EQ(StoredRows("Quotex").size(), 3u);
}

TEST_F(ChartAreaTest, OverflowingTabsScrollAndTheirGlyphsAreDrawn) {
  window().resize(700, 720);
  testsupport::PumpFor(std::chrono::milliseconds(20));
  const char* symbols[] = {"EURUSD", "GBPUSD", "AUDCAD", "USDJPY", "EURGBP", "NZDUSD", "USDCHF"};
  for (int i = 0; i < 7; ++i) StoreChart({.ChartId = "t" + std::to_string(i), .Symbol = symbols[i]});
  LoadChartArea();
  ASSERT_EQ(myclass->Charts.Get().size(), 7u);
  QWidget* strip = window().TabHeader1;
  const int w = strip->width();
  const QRgb background = Painted(strip).pixel(w - 80, 24);
  const QImage painted = Painted(strip);
  // "+" at W - 75 and both scroll glyphs at W - 50 and W - 25.
  EXPECT_GT(testsupport::InkIn(painted, QRect(w - 75, 0, 25, 25), background), 10);
  EXPECT_GT(testsupport::InkIn(painted, QRect(w - 50, 0, 25, 25), background), 10);
  EXPECT_GT(testsupport::InkIn(painted, QRect(w - 25, 0, 25, 25), background), 10);

  // Every new tab past the buttons moved the first drawn tab; scrolling left stops at 0.
  const int first = window().FirstVisibleTab;
  EXPECT_GT(first, 0);
  for (int i = 0; i < 10; ++i) Click(strip, QPoint(w - 40, 12));
  EXPECT_EQ(window().FirstVisibleTab, 0);
  // Scrolling right stops once the tabs from the first drawn one fit.
  for (int i = 0; i < 10; ++i) Click(strip, QPoint(w - 10, 12));
  EXPECT_EQ(window().FirstVisibleTab, 7 - static_cast<int>(std::trunc((w - 75.0) / 130)));

  // Hovering the first drawn tab fills it grey at 0.7; leaving the strip clears it.
  MoveTo(strip, QPoint(60, 12));
  const QRgb hovered = Painted(strip).pixel(5, 2);
  EXPECT_NE(hovered, background);
  EXPECT_NE(hovered, kGrey);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(strip, &leave);
  EXPECT_EQ(window().HoveredTabId, "-1");
  EXPECT_EQ(Painted(strip).pixel(5, 2), background);
}

// The picker opened by "+" at the strip's right end, and the chart picked from it, with more tabs
// than the strip shows and the first ones scrolled into view.
TEST_F(ChartAreaTest, AChartPickedAtTheRightEndIsShownInViewAndThePickerStaysInTheChartArea) {
  window().resize(1024, 600);
  testsupport::PumpFor(std::chrono::milliseconds(20));
  const char* symbols[] = {"EURUSD", "GBPUSD", "AUDCAD", "USDJPY", "EURGBP", "NZDUSD", "USDCHF", "EURJPY"};
  for (int i = 0; i < 8; ++i) StoreChart({.ChartId = "t" + std::to_string(i), .Symbol = symbols[i]});
  for (const char* name : {"Gold", "Silver"}) {
    auto listed = std::make_unique<ActiveSymbol>();
    listed->Name = name;
    listed->Symbol = name;
    listed->Digits = 2;
    listed->Pip = 0.01;
    listed->ExchangeIsOpen = true;
    SymbolCollection->Add(std::move(listed));
  }
  LoadChartArea();
  QWidget* strip = window().TabHeader1;
  const int w = strip->width();
  const int room = w - 3 * window().ButtonWidth;
  ASSERT_GT(8 * 130, room) << "the tabs must overflow the strip";
  // Every tab here is 130 px wide: the last one drawn ends at the last whole tab before the buttons.
  const QPoint lastDrawn((room / 130) * 130 - 65, 2);
  const QRect chartArea(window().ChartSlot->mapTo(&window(), QPoint(0, 0)), window().ChartSlot->size());
  auto* grid = window().findChild<QWidget*>(QStringLiteral("SymbolGrid"));
  ASSERT_NE(grid, nullptr);

  // The loaded layout shows its last chart; the user scrolls back to the first tabs (and, the
  // second time, stays where the last pick left the strip), then picks from "+".
  for (int pick = 0; pick < 2; ++pick) {
    SCOPED_TRACE(pick);
    ASSERT_EQ(Painted(strip).pixel(lastDrawn), kGrey);
    if (pick == 0)
      for (int i = 0; i < 10; ++i) Click(strip, QPoint(w - 40, 12));
    Click(strip, QPoint(room + 10, 12));
    ASSERT_TRUE(window().Panel24->isVisible());
    const QRect picker = window().Panel24->geometry();
    EXPECT_TRUE(chartArea.contains(picker))
        << "picker at " << picker.x() << "," << picker.y() << " " << picker.width() << "x" << picker.height();
    EXPECT_GE(picker.height(), 100);
    ASSERT_TRUE(testsupport::PumpUntil([grid] { return grid->isVisible(); }));
    Click(grid, QPoint(20, 37 + 25 * pick));

    ASSERT_EQ(myclass->Charts.Get().size(), 9u + pick);
    ASSERT_NE(chart1, nullptr);
    EXPECT_EQ(chart1->Symbol, pick == 0 ? "Gold" : "Silver");
    EXPECT_EQ(window().ActiveTabId, chart1->ChartId);
    // The new tab is drawn, last before the buttons, as the shown one.
    const QImage painted = Painted(strip);
    EXPECT_EQ(painted.pixel(lastDrawn), kGrey);
    EXPECT_NE(painted.pixel(lastDrawn.x() - 130, 2), kGrey);
  }
}

TEST_F(ChartAreaTest, FittingTabsDrawNoScrollGlyphsAndPlusOpensAndClosesTheSymbolPicker) {
  StoreChart({.ChartId = "only"});
  LoadChartArea();
  QWidget* strip = window().TabHeader1;
  const int w = strip->width();
  const QImage painted = Painted(strip);
  const QRgb background = painted.pixel(w - 80, 24);
  EXPECT_EQ(testsupport::InkIn(painted, QRect(w - 50, 0, 50, 25), background), 0);
  EXPECT_GT(testsupport::InkIn(painted, QRect(130, 0, 25, 25), background), 10);

  ASSERT_NE(window().Panel24, nullptr);
  Click(strip, QPoint(140, 12));
  EXPECT_TRUE(window().Panel24->isVisible());
  Click(strip, QPoint(140, 12));
  EXPECT_FALSE(window().Panel24->isVisible());
  EXPECT_EQ(myclass->Charts.Get().size(), 1u);
}

TEST_F(ChartAreaTest, ClosingTheShownChartStopsDrawingItAndDeletesItsRow) {
  testsupport::CacheRisingCandles("Quotex", "EURUSD", 300, 60);
  StoreChart({.ChartId = "keep", .Symbol = "GBPUSD"});
  StoreChart({.ChartId = "gone", .Symbol = "EURUSD"});
  LoadChartArea();
  const QRgb background = Painted(window().PaintBox1).pixel(0, 0);
  ASSERT_GT(testsupport::InkIn(Painted(window().PaintBox1), window().PaintBox1->rect(), background), 100);
  const std::weak_ptr<ChartEx> closed = window().SharedCharts.Find(std::string("gone"));

  testsupport::Press(window().TabHeader1, TabCentre(1), Qt::RightButton);
  ASSERT_TRUE(window().CloseChartPopupMenu->isVisible());
  ASSERT_TRUE(testsupport::ClickMenuItem(window().CloseChartPopupMenu, "Close"));

  EXPECT_EQ(TabTexts(), std::vector<std::string>{"GBPUSD,Minute5"});
  EXPECT_EQ(chart1, nullptr);
  EXPECT_EQ(testsupport::InkIn(Painted(window().PaintBox1), window().PaintBox1->rect(), background), 0);
  EXPECT_TRUE(closed.expired());
  WaitForLayoutWrites();
  EXPECT_TRUE(LoggedWith("Chart deleted successfully Id: gone"));
  const auto rows = StoredRows("Quotex");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ChartId, "keep");

  // A click on the remaining tab shows it.
  Click(window().TabHeader1, TabCentre(0));
  ASSERT_NE(chart1, nullptr);
  EXPECT_EQ(chart1->ChartId, "keep");
}

TEST_F(ChartAreaTest, ClosingTheOnlyChartLeavesAnEmptyStrip) {
  StoreChart({.ChartId = "solo"});
  LoadChartArea();
  testsupport::Press(window().TabHeader1, TabCentre(0), Qt::RightButton);
  ASSERT_TRUE(testsupport::ClickMenuItem(window().CloseChartPopupMenu, "Close"));
  EXPECT_TRUE(myclass->Charts.Get().empty());
  EXPECT_EQ(chart1, nullptr);
  // Only "+" remains, at the strip's left end.
  const QImage strip = Painted(window().TabHeader1);
  const QRgb background = strip.pixel(strip.width() - 80, 24);
  EXPECT_EQ(testsupport::InkIn(strip, QRect(30, 0, strip.width() - 30, 25), background), 0);
  EXPECT_GT(testsupport::InkIn(strip, QRect(0, 0, 25, 25), background), 10);
  WaitForLayoutWrites();
  EXPECT_TRUE(StoredRows("Quotex").empty());
  EXPECT_TRUE(LoggedWith("Chart deleted successfully Id: solo"));
  // The toolbar has no chart to act on and changes nothing.
  Click(window().ShiftButton);
  EXPECT_FALSE(window().ShiftButton->isChecked());
}

TEST_F(ChartAreaTest, ANewChartWritesItsRowWithTheDefaultsAndAFailedInsertShowsNothing) {
  LoadChartArea();
  ChartEx* made = window().NewChar(true, true, "EURUSD", "EURUSD", "NSE", "Quotex", 300, "", 5, 0.00001, 0,
                                   "RGB(0, 128, 128)", "RGB(255, 99, 71)", false, true, 2.0, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(chart1, made);
  EXPECT_FALSE(made->ChartId.empty());
  const auto rows = StoredRows("Quotex");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ChartId, made->ChartId);
  EXPECT_EQ(rows[0].BullFillColor, "ARGB(255, 0, 128, 128)");
  EXPECT_EQ(rows[0].BearFillColor, "ARGB(255, 255, 99, 71)");
  EXPECT_EQ(rows[0].TimeFrame, 300);
  EXPECT_TRUE(rows[0].ScrollToEnd);
  EXPECT_FALSE(rows[0].ShiftFromEnd);

  {
    MainDatabaseSession session;
    session.Connection().Execute("DROP TABLE ChartModel");
  }
  EXPECT_EQ(window().NewChar(true, true, "GBPUSD", "GBPUSD", "NSE", "Quotex", 60, "", 5, 0.00001, 0, "", "",
                             false, true, 2.0, true),
            nullptr);
  EXPECT_EQ(chart1, made);
  EXPECT_EQ(TabTexts(), std::vector<std::string>{"EURUSD,Minute5"});
  EXPECT_TRUE(LoggedWith("Chart GBPUSD,Minute1 not opened"));
}

}  // namespace
