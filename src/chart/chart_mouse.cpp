// The chart's mouse handlers: placing and selecting drawing objects, hovering their handles,
// moving and resizing them, panning, and the candle under the pointer for the data window.
#include <algorithm>

#include "chart/chart_controls.h"
#include "chart/chart_ex.h"
#include "chart/chart_painter.h"
#include "core/static.h"
#include "ui/dispatch.h"

namespace {

// How far from a line, and outside a shape's box, a press still hits the object.
constexpr float kLineTolerance = 5;
// The margin applies only when testing the object that is already selected; the search through all
// objects in PaintBoxMouseDown passes 0.
constexpr double kShapeMargin = 9;
// Half the size of a shape's edge and corner handles.
constexpr double kHandle = 7;

// Does nothing while no cursor target is installed in ChartControl.
void SetCursor(ui::Cursor cursor) {
  if (ChartControl.PaintBoxCursor) ChartControl.PaintBoxCursor->SetCursor(cursor);
}

void PressArrowButton() {
  if (ChartControl.ArrowButton1) ChartControl.ArrowButton1->SetPressed(true);
}

bool NearLine(const ChartObject& o, double x, double y) {
  return IsPointNearLine(static_cast<float>(x), static_cast<float>(y), static_cast<float>(o.X1),
                         static_cast<float>(o.Y1), static_cast<float>(o.X2), static_cast<float>(o.Y2),
                         kLineTolerance);
}

// Strictly inside the shape's box widened by margin on every side.
bool InsideBox(const ChartObject& o, double x, double y, double margin) {
  // For shapes X1,Y1 is the top-left corner and X2,Y2 the width and height; for example X1 10, X2
  // 20 and margin 9 accept x strictly between 1 and 39.
  return o.X1 - margin < x && x < o.X1 + o.X2 + margin && o.Y1 - margin < y && y < o.Y1 + o.Y2 + margin;
}

// A kind that is neither a shape nor a line never hits.
bool Hits(const ChartObject& o, double x, double y, double shapeMargin) {
  if (IsShapeKind(o.Kind)) return InsideBox(o, x, y, shapeMargin);
  return IsLineKind(o.Kind) && NearLine(o, x, y);
}

// Strictly between low and high.
bool Between(double value, double low, double high) {
  return low < value && value < high;
}

// The cursor and edit mode over a selected shape; each matching test overrides the earlier ones.
void HoverShape(ChartObject& o, ::EditMode& mode, double x, double y) {
  // Example: l 100, t 50, width 40, height 20 give r 140, b 70, mx 120, my 60; a pointer at (143,
  // 62) lies in the right band and within 7 of my, so the mode becomes RightEdge with HandleX 100.
  const double l = o.X1;
  const double t = o.Y1;
  const double r = static_cast<double>(o.X1) + o.X2;
  const double b = o.Y1 + o.Y2;
  const double my = t + o.Y2 / 2;
  const double mx = l + o.X2 / 2;
  const bool leftBand = Between(x, l - kHandle, l);
  const bool rightBand = Between(x, r, r + kHandle);
  const bool topBand = Between(y, t - kHandle, t);
  const bool bottomBand = Between(y, b, b + kHandle);
  auto set = [&](ui::Cursor cursor, ::EditMode m) {
    SetCursor(cursor);
    mode = m;
  };
  // Outside the box only the cursor is reset; the mode keeps its last value unless a handle below
  // matches, and PaintBoxMouseUp sets it to None.
  if (Between(x, l, r) && Between(y, t, b))
    set(ui::Cursor::crSizeAll, ::EditMode::Move);
  else
    SetCursor(ui::Cursor::crDefault);
  // Each edge handle stores the opposite side as the anchor, so the drag spans from the fixed side
  // to the pointer.
  if (rightBand && Between(y, my - kHandle, my + kHandle)) {
    o.HandleX = l;
    set(ui::Cursor::crSizeWE, ::EditMode::RightEdge);
  }
  if (leftBand && Between(y, my - kHandle, my + kHandle)) {
    o.HandleX = r;
    set(ui::Cursor::crSizeWE, ::EditMode::LeftEdge);
  }
  if (Between(x, mx - kHandle, mx + kHandle) && topBand) {
    o.HandleY = b;
    set(ui::Cursor::crSizeNS, ::EditMode::TopEdge);
  }
  if (Between(x, mx - kHandle, mx + kHandle) && bottomBand) {
    o.HandleY = t;
    set(ui::Cursor::crSizeNS, ::EditMode::BottomEdge);
  }
  // Corners are tested last and so win over edges: with height 10 (t 50, b 60, my 55), y 49 left
  // of l matches both the left-edge test and the top-left corner, and ends as Corner.
  auto corner = [&](bool hit, double ax, double ay, ui::Cursor cursor) {
    if (!hit) return;
    o.HandleX = ax;
    o.HandleY = ay;
    set(cursor, ::EditMode::Corner);
  };
  // The anchor of each corner is the diagonally opposite one.
  corner(leftBand && topBand, r, b, ui::Cursor::crSizeNWSE);
  corner(rightBand && bottomBand, l, t, ui::Cursor::crSizeNWSE);
  corner(rightBand && topBand, l, b, ui::Cursor::crSizeNESW);
  corner(leftBand && bottomBand, r, t, ui::Cursor::crSizeNESW);
}

// The cursor and edit mode over a selected line, with the trend line's end handles.
void HoverLine(const ChartObject& o, ::EditMode& mode, bool& dragFirstEnd, double x, double y) {
  // Close to the segment means Move; the end handles tested next override it.
  if (NearLine(o, x, y)) {
    SetCursor(ui::Cursor::crSizeAll);
    mode = ::EditMode::Move;
  } else {
    SetCursor(ui::Cursor::crDefault);
  }
  // The first end's box reaches 6 to its left and 2 to its right, the second end's the reverse,
  // both 3 up and down; when the boxes overlap the second end, tested last, wins.
  if (Between(x, o.X1 - 6, o.X1 + 2) && Between(y, o.Y1 - 3, o.Y1 + 3)) {
    dragFirstEnd = true;
    SetCursor(ui::Cursor::crSizeNS);
    mode = ::EditMode::Corner;
  }
  if (Between(x, o.X2 - 2, o.X2 + 6) && Between(y, o.Y2 - 3, o.Y2 + 3)) {
    dragFirstEnd = false;
    SetCursor(ui::Cursor::crSizeNS);
    mode = ::EditMode::Corner;
  }
}

// One side of a shape's box spanning the anchor and the pointer: its start and its length.
template <class Start>
void Span(double anchor, double pointer, Start& start, Start& length) {
  // Example: anchor 100 and pointer 80 give start 80 and length 20; pointer 130 gives start 100
  // and length 30, so crossing the anchor flips the box and the length stays non-negative.
  if (pointer < anchor) {
    start = static_cast<Start>(pointer);
    length = static_cast<Start>(anchor - pointer);
  } else {
    start = static_cast<Start>(anchor);
    length = static_cast<Start>(pointer - anchor);
  }
}

// Created and Corner span both axes from the handles, an edge spans one axis, and Move places the
// corner so the point grabbed in PaintBoxMouseDown stays under the pointer.
void DragShape(ChartObject& o, ::EditMode mode, double x, double y, double grabX, double grabY) {
  switch (mode) {
    case ::EditMode::Created:
    case ::EditMode::Corner:
      Span(o.HandleX, x, o.X1, o.X2);
      Span(o.HandleY, y, o.Y1, o.Y2);
      break;
    case ::EditMode::Move:
      o.X1 = static_cast<int32_t>(x - grabX);
      o.Y1 = y - grabY;
      break;
    case ::EditMode::RightEdge:
    case ::EditMode::LeftEdge:
      Span(o.HandleX, x, o.X1, o.X2);
      break;
    case ::EditMode::TopEdge:
    case ::EditMode::BottomEdge:
      Span(o.HandleY, y, o.Y1, o.Y2);
      break;
    case ::EditMode::None:
      break;
  }
}

}  // namespace

