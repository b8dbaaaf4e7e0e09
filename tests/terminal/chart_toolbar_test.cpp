// The chart toolbar in the main window: drawing tools with their long-press flyouts, series type,
// shift and scroll stored with the layout, the properties dialog, the chart control's faces.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "chart/chart_controls.h"
#include "chart_area_fixture.h"
#include "terminal/chart_property_window.h"
#include "ui/dialogs.h"

using testsupport::ChartAreaTest;
using testsupport::Click;
using testsupport::LoggedWith;
using testsupport::PumpFor;
using testsupport::StoreChart;
using testsupport::StoredRows;

namespace {

// Reads the dynamic "ImageIndex" property that the toolbar sets on a button. QVariant::toInt gives
// 0 when the property was never set, so a button without an index reads as 0.
int ImageOf(const QToolButton* button) {
  return button->property("ImageIndex").toInt();
}

// Each test starts with one stored chart, id "tb", loaded into the chart area. The fatal assert in
// SetUp skips the test body when no chart was loaded, so every body can use chart1 freely.
class ChartToolbarTest : public ChartAreaTest {
 protected:
  void SetUp() override {
    ChartAreaTest::SetUp();
    StoreChart({.ChartId = "tb"});
    LoadChartArea();
    ASSERT_NE(chart1, nullptr);
  }
  // Puts back the modal hook captured when the fixture was built. The properties test installs a
  // lambda that holds its locals by reference, and it must not outlive that test.
  void TearDown() override {
    ui::Dialogs().Modal = modal_;
    ChartAreaTest::TearDown();
  }

  // Holds the button down for the given time, then lets it go, as a user's press.
  void HoldAndRelease(QToolButton* button, std::chrono::milliseconds held) {
    // Events are pumped between press and release, so a press timer in the toolbar can fire while
    // the button is held.
    testsupport::Press(button, button->rect().center());
    PumpFor(held);
    testsupport::Release(button, button->rect().center());
  }

