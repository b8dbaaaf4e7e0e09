// A chart's drawing objects (and its crosshair), the drawing tools, the edit modes and the hit-test
// distances.
#pragma once

#include <cstdint>
#include <string>

#include "core/helpers.h"

// The tool the next press on a chart uses. Line kinds are 2 to 4, shapes 5 and 6.
enum class DrawingTool : int32_t {
  Arrow = 0,
  CrossHair = 1,
  Line = 2,
  VerticalLine = 3,
  HorizontalLine = 4,
  Rectangle = 5,
  Ellipse = 6,
};

// What the next drag does to the chart's current object.
enum class EditMode : int32_t {
  None = 0,        // a drag pans the chart
  Created = 1,     // just placed: a shape grows from its press point, a trend line's second end follows
  Move = 2,        // moves the whole object
  RightEdge = 3,   // resizes the width against the left edge
  LeftEdge = 4,    // resizes the width against the right edge
  TopEdge = 5,     // resizes the height against the bottom edge
  BottomEdge = 6,  // resizes the height against the top edge
  Corner = 7,      // resizes against the opposite corner; moves one end of a trend line
};

// One drawing object. Lines are two points (X1, Y1)-(X2, Y2); shapes are a box with its left
// edge X1, top edge Y1, width X2 and height Y2. The crosshair uses the same record with Kind 1
// shown and 0 hidden and its position in X1, Y1.
struct ChartObject {
  std::string Name;      // the kind's prefix followed by a decimal number
  std::string KindName;  // "Line", "Vertical Line", "Horizontal Line", "Rectangle" or "Ellipse"
  int32_t Kind = 0;      // a DrawingTool value
  int32_t X1 = 0;
  int32_t X2 = 0;
  double Y1 = 0;
  double Y2 = 0;
  double HandleX = 0;  // the anchor while a shape is resized; the press point when placed
  double HandleY = 0;
  bool Selected = false;
  AlphaColor LineColor = 0xFF000000;
  AlphaColor FillColor = 0xC8000000;
};

inline bool IsLineKind(int32_t kind) {
  return kind >= static_cast<int32_t>(DrawingTool::Line) &&
         kind <= static_cast<int32_t>(DrawingTool::HorizontalLine);
}
inline bool IsShapeKind(int32_t kind) {
  return kind == static_cast<int32_t>(DrawingTool::Rectangle) ||
         kind == static_cast<int32_t>(DrawingTool::Ellipse);
}
// True for the tools whose press places a new object.
inline bool IsDrawingTool(DrawingTool tool) {
  return IsLineKind(static_cast<int32_t>(tool)) || IsShapeKind(static_cast<int32_t>(tool));
}

// The kind's KindName ("Line", "Rectangle", ...); empty for the arrow and the crosshair.
std::string KindNameOf(DrawingTool tool);

// A new object of a drawing tool pressed at (x, y), selected, in the default colours, named by
// its kind's prefix and number (the count of objects its chart held before it).
ChartObject NewChartObject(DrawingTool tool, float x, float y, int number);

// Single-precision distance from (px, py) to the segment (x1, y1)-(x2, y2).
float DistanceToLineSegment(float px, float py, float x1, float y1, float x2, float y2);
// True when that distance is at most tolerance.
bool IsPointNearLine(float px, float py, float x1, float y1, float x2, float y2, float tolerance);
float Distance(float x1, float y1, float x2, float y2);
