// Geometry of the chart tab strip: tab widths, the three button slots at its right end, and
// which tabs are drawn from the first visible one.
#pragma once

#include <cstdint>
#include <vector>

// A tab whose text is narrower than this gets the minimum width; a wider one its text plus 20.
inline constexpr double kNarrowTabText = 111;

double TabWidthFor(double textWidth, int32_t minimumWidth);

// The starts of the "+", scroll-left and scroll-right slots for a strip of the given width.
struct StripSlots {
  int32_t Plus = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  bool Overflow = false;  // the tabs do not fit before the three buttons
};
StripSlots SlotsOf(double stripWidth, int32_t buttonWidth, int32_t totalTabWidth);

// start <= x < start + width.
bool InSlot(double x, int32_t start, int32_t width);

// One drawn tab: its index in the chart list and its horizontal extent on the strip.
struct DrawnTab {
  std::size_t Index = 0;
  int32_t Left = 0;
  int32_t Right = 0;
};

// The tabs drawn from index first on, laid out from x = 0 with gap pixels between them; the
// first tab that would reach past stripWidth - 3 * buttonWidth ends the row.
std::vector<DrawnTab> DrawnTabs(const std::vector<double>& widths, int32_t first, double stripWidth,
                                int32_t buttonWidth, int32_t gap);

// The first drawn tab with which the tab at index is drawn: first itself when it already is,
// index when that tab lies before first, else the nearest later one (a new tab at the end is
// then the last one drawn).
int32_t FirstToShow(const std::vector<double>& widths, std::size_t index, int32_t first, double stripWidth,
                    int32_t buttonWidth, int32_t gap);
