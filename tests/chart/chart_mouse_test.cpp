// Chart mouse handlers: placing each tool, selecting, the handles and their cursors, moving and
// resizing shapes and lines, panning, the crosshair and the candle under the pointer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chart/chart_controls.h"
#include "chart/chart_object.h"
#include "chart/chart_render.h"
#include "core/static.h"

namespace {

using testsupport::MakeCandle;
using testsupport::PaintedChart;
using ui::Cursor;

// Records the last cursor the chart sets, so each test reads back the cursor that a hover chose.
class FakeCursor : public ui::CursorTarget {
 public:
  void SetCursor(Cursor c) override { cursor = c; }
  Cursor CurrentCursor() const override { return cursor; }
  Cursor cursor = Cursor::crDefault;
};

// Stands in for the arrow tool's button; the chart sets it when it returns to the arrow after
// placing an object or leaving the crosshair.
class FakePressed : public ui::PressedFlag {
 public:
  void SetPressed(bool p) override { pressed = p; }
  bool Pressed() const override { return pressed; }
  bool pressed = false;
};

class ChartMouse : public ::testing::Test {
 protected:
  // ChartControl is global and must point at this fixture's fakes before any mouse handler runs.
  // The 100 candles are one minute apart, with candle i opening at 1+i, high 1.5+i, low 0.5+i and
  // close 1.2+i, so the hover test can work out any candle's values. Later tests read VisibleCount
  // and the slot layout after this first render.
  void SetUp() override {
    ChartControl = {&cursor, &arrow};
    std::vector<Candle> candles;
    for (int i = 0; i < 100; ++i)
      candles.push_back(MakeCandle(1700000000 + 60 * i, 1.0 + i, 1.5 + i, 0.5 + i, 1.2 + i));
    p.SetCandles(candles);
    p.Render();
  }
  // Clears the global so it never points at fakes that have been destroyed.
  void TearDown() override { ChartControl = {}; }

  // A single move carries the whole travel, so the handler sees the full offset from press to
  // release in one step.
  void Drag(float fromX, float fromY, float toX, float toY) {
    c.PaintBoxMouseDown(fromX, fromY);
    c.PaintBoxMouseMove(toX, toY);
    c.PaintBoxMouseUp(toX, toY);
  }

  // For shapes X2 and Y2 are the width and height, so (100, 100, 60, 40) is the box from 100 to
  // 160 across and 100 to 140 down; for lines they are the second end. The returned reference
  // stays valid as the list grows, because each object lives in its own unique_ptr.
  ChartObject& Add(DrawingTool tool, int x1, double y1, int x2, double y2) {
    ChartObject o = NewChartObject(tool, 0, 0, static_cast<int>(c.Objects.size()));
    o.X1 = x1;
    o.Y1 = y1;
    o.X2 = x2;
    o.Y2 = y2;
    c.Objects.push_back(std::make_unique<ChartObject>(o));
    c.CurrentObject = c.Objects.back().get();
    return *c.CurrentObject;
  }

  FakeCursor cursor;
  FakePressed arrow;
  PaintedChart p{400, 330};
  ChartEx& c = p.chart;
};

TEST_F(ChartMouse, EachToolPlacesItsObjectAndReturnsToTheArrow) {
  struct Case {
    DrawingTool tool;
    const char* kindName;
    bool line;
  };
  const Case cases[] = {{DrawingTool::Line, "Line", true},
                        {DrawingTool::VerticalLine, "Vertical Line", true},
                        {DrawingTool::HorizontalLine, "Horizontal Line", true},
                        {DrawingTool::Rectangle, "Rectangle", false},
                        {DrawingTool::Ellipse, "Ellipse", false}};
  int number = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kindName);
    ChartObject* previous = c.CurrentObject;
    arrow.pressed = false;
    c.Tool = k.tool;
    // X is truncated to 100, while Y keeps 50.5 and HandleX keeps the full 100.7.
    c.PaintBoxMouseDown(100.7f, 50.5f);
    ASSERT_EQ(c.Objects.size(), static_cast<size_t>(number + 1));
    const ChartObject& o = *c.Objects.back();
    EXPECT_EQ(c.CurrentObject, &o);
    EXPECT_EQ(o.Name, std::string(k.kindName) + " " + std::to_string(number));
    EXPECT_EQ(o.KindName, k.kindName);
    EXPECT_EQ(o.Kind, static_cast<int32_t>(k.tool));
    EXPECT_EQ(o.X1, 100);
    EXPECT_DOUBLE_EQ(o.Y1, 50.5);
    // A shape starts with zero width and height; a line starts with both ends at the press point.
    EXPECT_EQ(o.X2, k.line ? 100 : 0);
    EXPECT_DOUBLE_EQ(o.Y2, k.line ? 50.5 : 0);
    EXPECT_FLOAT_EQ(static_cast<float>(o.HandleX), 100.7f);
    EXPECT_TRUE(o.Selected);
    EXPECT_EQ(o.LineColor, 0xFF000000u);
    EXPECT_EQ(o.FillColor, 0xC8000000u);
    if (previous) {
      EXPECT_FALSE(previous->Selected);
    }
    EXPECT_EQ(c.Tool, DrawingTool::Arrow);
    EXPECT_TRUE(arrow.pressed);
    EXPECT_EQ(c.EditMode, EditMode::Created);
    EXPECT_TRUE(c.Placing);

