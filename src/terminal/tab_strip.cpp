// Tab strip geometry shared by its painting and its pointer handling.
#include "terminal/tab_strip.h"

#include <algorithm>
#include <cmath>

double TabWidthFor(double textWidth, int32_t minimumWidth) {
  // For example, with a minimum of 100, text 80 wide gives 100, and text 150 wide gives 170.
  return textWidth < kNarrowTabText ? minimumWidth : textWidth + 20;
}

StripSlots SlotsOf(double stripWidth, int32_t buttonWidth, int32_t totalTabWidth) {
  StripSlots slots;
  // Room is the strip less its three button slots. Say the strip is 500 and the buttons are 20, so
  // room is 440: tabs totalling 440 or more overflow and put "+" at 440, while tabs totalling 300
  // put "+" right after them at 300.
  const auto room = static_cast<int32_t>(std::trunc(stripWidth - 3.0 * buttonWidth));
  slots.Overflow = !(totalTabWidth < room);
  slots.Plus = slots.Overflow ? room : totalTabWidth;
  // Left and Right take the last two button widths, so Right ends at the strip's edge.
  slots.Left = static_cast<int32_t>(std::trunc(stripWidth - 2.0 * buttonWidth));
  slots.Right = static_cast<int32_t>(std::trunc(stripWidth - buttonWidth));
  return slots;
}

bool InSlot(double x, int32_t start, int32_t width) {
  return start <= x && x < start + width;
}

std::vector<DrawnTab> DrawnTabs(const std::vector<double>& widths, int32_t first, double stripWidth,
                                int32_t buttonWidth, int32_t gap) {
  std::vector<DrawnTab> drawn;
  if (first < 0) first = 0;
  double x = 0;
  for (std::size_t i = static_cast<std::size_t>(first); i < widths.size(); ++i) {
    const double w = widths[i];
    // A tab stays only when it and the gap after it fit before the buttons, tested with the
    // untruncated sum.
    if (x + w + gap > stripWidth - 3.0 * buttonWidth) break;
    drawn.push_back({i, static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(x + w))});
    // Truncating after each step keeps every tab start a whole pixel.
    x = std::trunc(x + w + gap);
  }
  return drawn;
}

int32_t FirstToShow(const std::vector<double>& widths, std::size_t index, int32_t first, double stripWidth,
                    int32_t buttonWidth, int32_t gap) {
  // An index past the list leaves first unchanged.
  if (index >= widths.size()) return first;
  const auto last = static_cast<int32_t>(index);
  // Each start from first onward is tried, and the first whose row reaches index wins. When index
  // is at or before first the loop never runs, and index itself comes back.
  for (int32_t from = std::max(first, 0); from < last; ++from) {
    const std::vector<DrawnTab> drawn = DrawnTabs(widths, from, stripWidth, buttonWidth, gap);
    if (!drawn.empty() && drawn.back().Index >= index) return from;
  }
  return last;
}
