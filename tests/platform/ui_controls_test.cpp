// Paint box and the adapters that put Qt widgets behind the control faces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <memory>
#include <thread>
#include <vector>

#include "support/pump.h"
#include "ui/adapters.h"
#include "ui/paint_box.h"

namespace {

// Width and Height report the widget's size. grab renders through the paint handler, which fills
// the left 60 pixels, so x = 10 comes out green and x = 100 does not.
TEST(PaintBox, PaintsThroughItsHandlerAndMeasures) {
  ui::PaintBox box;
  box.resize(120, 80);
  EXPECT_DOUBLE_EQ(box.Width(), 120);
  EXPECT_DOUBLE_EQ(box.Height(), 80);

  int paints = 0;
  box.SetOnPaint([&](ui::Canvas& canvas) {
    ++paints;
    canvas.FillRect({0, 0, 60, 80}, 1.0, 0xFF00FF00);
  });
  const QImage image = box.grab().toImage();
  EXPECT_GE(paints, 1);
  EXPECT_EQ(image.pixel(10, 10), qRgb(0, 255, 0));
  EXPECT_NE(image.pixel(100, 10), qRgb(0, 255, 0));
}

// Repaint must lead to a paint, whether it is called on the GUI thread or on another thread.
// PumpUntil runs the event loop until the paint count rises.
TEST(PaintBox, RepaintSchedulesAPaintFromAnyThread) {
  ui::PaintBox box;
  box.resize(50, 50);
  int paints = 0;
  box.SetOnPaint([&](ui::Canvas&) { ++paints; });
  box.show();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return paints > 0; }));

  const int before = paints;
  box.Repaint();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return paints > before; }));

  const int again = paints;
  // Repaint runs on a separate thread that is joined before pumping, so the paint must still
  // arrive later through the event loop.
  std::thread([&] { box.Repaint(); }).join();
  EXPECT_TRUE(testsupport::PumpUntil([&] { return paints > again; }));
}

TEST(PaintBox, PointerEventsReachTheirSlots) {
  ui::PaintBox box;
  box.resize(200, 100);
  std::vector<std::string> seen;
  ui::PointerEvent last;
  auto record = [&](const char* what) {
    // what is captured by value because the outer lambda's parameter ends when record returns.
    // Each slot stores the event it received in last.
    return [&, what](const ui::PointerEvent& e) {
      seen.push_back(what);
      last = e;
    };
  };
  box.SetOnMouseDown(record("down"));
  box.SetOnMouseMove(record("move"));
  box.SetOnMouseUp(record("up"));
  box.SetOnMouseLeave([&] { seen.push_back("leave"); });
  int wheelDelta = 0;
  box.SetOnMouseWheel([&](int delta) {
    wheelDelta = delta;
    return true;
  });

  const QPointF at(30.5, 40);
  // A right-button press gives Right with button_held set, and the fractional x of 30.5 is kept.
  QMouseEvent press(QEvent::MouseButtonPress, at, box.mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&box, &press);
  EXPECT_EQ(last.button, ui::MouseButton::Right);
  EXPECT_TRUE(last.button_held);
  EXPECT_FLOAT_EQ(last.x, 30.5f);
  EXPECT_FLOAT_EQ(last.y, 40);

  // Moves arrive without a button held too: the grids track the row under the pointer.
  QMouseEvent move(QEvent::MouseMove, QPointF(70, 20), box.mapToGlobal(QPointF(70, 20)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&box, &move);
  // A move with no button held still reaches its slot, with button None.
  EXPECT_EQ(last.button, ui::MouseButton::None);
  EXPECT_FALSE(last.button_held);
  EXPECT_FLOAT_EQ(last.x, 70);

  // A release names the button that went up (Left), but button_held is false because no button
  // stays down.
  QMouseEvent release(QEvent::MouseButtonRelease, at, box.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&box, &release);
  EXPECT_EQ(last.button, ui::MouseButton::Left);
  EXPECT_FALSE(last.button_held);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&box, &leave);

  // The handler gets the vertical angle delta of -120. Because the handler returns true, the event
  // counts as accepted.
  QWheelEvent wheel(QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&box, &wheel);
  EXPECT_EQ(wheelDelta, -120);
  EXPECT_TRUE(wheel.isAccepted());

  // The leave slot takes no event, so it is checked only through this order of calls.
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "move", "up", "leave"}));
}