    // The drag grows a shape from its press point and moves a trend line's second end; vertical
    // and horizontal lines stay as placed.
    c.PaintBoxMouseMove(60.2f, 90.5f);
    if (k.tool == DrawingTool::Line) {
      EXPECT_EQ(o.X2, 60);
      EXPECT_DOUBLE_EQ(o.Y2, 90.5);
      EXPECT_EQ(o.X1, 100);
    } else if (k.line) {
      EXPECT_EQ(o.X2, 100);
      EXPECT_DOUBLE_EQ(o.Y2, 50.5);
    } else {
      EXPECT_EQ(o.X1, 60);
      EXPECT_EQ(o.X2, 40);
      EXPECT_DOUBLE_EQ(o.Y1, 50.5);
      EXPECT_DOUBLE_EQ(o.Y2, 40);
    }
    EXPECT_EQ(c.FirstVisible, 0) << "placing does not pan";
    // The release ends placing, so a later move edits or pans instead.
    c.PaintBoxMouseUp(60.2f, 90.5f);
    EXPECT_EQ(c.EditMode, EditMode::None);
    EXPECT_FALSE(c.Placing);
    EXPECT_FALSE(c.PointerDown);
    ++number;
  }
}

TEST_F(ChartMouse, ShapeHandlesSetTheirCursorsModesAndAnchors) {
  ChartObject& o = Add(DrawingTool::Rectangle, 100, 100, 60, 40);  // L 100, T 100, R 160, B 140
  struct Case {
    float x, y;
    Cursor cursor;
    EditMode mode;
    double handleX, handleY;  // anchors the hover sets (unchanged: -1)
  };
  // Handles sit 3 pixels outside the box edges. Each anchor is the opposite edge or corner, which
  // stays put while the user resizes.
  const Case cases[] = {
      {130, 120, Cursor::crSizeAll, EditMode::Move, -1, -1},
      {163, 120, Cursor::crSizeWE, EditMode::RightEdge, 100, -1},
      {97, 120, Cursor::crSizeWE, EditMode::LeftEdge, 160, -1},
      {130, 97, Cursor::crSizeNS, EditMode::TopEdge, -1, 140},
      {130, 143, Cursor::crSizeNS, EditMode::BottomEdge, -1, 100},
      {97, 97, Cursor::crSizeNWSE, EditMode::Corner, 160, 140},
      {163, 143, Cursor::crSizeNWSE, EditMode::Corner, 100, 100},
      {163, 97, Cursor::crSizeNESW, EditMode::Corner, 100, 140},
      {97, 143, Cursor::crSizeNESW, EditMode::Corner, 160, 100},
      {160, 120, Cursor::crDefault, EditMode::Move, -1, -1},  // on the edge itself: strict tests
      {300, 300, Cursor::crDefault, EditMode::Move, -1, -1},  // a miss keeps the mode
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
    // Each case starts from the same mode and unset anchors, so its result comes from this one
    // hover alone.
    o.HandleX = o.HandleY = -1;
    c.EditMode = EditMode::Move;
    c.PaintBoxMouseMove(k.x, k.y);
    EXPECT_EQ(cursor.cursor, k.cursor);
    EXPECT_EQ(c.EditMode, k.mode);
    EXPECT_EQ(o.HandleX, k.handleX);
    EXPECT_EQ(o.HandleY, k.handleY);
  }
  // No hover while the shape is not selected or a button is held.
  o.Selected = false;
  // Resets the cursor, so a cursor left from the last case cannot make this check pass.
  cursor.cursor = Cursor::crDefault;
  c.PaintBoxMouseMove(130, 120);
  EXPECT_EQ(cursor.cursor, Cursor::crDefault);
}