// PaintBoxMouseMove makes the crosshair follow the pointer while its Kind is 1, and a press sets
// it back to 0.
void ChartEx::CrossHair() {
  CrossHairObject->Kind = static_cast<int32_t>(Tool);
  CrossHairObject->X1 = 0;
  CrossHairObject->Y1 = 0;
}

void ChartEx::PaintBoxMouseDown(float xf, float yf) {
  const double x = xf;
  const double y = yf;
  PointerDown = true;
  LastX = x;
  LastY = y;
  bool hit = false;
  // A press outside the selected object, with the arrow tool, deselects it; a hit keeps it
  // selected for editing.
  if (CurrentObject && CurrentObject->Selected) {
    // Offset of the press from the top-left corner, used by DragShape's Move.
    GrabX = x - CurrentObject->X1;
    GrabY = y - CurrentObject->Y1;
    hit = Hits(*CurrentObject, x, y, kShapeMargin);
    if (!hit && Tool == DrawingTool::Arrow) {
      SetCursor(ui::Cursor::crDefault);
      CurrentObject->Selected = false;
    }
  }
  // The search runs only when some object was current; each object under the press is marked
  // selected, and the last one in the list becomes current.
  if (!hit && CurrentObject && !CurrentObject->Selected && Tool == DrawingTool::Arrow) {
    for (const auto& o : Objects) {
      if (!o || !Hits(*o, x, y, 0)) continue;
      o->Selected = true;
      SetCursor(ui::Cursor::crSizeAll);
      CurrentObject = o.get();
    }
  }
  // A drawing tool places a new object at the press, numbered by the list size; Created makes the
  // following moves size it until the release, and the tool returns to the arrow.
  if (IsDrawingTool(Tool)) {
    if (CurrentObject) CurrentObject->Selected = false;
    Objects.push_back(
        std::make_unique<ChartObject>(NewChartObject(Tool, xf, yf, static_cast<int>(Objects.size()))));
    CurrentObject = Objects.back().get();
    Tool = DrawingTool::Arrow;
    PressArrowButton();
    EditMode = ::EditMode::Created;
    DragFirstEnd = false;
    Placing = true;
  }
  if (CrossHairObject->Kind == 1) {
    CrossHairObject->Kind = 0;
    Placing = false;
    Tool = DrawingTool::Arrow;
    PressArrowButton();
  }
  if (PaintBox) PaintBox->Repaint();
}