// The numbers fit 25-pixel rows under a 25-pixel header. Max is rows × 25 (11 gives 275), and the
// viewport is the whole rows that fit below the header (250 - 25 = 225). At 260 pixels, 235 still
// holds only 9 whole rows, so the viewport stays 225 and 10 rows leave 25 to scroll. With a
// 25-pixel footer, 60 - 25 - 25 = 10 pixels hold no row. Nine rows fit in 225 pixels, so the bar
// hides and its maximum drops to 0.
TEST(ScrollBarAdapter, SizedForRowsLikeTheGrids) {
  ui::PaintBox grid;
  grid.resize(300, 250);
  QScrollBar bar(Qt::Vertical);
  ui::ScrollBarAdapter adapter(&bar);

  // 250 pixels: the header and 9 whole rows.
  ui::SizeScrollBarForRows(grid, adapter, 11);
  EXPECT_TRUE(adapter.Visible());
  EXPECT_DOUBLE_EQ(adapter.Max(), 275);
  EXPECT_DOUBLE_EQ(adapter.ViewportSize(), 225);
  EXPECT_EQ(bar.pageStep(), 225);
  EXPECT_EQ(bar.maximum(), 50);  // the position runs over what is not in view

  // SetValue clamps to 0 through the bar's maximum, so 100 becomes 50 and -5 becomes 0.
  adapter.SetValue(100);
  EXPECT_DOUBLE_EQ(adapter.Value(), 50);
  adapter.SetValue(-5);
  EXPECT_DOUBLE_EQ(adapter.Value(), 0);

  // 260 pixels: the tenth row would be cut by 15 pixels, so it needs the bar.
  grid.resize(300, 260);
  ui::SizeScrollBarForRows(grid, adapter, 10);
  EXPECT_TRUE(adapter.Visible());
  EXPECT_EQ(bar.maximum(), 25);
  // Under a 25-pixel footer, a 60-pixel grid holds no whole row.
  grid.resize(300, 60);
  ui::SizeScrollBarForRows(grid, adapter, 1, 25);
  EXPECT_TRUE(adapter.Visible());
  EXPECT_DOUBLE_EQ(adapter.ViewportSize(), 0);

  grid.resize(300, 250);
  ui::SizeScrollBarForRows(grid, adapter, 9);
  EXPECT_FALSE(adapter.Visible());
  EXPECT_DOUBLE_EQ(adapter.Max(), 0);
  EXPECT_EQ(bar.maximum(), 0);
}

// Visible must follow SetVisible even though the parent is never shown, so it cannot depend on
// whether the bar is actually on screen.
TEST(ScrollBarAdapter, ReportsItsOwnVisibilityInsideAHiddenParent) {
  QWidget parent;  // never shown, as the grids' tabs are at construction
  auto* bar = new QScrollBar(Qt::Vertical, &parent);
  ui::ScrollBarAdapter adapter(bar);
  adapter.SetVisible(true);
  EXPECT_TRUE(adapter.Visible());
  adapter.SetVisible(false);
  EXPECT_FALSE(adapter.Visible());
}

// One adapter type serves both a QLabel and a QPushButton. UTF-8 bytes must arrive decoded by
// fromUtf8 and come back as the same bytes.
TEST(Adapters, LabelAndButtonTextsAreUtf8) {
  QLabel label;
  QPushButton button;
  ui::LabelAdapter onLabel(&label);
  ui::LabelAdapter onButton(&button);
  onLabel.SetText("1250.50 \xE2\x82\xAC");
  onButton.SetText("Connected");
  EXPECT_EQ(label.text(), QString::fromUtf8("1250.50 \xE2\x82\xAC"));
  EXPECT_EQ(onLabel.Text(), "1250.50 \xE2\x82\xAC");
  EXPECT_EQ(button.text(), QStringLiteral("Connected"));
  EXPECT_EQ(onButton.Text(), "Connected");
}

// Enabled reports the widget's own flag. Once the parent is disabled, Qt says the button is not
// enabled, yet the adapter still reports true.
TEST(Adapters, EnabledFlagIsTheWidgetsOwn) {
  QWidget parent;
  auto* button = new QPushButton(&parent);
  ui::EnabledAdapter flag(button);
  flag.SetEnabled(false);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(flag.Enabled());
  flag.SetEnabled(true);
  parent.setEnabled(false);
  EXPECT_TRUE(flag.Enabled());
  EXPECT_FALSE(button->isEnabled());
}

// The widgets are destroyed before their adapters. From then on, setters must do nothing and
// getters must give empty values: Max 0, not visible, empty text and not enabled.
TEST(Adapters, OutliveTheirWidgets) {
  auto bar = std::make_unique<QScrollBar>(Qt::Vertical);
  auto label = std::make_unique<QLabel>();
  auto check = std::make_unique<QCheckBox>();
  ui::ScrollBarAdapter barAdapter(bar.get());
  ui::LabelAdapter labelAdapter(label.get());
  ui::EnabledAdapter flag(check.get());
  bar.reset();
  label.reset();
  check.reset();

  barAdapter.SetMax(500);
  barAdapter.SetValue(10);
  barAdapter.SetVisible(true);
  EXPECT_DOUBLE_EQ(barAdapter.Max(), 0);
  EXPECT_FALSE(barAdapter.Visible());
  labelAdapter.SetText("Disconnected");
  EXPECT_EQ(labelAdapter.Text(), "");
  flag.SetEnabled(true);
  EXPECT_FALSE(flag.Enabled());
}

}  // namespace