TEST_F(ChartMouse, ResizingPastTheAnchorFlipsTheShapeAndMovingFollowsTheGrab) {
  ChartObject& o = Add(DrawingTool::Ellipse, 100, 100, 60, 40);
  // The box runs from 100 to 160 across and 100 to 140 down. The right-edge handle anchors at the
  // left edge, x 100.
  c.PaintBoxMouseMove(163, 120);  // right-edge handle: anchored at the left edge
  Drag(163, 120, 50, 125);
  // The release at x 50 is left of the anchor at 100. The shape flips: its left edge becomes 50
  // and its width 100 − 50 = 50.
  EXPECT_EQ(o.X1, 50);
  EXPECT_EQ(o.X2, 50);
  EXPECT_DOUBLE_EQ(o.Y1, 100) << "an edge changes one side only";
  EXPECT_DOUBLE_EQ(o.Y2, 40);

  c.PaintBoxMouseMove(75, 143);  // bottom-edge handle: anchored at the top
  // The box now runs from 100 to 140 down. Releasing at y 80, above the anchor at 100, gives top
  // 80 and height 20.
  Drag(75, 143, 75, 80);
  EXPECT_DOUBLE_EQ(o.Y1, 80);
  EXPECT_DOUBLE_EQ(o.Y2, 20);

  c.PaintBoxMouseMove(47, 77);  // top-left corner: anchored at the bottom-right (100, 100)
  // x 130.5 truncates to 130, giving width 130 − 100 = 30; y 150 gives height 150 − 100 = 50.
  Drag(47, 77, 130.5f, 150);
  EXPECT_EQ(o.X1, 100);
  EXPECT_EQ(o.X2, 30);
  EXPECT_DOUBLE_EQ(o.Y1, 100);
  EXPECT_DOUBLE_EQ(o.Y2, 50);

  c.PaintBoxMouseMove(110, 120);  // inside: move by the offset of the press from the corner
  // The press is 10 right of and 20 below the corner (100, 100). The release at (140, 90)
  // therefore puts the corner at (130, 70), and the size stays the same.
  Drag(110, 120, 140, 90);
  EXPECT_EQ(o.X1, 130);
  EXPECT_DOUBLE_EQ(o.Y1, 70);
  EXPECT_EQ(o.X2, 30);
  EXPECT_DOUBLE_EQ(o.Y2, 50);
  EXPECT_EQ(c.FirstVisible, 0) << "editing does not pan";
}

TEST_F(ChartMouse, TrendLineEndsMoveOneAtATime) {
  ChartObject& o = Add(DrawingTool::Line, 100, 100, 200, 150);
  // The hover lands within a pixel of the first end, so only that end follows the drag.
  c.PaintBoxMouseMove(99, 100);
  EXPECT_EQ(cursor.cursor, Cursor::crSizeNS);
  EXPECT_EQ(c.EditMode, EditMode::Corner);
  EXPECT_TRUE(c.DragFirstEnd);
  Drag(99, 100, 80, 90);
  EXPECT_EQ(o.X1, 80);
  EXPECT_DOUBLE_EQ(o.Y1, 90);
  EXPECT_EQ(o.X2, 200);
  EXPECT_DOUBLE_EQ(o.Y2, 150);

  c.PaintBoxMouseMove(201, 150);
  EXPECT_FALSE(c.DragFirstEnd);
  Drag(201, 150, 220, 160);
  EXPECT_EQ(o.X1, 80);
  EXPECT_DOUBLE_EQ(o.Y1, 90);
  EXPECT_EQ(o.X2, 220);
  EXPECT_DOUBLE_EQ(o.Y2, 160);

  // The line now runs from (80, 90) to (220, 160) with slope 0.5, so at x 150 it passes through y
  // 125.
  c.PaintBoxMouseMove(150, 125);  // on the line, away from its ends
  EXPECT_EQ(cursor.cursor, Cursor::crSizeAll);
  EXPECT_EQ(c.EditMode, EditMode::Move);
  // The two moves total (10, 3) from the press, and both ends shift by exactly that. The
  // intermediate move at (155, 130) is not added on top.
  c.PaintBoxMouseDown(150, 125);
  c.PaintBoxMouseMove(155, 130);
  c.PaintBoxMouseMove(160, 128);
  c.PaintBoxMouseUp(160, 128);
  EXPECT_EQ(o.X1, 90);
  EXPECT_DOUBLE_EQ(o.Y1, 93);
  EXPECT_EQ(o.X2, 230);
  EXPECT_DOUBLE_EQ(o.Y2, 163);
}

