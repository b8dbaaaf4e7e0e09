// Grid painting and column geometry shared by the five grids of the main window.
#include "terminal/grid_painter.h"

#include <algorithm>
#include <cmath>

#include "core/helpers.h"
#include "core/orders_view_model.h"
#include "text/number_format.h"

namespace grids {
namespace {

// A press catches a boundary only when it lies strictly less than this many pixels to either side
// of it, so x from 95.1 to 104.9 catches a boundary at 100.
constexpr float kHandleReach = 5;
// The least room kept between a cell's text and its column's edges.
constexpr double kCellPad = 3;

// Paints text cut to fit between left and right.
void CellText(ui::Canvas& canvas, double left, double right, double top, double bottom,
              const std::string& text, ui::TextAlign align) {
  // The text is elided to the whole pixels between left and right, e.g. left 3 and right 97.5
  // leave 94, and is centred vertically in the box whatever the horizontal alignment.
  canvas.FillText({left, top, right, bottom}, canvas.ElidedText(text, std::floor(right - left)), 1.0, align,
                  ui::TextAlign::Center);
}

// The height under the header row and above the footer's row.
double RowRoom(GridSize size, const GridLook& look) {
  // On a grid of height 150 with a footer this is 150 - 25 - 25 = 100; without one, 125. A very
  // short grid gives zero or less, which the callers treat as no rows.
  return size.height - kRowHeight - (look.footer ? kRowHeight : 0);
}

}  // namespace

// Only the inset and the leading alignment differ from the defaults; separators are drawn at every
// boundary and there is no footer.
GridLook LogLook() {
  GridLook look;
  look.cellInset = 4;
  look.cellAlign = ui::TextAlign::Leading;
  return look;
}

// Only the footer flag is set; the footer's balance text and currency are left empty for the
// caller to fill.
GridLook OrderLook(bool footer) {
  GridLook look;
  look.footer = footer;
  return look;
}

// With separatorsEverywhere false, PaintGrid draws a column line only where the boundary's x is
// below 1.
GridLook SymbolLook() {
  GridLook look;
  look.cellInset = 5;
  look.cellAlign = ui::TextAlign::Trailing;
  look.separatorsEverywhere = false;
  return look;
}

// The whole rows only: room 110 gives 4, and no room gives 0 rather than a negative count.
std::size_t RowsShown(GridSize size, const GridLook& look) {
  const double room = RowRoom(size, look);
  return room <= 0 ? 0 : static_cast<std::size_t>(room / kRowHeight);
}

// Without a footer the part row is counted too, so room 110 gives ceil(4.4) = 5; with a footer it
// stays 4, so no row is painted over the footer band.
std::size_t RowsDrawn(GridSize size, const GridLook& look) {
  const double room = RowRoom(size, look);
  if (room <= 0) return 0;
  return look.footer ? RowsShown(size, look) : static_cast<std::size_t>(std::ceil(room / kRowHeight));
}

// Built once on first call; the returned reference stays valid for the program's life.
const std::vector<std::string>& LogHeaders() {
  static const std::vector<std::string> headers{"Date", "Source", "Message"};
  return headers;
}

const std::vector<std::string>& OrderHeaders() {
  static const std::vector<std::string> headers{"Id",         "Symbol",  "Type", "Amount", "Open Time",
                                                "Close Time", "Barrier", "Open", "Close",  "Profit"};
  return headers;
}

const std::vector<std::string>& SymbolHeaders() {
  static const std::vector<std::string> headers{"Symbol", "Active"};
  return headers;
}

// The cells follow OrderHeaders' column order; the text fields go in as they are and only the four
// doubles are formatted.
std::vector<std::string> OrderCells(const OrdersListView& o, const std::string& separator) {
  auto number = [&](double v) { return text::FormatGeneral(v, separator); };
  return {o.OrderId,
          o.Symbol,
          o.Type,
          number(o.Amount),
          o.StartTime,
          o.CloseTime,
          o.Barrier,
          number(o.OpenPrice),
          number(o.ClosePrice),
          number(o.Profit)};
}

GridRows OrderRows(const OrdersListViewViewModel& model, std::size_t first, std::size_t count) {
  // The separator is read once, before the list's guard is taken, and used for every row.
  const std::string separator = text::UserDecimalSeparator();
  return model.WithOrders([&](const OrdersListViewViewModel::OrderList& orders) {
    GridRows rows;
    rows.first = first;
    rows.total = orders.size();
    // The profit sum covers every order, not only the copied ones, so the footer shows the whole
    // list's profit.
    for (const auto& order : orders) rows.profitSum += order->Profit;
    // Copies at most count rows from first on: with 12 orders, first 10 and count 5, only entries
    // 10 and 11 are copied; a first past the end leaves cells empty while total and profitSum are
    // still set.
    for (std::size_t i = first; i < orders.size() && rows.cells.size() < count; ++i)
      rows.cells.push_back(OrderCells(*orders[i], separator));
    return rows;
  });
}

std::string BalanceText(double balance, const std::string& currency) {
  return text::FormatTwoDecimals(balance, text::UserDecimalSeparator()) + " " + currency;
}

std::string FooterBalanceText(const std::string& broker, double derivBalance, double quotexBalance,
                              const std::string& currency) {
  // Only the exact string "Binary" selects the Deriv balance; any other broker text, empty
  // included, selects the Quotex one.
  return BalanceText(broker == "Binary" ? derivBalance : quotexBalance, currency);
}

std::string ProfitText(double profitSum, const std::string& currency) {
  return CurrencySymbol(currency) + text::FormatTwoDecimals(profitSum, text::UserDecimalSeparator());
}

// Boundaries are running sums of the widths, and only the right edges of the first draggable
// columns are tried. With widths {100, 150, ...} and draggable 2 the boundaries are 100 and 250,
// so x = 252 returns 1.
int BoundaryNear(std::span<const float> widths, int draggable, float x) {
  float boundary = 0;
  for (int i = 0; i < draggable && i < static_cast<int>(widths.size()); ++i) {
    boundary += widths[static_cast<std::size_t>(i)];
    if (std::fabs(x - boundary) < kHandleReach) return i;
  }
  return -1;
}

// Spans are half open, so with widths {100, 150} x = 100 returns 1; x below 0 or at or past 250
// returns -1.
int ColumnAt(std::span<const float> widths, float x) {
  float left = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const float right = left + widths[i];
    if (left <= x && x < right) return static_cast<int>(i);
    left = right;
  }
  return -1;
}