void ChartEx::PaintBoxMouseMove(float xf, float yf) {
  const double x = xf;
  const double y = yf;
  const int32_t xi = static_cast<int32_t>(xf);
  if (CrossHairObject->Kind == 1) {
    CrossHairObject->X1 = xi;
    CrossHairObject->Y1 = y;
    if (PaintBox) PaintBox->Repaint();
  }
  // The candle under the pointer is found under the guard with 64-bit index arithmetic; a slot
  // past the list leaves the hover values unchanged and does not repaint the data window.
  const int32_t slot = SlotAt(xi, CandleStep);
  const bool hovered = slot >= 0 && WithCandles([&] {
                         const int64_t index = static_cast<int64_t>(FirstVisible) + slot;
                         if (index < 0 || index >= static_cast<int64_t>(Candles.size())) return false;
                         const Candle& c = Candles[static_cast<size_t>(index)];
                         HoverEpoch = c.Epoch;
                         HoverOpen = c.Open;
                         HoverHigh = c.High;
                         HoverLow = c.Low;
                         HoverClose = c.Close;
                         return true;
                       });
  if (hovered && myclass && myclass->DataWindow) {
    ui::PaintTarget* dataWindow = myclass->DataWindow;
    ui::Synchronize([dataWindow] { dataWindow->Repaint(); });
  }
  // Handle hovering is only checked while no button is held and nothing is being placed.
  if (!Placing && CurrentObject && CurrentObject->Selected && !PointerDown) {
    if (IsShapeKind(CurrentObject->Kind))
      HoverShape(*CurrentObject, EditMode, x, y);
    else if (IsLineKind(CurrentObject->Kind))
      HoverLine(*CurrentObject, EditMode, DragFirstEnd, x, y);
  }
  if (!PointerDown) return;
  if (CurrentObject) {
    ChartObject& o = *CurrentObject;
    if (IsShapeKind(o.Kind)) {
      DragShape(o, EditMode, x, y, GrabX, GrabY);
    } else if (IsLineKind(o.Kind)) {
      // Only the Line kind drags an end; DragFirstEnd stays false for a new line, so its second
      // end follows the pointer.
      if ((EditMode == ::EditMode::Created || EditMode == ::EditMode::Corner) &&
          o.Kind == static_cast<int32_t>(DrawingTool::Line)) {
        (DragFirstEnd ? o.X1 : o.X2) = xi;
        (DragFirstEnd ? o.Y1 : o.Y2) = y;
      } else if (EditMode == ::EditMode::Move) {
        // The delta is taken from the last position, which is then updated, so each move adds only
        // its own travel; vertical lines move only in x and horizontal lines only in y.
        const double dx = x - LastX;
        const double dy = y - LastY;
        if (o.Kind != static_cast<int32_t>(DrawingTool::VerticalLine)) {
          o.Y1 += dy;
          o.Y2 += dy;
        }
        if (o.Kind != static_cast<int32_t>(DrawingTool::HorizontalLine)) {
          o.X1 = static_cast<int32_t>(o.X1 + dx);
          o.X2 = static_cast<int32_t>(o.X2 + dx);
        }
        LastX = x;
        LastY = y;
      }
    }
  }
  // Panning runs only with the arrow tool and no edit; dragging left gives a positive d and moves
  // toward newer candles.
  if (Tool == DrawingTool::Arrow && !Placing && EditMode == ::EditMode::None) {
    const double d = LastX - x;
    LastX = x;
    // Only horizontal travel pans; a drag shorter than a slot still moves one slot its way.
    int32_t n = SlotAt(d, CandleStep);
    if (n == 0 && d != 0) n = d > 0 ? 1 : -1;
    if (n != 0) {
      const int32_t visible = VisibleCount;
      WithCandles([&] {
        const int64_t first = static_cast<int64_t>(FirstVisible) + n;
        // A step that would leave 0 to size minus VisibleCount is dropped, not clamped: with 600
        // candles and 50 visible, FirstVisible stays within 0 to 550.
        if (first >= 0 && first <= static_cast<int64_t>(Candles.size()) - visible)
          FirstVisible = static_cast<int32_t>(first);
      });
    }
  }
  if (PaintBox) PaintBox->Repaint();
}

void ChartEx::PaintBoxMouseUp(float, float) {
  // Releasing ends placing and any edit, so a new object stops following the pointer and hover
  // tests resume on the next move.
  PointerDown = false;
  Placing = false;
  EditMode = ::EditMode::None;
  if (PaintBox) PaintBox->Repaint();
}