TEST_F(ChartMouse, VerticalAndHorizontalLinesOnlyMoveAlongTheirAxis) {
  ChartObject& h = Add(DrawingTool::HorizontalLine, 0, 100, 400, 100);
  // The hover enters Corner mode, but dragging that end leaves Y1 unchanged for a horizontal line.
  c.PaintBoxMouseMove(1, 100);  // its first-end handle does nothing for a horizontal line
  EXPECT_EQ(c.EditMode, EditMode::Corner);
  Drag(1, 100, 40, 140);
  EXPECT_DOUBLE_EQ(h.Y1, 100);
  c.PaintBoxMouseMove(200, 101);
  // The drag of (30, 20) changes only the y of both ends, from 100 to 120; the x ends stay at 0
  // and 400.
  Drag(200, 101, 230, 121);
  EXPECT_DOUBLE_EQ(h.Y1, 120);
  EXPECT_DOUBLE_EQ(h.Y2, 120);
  EXPECT_EQ(h.X1, 0);
  EXPECT_EQ(h.X2, 400);

  ChartObject& v = Add(DrawingTool::VerticalLine, 50, 0, 50, 330);
  c.PaintBoxMouseMove(51, 200);
  // The drag of (30, 50) moves only x, from 50 to 80.
  Drag(51, 200, 81, 250);
  EXPECT_EQ(v.X1, 80);
  EXPECT_EQ(v.X2, 80);
  EXPECT_DOUBLE_EQ(v.Y1, 0);
  EXPECT_DOUBLE_EQ(v.Y2, 330);
}

TEST_F(ChartMouse, PressWithTheArrowSelectsTheLastObjectHitAndAMissDeselects) {
  // The first box spans 100..160 × 100..140 and the second 120..180 × 110..150, so (130, 120) lies
  // inside both.
  ChartObject& first = Add(DrawingTool::Rectangle, 100, 100, 60, 40);
  ChartObject& second = Add(DrawingTool::Ellipse, 120, 110, 60, 40);
  ChartObject& line = Add(DrawingTool::Line, 250, 50, 300, 100);
  first.Selected = second.Selected = line.Selected = false;
  // Both shapes that contain the point are marked selected. The later one in the list becomes
  // current.
  c.PaintBoxMouseDown(130, 120);
  c.PaintBoxMouseUp(130, 120);
  EXPECT_EQ(c.CurrentObject, &second);
  EXPECT_TRUE(first.Selected);
  EXPECT_TRUE(second.Selected);
  EXPECT_EQ(cursor.cursor, Cursor::crSizeAll);

  // A press just outside the current shape's box still hits it (9 pixels of margin).
  c.PaintBoxMouseDown(185, 120);
  EXPECT_TRUE(second.Selected);
  // GrabX is the press x minus the shape's left edge: 185 − 120 = 65.
  EXPECT_DOUBLE_EQ(c.GrabX, 65);
  c.PaintBoxMouseUp(185, 120);

  // A miss deselects the current object; a press within 5 pixels of a line selects it.
  c.PaintBoxMouseDown(278, 72);
  EXPECT_FALSE(second.Selected);
  EXPECT_EQ(c.CurrentObject, &line);
  EXPECT_TRUE(line.Selected);
  c.PaintBoxMouseUp(278, 72);
  // (20, 250) hits nothing, so the current line is deselected and the cursor returns to the
  // default.
  c.PaintBoxMouseDown(20, 250);
  EXPECT_FALSE(line.Selected);
  EXPECT_EQ(cursor.cursor, Cursor::crDefault);
}

TEST_F(ChartMouse, PanningMovesByHorizontalTravelWithinBounds) {
  ASSERT_GT(c.VisibleCount, 20);
  // last is the highest first visible index that still fills the view.
  const int32_t last = 100 - c.VisibleCount;
  c.WithCandles([&] { c.FirstVisible = 50; });
  c.PaintBoxMouseDown(200, 100);
  c.PaintBoxMouseMove(236, 100);  // 36 pixels right: three slots back
  EXPECT_EQ(c.FirstVisible, 47);
  c.PaintBoxMouseMove(236, 160);  // vertical only: no move
  EXPECT_EQ(c.FirstVisible, 47);
  c.PaintBoxMouseMove(233, 160);  // less than a slot left: one slot on
  // The pointer is now 33 pixels right of the press at 200. The chart sits two slots back from 50,
  // at 48.
  EXPECT_EQ(c.FirstVisible, 48);
  c.PaintBoxMouseUp(233, 160);

  c.WithCandles([&] { c.FirstVisible = last - 1; });
  // 36 pixels left would be three slots on, reaching last + 2. The move is refused, not clamped to
  // last.
  Drag(200, 100, 164, 100);  // three slots on would pass the end: stays
  EXPECT_EQ(c.FirstVisible, last - 1);
  Drag(200, 100, 199, 100);
  EXPECT_EQ(c.FirstVisible, last);
  c.WithCandles([&] { c.FirstVisible = 1; });
  // 30 pixels right would go two slots back from 1, to −1, so FirstVisible stays at 1.
  Drag(100, 100, 130, 100);
  EXPECT_EQ(c.FirstVisible, 1);

  // A chart whose candles all fit does not pan.
  p.SetCandles({MakeCandle(0, 1, 2, 0.5, 1.5), MakeCandle(60, 1, 2, 0.5, 1.5)});
  Drag(200, 100, 100, 100);
  Drag(100, 100, 200, 100);
  EXPECT_EQ(c.FirstVisible, 0);
}