bool DragBoundary(std::span<float> widths, int column, float d) {
  // The last column has no right neighbour, so its edge cannot be dragged here.
  if (column < 0 || static_cast<std::size_t>(column) + 1 >= widths.size()) return false;
  const auto k = static_cast<std::size_t>(column);
  // Width moves from one neighbour to the other, so the sum of all widths stays the same. With
  // {100, 150} and d = 40 the result is {140, 110}; with d = 90 the right one would be 60 < 70, so
  // nothing changes and false is returned.
  const float left = widths[k] + d;
  const float right = widths[k + 1] - d;
  if (left < kMinColumnWidth || right < kMinColumnWidth) return false;
  widths[k] = left;
  widths[k + 1] = right;
  return true;
}

void PaintGrid(ui::Canvas& canvas, GridSize size, const GridLook& look, std::span<const float> widths,
               const GridMarks& marks, const std::vector<std::string>& headers, const GridRows& rows) {
  const double W = size.width;
  const double H = size.height;
  // Black becomes the fill colour for the texts drawn below; each rectangle fill passes kGridFill
  // itself.
  canvas.SetFillColor(0xFF000000);
  canvas.FillRect({0, 0, W, kRowHeight}, 0.2, kGridFill);
  // Screen row r covers y from 25r to 25r + 25; row 0 is the header.
  auto rowRect = [&](int32_t r) { return ui::RectF{0, kRowHeight * r, W, kRowHeight * r + kRowHeight}; };
  const auto total = static_cast<int64_t>(rows.total);
  // A marked list row is filled where it is on the screen now, when it is there.
  const auto first = static_cast<int64_t>(rows.first);
  const auto shown = static_cast<int64_t>(RowsDrawn(size, look));
  auto mark = [&](int32_t row, double opacity) {
    // Marks are list rows counted from 1, and list row first + 1 lands on screen row 1, just under
    // the header. With first 10, a mark on row 13 fills screen row 3. Rows 0 and below, rows past
    // total, and rows scrolled out of the drawn range are not filled.
    const int64_t onScreen = row - first;
    if (row > 0 && row <= total && onScreen > 0 && onScreen <= shown)
      canvas.FillRect(rowRect(static_cast<int32_t>(onScreen)), opacity, kGridFill);
  };
  if (marks.hover) mark(marks.indexY, 0.4);
  // The pressed row is filled after the hovered one, so it covers the hover fill when both mark
  // the same row.
  if (marks.down) mark(marks.index, 1.0);

  auto separator = [&](double right) { return look.separatorsEverywhere || right < 1; };
  // "Ag" takes in both a tall letter and one that reaches below the line, so the height fits any
  // text.
  const double textHeight = canvas.TextHeight("Ag");
  double x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const double w = widths[i];
    // The selected header is a screen column index, so the fill stays at that column's position.
    if (static_cast<int32_t>(i) == marks.selectedHeader)
      canvas.FillRect({x, 0, x + w, kRowHeight}, 0.9, kGridFill);
    if (i < headers.size())
      CellText(canvas, x + kCellPad, x + w - kCellPad, 4, 4 + textHeight, headers[i], ui::TextAlign::Center);
    if (separator(x + w)) canvas.DrawLine({x + w, 0}, {x + w, kRowHeight});
    x += w;
  }
  canvas.DrawLine({0, kRowHeight}, {W, kRowHeight});

  // The pad is never below kCellPad: 3 for the order grids, 4 for the log, 5 for the symbols.
  const double pad = std::max(look.cellInset, kCellPad);
  double y = kRowHeight;
  for (const std::vector<std::string>& cells : rows.cells) {
    x = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const double w = widths[i];
      if (i < cells.size())
        CellText(canvas, x + pad, x + w - pad, y + 12 - textHeight, y + 12 + textHeight, cells[i],
                 look.cellAlign);
      if (separator(x + w)) canvas.DrawLine({x + w, y}, {x + w, y + kRowHeight});
      x += w;
    }
    y += kRowHeight;
    // The line is drawn under each copied row, so empty rows below the list get no lines.
    canvas.DrawLine({0, y}, {W, y});
  }

  if (!look.footer) return;
  // The footer band covers the last 25 pixels of the grid, where RowsDrawn leaves no row.
  canvas.FillRect({0, H - kRowHeight, W, H}, 0.5, kGridFill);
  const std::string label = "Balance:";
  const double b = canvas.TextWidth(label);
  canvas.FillText({10, H - kRowHeight, 10 + b, H}, label, 1.0, ui::TextAlign::Center, ui::TextAlign::Center);
  const double balanceWidth = canvas.TextWidth(look.balanceText);
  // The balance starts 5 pixels after the label, which starts at x = 10.
  canvas.FillText({b + 15, H - kRowHeight, b + 15 + balanceWidth, H}, look.balanceText, 1.0,
                  ui::TextAlign::Center, ui::TextAlign::Center);
  const std::string profit = ProfitText(rows.profitSum, look.currency);
  const double last = widths.empty() ? 0 : widths.back();
  // The profit is centred under the last column, measured from the grid's right edge; for the
  // order grids that is the Profit column.
  CellText(canvas, W - last + kCellPad, W - kCellPad, H - kRowHeight, H, profit, ui::TextAlign::Center);
}

}  // namespace grids
