// Row-based scroll-bar sizing shared by the logger and the view models.
#include "ui/controls.h"

namespace ui {

void SizeScrollBarForRows(const PaintTarget& grid, ScrollBar& bar, std::size_t records, double footer) {
  // The first row of the grid is its header.
  const double room = grid.Height() - kRowHeight - footer;
  const auto rows = room <= 0 ? 0LL : static_cast<long long>(room / kRowHeight);
  if (static_cast<long long>(records) > rows) {
    bar.SetMax(static_cast<double>(records) * kRowHeight);
    bar.SetVisible(true);
    bar.SetViewportSize(static_cast<double>(rows) * kRowHeight);
  } else {
    bar.SetVisible(false);
    bar.SetMax(0);
  }
}

}  // namespace ui