TEST_F(ChartMouse, CrosshairFollowsThePointerUntilAPress) {
  c.Tool = DrawingTool::CrossHair;
  // CrossHair sets the crosshair object's Kind to 1; the press below sets it back to 0.
  c.CrossHair();
  EXPECT_EQ(c.CrossHairObject->Kind, 1);
  c.PaintBoxMouseMove(120.8f, 60.5f);
  EXPECT_EQ(c.CrossHairObject->X1, 120);
  EXPECT_DOUBLE_EQ(c.CrossHairObject->Y1, 60.5);
  // The press ends the crosshair and adds no object.
  c.PaintBoxMouseDown(120.8f, 60.5f);
  EXPECT_EQ(c.CrossHairObject->Kind, 0);
  EXPECT_EQ(c.Tool, DrawingTool::Arrow);
  EXPECT_TRUE(arrow.pressed);
  EXPECT_TRUE(c.Objects.empty());
}

TEST_F(ChartMouse, CandleUnderThePointerFeedsTheDataWindow) {
  testsupport::FakePaintTarget dataWindow;
  // myclass's DataWindow is swapped for a fake that counts repaints, then restored at the end.
  ui::PaintTarget* previous = myclass->DataWindow;
  myclass->DataWindow = &dataWindow;
  c.WithCandles([&] { c.FirstVisible = 10; });
  // At 12 pixels per slot, x 30 is slot 2. Slot 2 plus first visible 10 gives candle 12: open 13,
  // high 13.5, low 12.5.
  c.PaintBoxMouseMove(30, 50);  // slot 2: candle 12
  EXPECT_EQ(c.HoverEpoch, 1700000000 + 60 * 12);
  EXPECT_DOUBLE_EQ(c.HoverOpen, 13.0);
  EXPECT_DOUBLE_EQ(c.HoverHigh, 13.5);
  EXPECT_DOUBLE_EQ(c.HoverLow, 12.5);
  // The close is compared as a float, the precision the hover close is held at.
  EXPECT_DOUBLE_EQ(c.HoverClose, static_cast<double>(13.2f));
  EXPECT_EQ(dataWindow.repaints, 1);
  c.WithCandles([&] { c.FirstVisible = 99; });
  // 99 + 2 = 101 is past the 100 candles. The earlier hover values stay, and no repaint is asked
  // for.
  c.PaintBoxMouseMove(30, 50);  // no candle at index 101
  EXPECT_EQ(c.HoverEpoch, 1700000000 + 60 * 12);
  EXPECT_EQ(dataWindow.repaints, 1);
  myclass->DataWindow = previous;
}

TEST(ChartObjectDistance, PointToSegment) {
  struct Case {
    float px, py, x1, y1, x2, y2, distance;
  };
  const Case cases[] = {
      {3, 4, 0, 0, 0, 0, 5},    // both ends equal
      {-3, 4, 0, 0, 10, 0, 5},  // before the first end
      {13, 4, 0, 0, 10, 0, 5},  // past the second end
      {5, 4, 0, 0, 10, 0, 4},   // beside the segment
      {5, 5, 0, 0, 10, 10, 0},  // on it
      {0, 10, 0, 0, 10, 10, 7.0710678f},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(DistanceToLineSegment(k.px, k.py, k.x1, k.y1, k.x2, k.y2), k.distance, 1e-5)
        << k.px << "," << k.py;
  }
  // A distance exactly equal to the limit counts as near.
  EXPECT_TRUE(IsPointNearLine(5, 5, 0, 0, 10, 0, 5));
  EXPECT_FALSE(IsPointNearLine(5, 5.01f, 0, 0, 10, 0, 5));
  EXPECT_FLOAT_EQ(Distance(0, 0, 3, 4), 5);
}

}  // namespace