  // Initialised at construction, before SetUp runs, so it holds whatever hook was in effect before
  // this test changed anything.
  std::function<void(ui::FormBase&)> modal_ = ui::Dialogs().Modal;
};

TEST_F(ChartToolbarTest, AShortClickAppliesTheRememberedLineToolAndALongPressOpensItsPanel) {
  QToolButton* line = window().Line1Button;
  EXPECT_EQ(window().LineTool, static_cast<int32_t>(DrawingTool::HorizontalLine));
  EXPECT_EQ(window().ShapeTool, static_cast<int32_t>(DrawingTool::Rectangle));
  EXPECT_EQ(ImageOf(line), 3);

  // A 200 ms hold counts as a short click. The extra pump after release gives a late timer the
  // chance to open the panel, and the next check shows that it does not.
  HoldAndRelease(line, std::chrono::milliseconds(200));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(window().LinePanel->isVisible());
  EXPECT_EQ(chart1->Tool, DrawingTool::HorizontalLine);
  EXPECT_TRUE(line->isChecked());
  EXPECT_FALSE(window().ArrowButton->isChecked());

  Click(window().ArrowButton);
  EXPECT_EQ(chart1->Tool, DrawingTool::Arrow);
  // A 400 ms hold opens the flyout and also applies the remembered tool.
  HoldAndRelease(line, std::chrono::milliseconds(400));
  ASSERT_TRUE(window().LinePanel->isVisible());
  // The panel opens below the button.
  const QPoint below = line->mapTo(&window(), QPoint(0, line->height() + 3));
  EXPECT_EQ(window().LinePanel->pos(), below);
  EXPECT_EQ(chart1->Tool, DrawingTool::HorizontalLine);

  // The vertical line from the panel becomes the tool of every later short click.
  Click(window().SpeedButton22);
  EXPECT_FALSE(window().LinePanel->isVisible());
  EXPECT_EQ(ImageOf(line), 4);
  EXPECT_EQ(chart1->Tool, DrawingTool::VerticalLine);
  Click(window().ArrowButton);
  // Even a 50 ms hold now applies the vertical line, because choosing it from the panel changed
  // the remembered tool and the image index.
  HoldAndRelease(line, std::chrono::milliseconds(50));
  EXPECT_EQ(chart1->Tool, DrawingTool::VerticalLine);
}

TEST_F(ChartToolbarTest, TheCrosshairShowsAtOnceAndTheArrowReturns) {
  Click(window().CrossHairButton);
  EXPECT_EQ(chart1->Tool, DrawingTool::CrossHair);
  EXPECT_EQ(chart1->CrossHairObject->Kind, 1);
  EXPECT_TRUE(window().CrossHairButton->isChecked());
  Click(window().ArrowButton);
  EXPECT_EQ(chart1->Tool, DrawingTool::Arrow);
  EXPECT_FALSE(window().CrossHairButton->isChecked());
}

TEST_F(ChartToolbarTest, TheSeriesTypeFromItsPanelIsDrawnAndStored) {
  // A plain click on the series-type button opens its pop panel; picking an entry closes the
  // panel.
  Click(window().ChartType);
  ASSERT_TRUE(window().ChartTypePopPanel->isVisible());
  Click(window().BarButton);
  EXPECT_FALSE(window().ChartTypePopPanel->isVisible());
  EXPECT_EQ(chart1->SeriesType, ChartType::Bar);
  EXPECT_EQ(ImageOf(window().ChartType), 1);
  Click(window().ChartType);
  Click(window().LineButton);
  EXPECT_EQ(chart1->SeriesType, ChartType::Line);
  // Layout rows are written asynchronously, so the stored row is read only after pending writes
  // finish.
  WaitForLayoutWrites();
  EXPECT_EQ(StoredRows("Quotex").at(0).ChartType, 2);
}

TEST_F(ChartToolbarTest, ShiftAndScrollTogglesAreStoredAndReadBackAtTheNextStart) {
  EXPECT_FALSE(window().ShiftButton->isChecked());
  EXPECT_TRUE(window().ScrollButton->isChecked());
  Click(window().ShiftButton);
  Click(window().ScrollButton);
  EXPECT_EQ(chart1->Shift, 20);
  EXPECT_TRUE(chart1->ShiftFromEnd);
  EXPECT_FALSE(chart1->ScrollToEnd);
  EXPECT_TRUE(window().ShiftButton->isChecked());
  EXPECT_FALSE(window().ScrollButton->isChecked());

  // The restart reads the layout back from storage, so the toggled shift and scroll must survive
  // it.
  Restart();
  LoadChartArea();
  ASSERT_NE(chart1, nullptr);
  EXPECT_EQ(chart1->Shift, 20);
  EXPECT_FALSE(chart1->ScrollToEnd);
  EXPECT_TRUE(window().ShiftButton->isChecked());
  EXPECT_FALSE(window().ScrollButton->isChecked());

  Click(window().ShiftButton);
  EXPECT_EQ(chart1->Shift, 0);
  EXPECT_FALSE(window().ShiftButton->isChecked());
}

TEST_F(ChartToolbarTest, AFailedLayoutSaveWritesOneLogLine) {
  {
    // The session is scoped so that it is gone before the click that tries to save.
    MainDatabaseSession session;
    session.Connection().Execute("DROP TABLE ChartModel");
  }
  // Pending writes are drained before counting log entries, so that only the failed save can add a
  // line.
  WaitForLayoutWrites();
  const std::size_t before = GundraLog->Entries.size();
  Click(window().ShiftButton);
  WaitForLayoutWrites();
  ASSERT_EQ(GundraLog->Entries.size(), before + 1);
  EXPECT_NE(GundraLog->Entries.back()->Message.find("Chart layout not saved (tb)"), std::string::npos);
  // The chart keeps its setting.
  EXPECT_EQ(chart1->Shift, 20);
}

TEST_F(ChartToolbarTest, OnePropertiesDialogServesEveryUseAndOnlyOkChangesTheChart) {
  // The user changes every setting, then closes with OK or Cancel.
  bool pressOk = false;
  std::vector<ui::FormBase*> shown;
  ui::Dialogs().Modal = [&](ui::FormBase& form) {
    shown.push_back(&form);
    form.show();
    auto& window = static_cast<TChartPropertyWindow&>(form);
    window.BullColor->setCurrentIndex(window.BullColor->findText("Lime"));
    // On the indicator of each box, where a user clicks, with its page shown.
    auto tick = [&](int page, QAbstractButton* box) {
      window.TabControl1->setCurrentIndex(page);
      Click(box, QPoint(8, box->height() / 2));
    };
    tick(1, window.BarCheck);
    tick(2, window.GridCheck);
    tick(2, window.ShiftCheck);
    // On the first pass Cancel is pressed, so the chart keeps its teal fill, candle series and
    // grid.
    Click(pressOk ? window.OkButton : window.CancelButton);
    EXPECT_FALSE(form.isVisible());
  };
  window().ChartPopup->popup(window().PaintBox1->mapToGlobal(QPoint(50, 50)));
  ASSERT_TRUE(testsupport::ClickMenuItem(window().ChartPopup, "Properties"));
  EXPECT_EQ(chart1->BullFillColor, 0xFF008080u);
  EXPECT_EQ(chart1->SeriesType, ChartType::Candle);
  EXPECT_TRUE(chart1->ShowGridLine);

  pressOk = true;
  window().ChartPopup->popup(window().PaintBox1->mapToGlobal(QPoint(50, 50)));
  ASSERT_TRUE(testsupport::ClickMenuItem(window().ChartPopup, "Properties"));
  ASSERT_EQ(shown.size(), 2u);
  // Both opens show the same form object: one dialog is reused.
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(chart1->BullFillColor, 0xFF00FF00u);
  // OK writes the new colour to both the fill colour and the brush.
  EXPECT_EQ(chart1->BullBrush.Color, 0xFF00FF00u);
  EXPECT_EQ(chart1->SeriesType, ChartType::Bar);
  EXPECT_FALSE(chart1->ShowGridLine);
  EXPECT_EQ(chart1->Shift, 20);
  // The toolbar follows the chart.
  EXPECT_TRUE(window().ShiftButton->isChecked());
  EXPECT_EQ(ImageOf(window().ChartType), 1);
  WaitForLayoutWrites();
  const auto row = StoredRows("Quotex").at(0);
  // The stored row spells the colour out as ARGB components: 0xFF00FF00 gives alpha 255, red 0,
  // green 255, blue 0.
  EXPECT_EQ(row.BullFillColor, "ARGB(255, 0, 255, 0)");
  EXPECT_EQ(row.ChartType, 1);
  EXPECT_FALSE(row.ShowGridLine);
  EXPECT_TRUE(row.ShiftFromEnd);
}

TEST_F(ChartToolbarTest, TheChartControlDrivesThePaintBoxCursorAndTheArrowButton) {
  ASSERT_NE(ChartControl.PaintBoxCursor, nullptr);
  ASSERT_NE(ChartControl.ArrowButton1, nullptr);
  // The cursor is set through the control, not the widget, and crSizeWE appears on the paint box
  // as Qt::SizeHorCursor.
  ChartControl.PaintBoxCursor->SetCursor(ui::Cursor::crSizeWE);
  EXPECT_EQ(window().PaintBox1->cursor().shape(), Qt::SizeHorCursor);
  Click(window().CrossHairButton);
  // Pressing the arrow through the control checks the arrow button and unchecks the crosshair, as
  // in an exclusive group.
  ChartControl.ArrowButton1->SetPressed(true);
  EXPECT_TRUE(window().ArrowButton->isChecked());
  EXPECT_FALSE(window().CrossHairButton->isChecked());
  // Destroying the window clears both of the control's pointers.
  window_.reset();
  EXPECT_EQ(ChartControl.PaintBoxCursor, nullptr);
  EXPECT_EQ(ChartControl.ArrowButton1, nullptr);
}

}  // namespace
