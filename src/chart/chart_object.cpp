// Drawing objects: kind names, placing a new object, and the distances the hit tests use.
#include "chart/chart_object.h"

#include <cmath>

// Any value outside the listed cases, such as an integer cast to DrawingTool, also falls through
// to the empty name below.
std::string KindNameOf(DrawingTool tool) {
  switch (tool) {
    case DrawingTool::Line:
      return "Line";
    case DrawingTool::VerticalLine:
      return "Vertical Line";
    case DrawingTool::HorizontalLine:
      return "Horizontal Line";
    case DrawingTool::Rectangle:
      return "Rectangle";
    case DrawingTool::Ellipse:
      return "Ellipse";
    case DrawingTool::Arrow:
    case DrawingTool::CrossHair:
      break;
  }
  return {};
}

ChartObject NewChartObject(DrawingTool tool, float x, float y, int number) {
  ChartObject o;
  o.Kind = static_cast<int32_t>(tool);
  o.KindName = KindNameOf(tool);
  // Names read "<kind name> <number>"; for example, Rectangle with number 3 gives "Rectangle 3".
  o.Name = o.KindName + " " + std::to_string(number);
  // X is truncated to a whole pixel while Y keeps its fraction, so a press at x 12.7 stores X1 12.
  o.X1 = static_cast<int32_t>(x);
  o.Y1 = y;
  // A line starts as a zero-length segment at the press point. A shape keeps X2 and Y2 at 0, which
  // are its width and height, so it starts as an empty box.
  if (IsLineKind(o.Kind)) {
    o.X2 = static_cast<int32_t>(x);
    o.Y2 = y;
  }
  o.HandleX = x;
  o.HandleY = y;
  o.Selected = true;
  return o;
}

float Distance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // The squared sum is formed in float; only the square root runs in double.
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

float DistanceToLineSegment(float px, float py, float x1, float y1, float x2, float y2) {
  // A zero-length segment would make the divisor below zero, so it is measured as a point.
  if (x1 == x2 && y1 == y2) return Distance(px, py, x1, y1);
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // t is where the point projects along the segment, from 0 at the first end to 1 at the second.
  // For example, with segment (0,0)-(10,0) and point (5,3), t = 50/100 = 0.5, the nearest point is
  // (5,0) and the distance is 3. With point (-4,3), t = -0.4, so the distance is taken to (0,0)
  // and is 5.
  const float t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
  if (t < 0) return Distance(px, py, x1, y1);
  if (t > 1) return Distance(px, py, x2, y2);
  return Distance(px, py, x1 + t * dx, y1 + t * dy);
}

bool IsPointNearLine(float px, float py, float x1, float y1, float x2, float y2, float tolerance) {
  return DistanceToLineSegment(px, py, x1, y1, x2, y2) <= tolerance;
}
