// Painting of the owner-drawn grids from copied rows, and the column geometry their mouse
// handlers share: a plain function of (rows, size, marks), so a test can paint into an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "ui/canvas.h"

class OrdersListViewViewModel;

namespace grids {

inline constexpr double kRowHeight = 25;
// A dragged column boundary leaves both neighbours at least this wide.
inline constexpr float kMinColumnWidth = 70;
inline constexpr ui::Argb kGridFill = 0xFFD3D3D3;

// What tells the grids apart.
struct GridLook {
  double cellInset = 0;  // a cell's text keeps at least this far from its column's edges
  ui::TextAlign cellAlign = ui::TextAlign::Center;
  bool separatorsEverywhere = true;  // false: only at boundaries left of x = 1
  bool footer = false;
  std::string balanceText;  // footer: "1250.50 USD"
  std::string currency;     // footer: the account's currency code
};

GridLook LogLook();
GridLook OrderLook(bool footer);
GridLook SymbolLook();

struct GridSize {
  double width = 0;
  double height = 0;
};

// The row and header marks of one grid. Header columns are screen positions; the hovered and the
// pressed row are list rows counted from 1 (entry i is row i + 1), so the marks stay on their
// entry when the grid scrolls.
struct GridMarks {
  int32_t selectedHeader = -1;
  bool hover = false;
  int32_t indexY = -1;
  bool down = false;
  int32_t index = 1;
};

// The rows to draw, copied from the list: the cell texts of the visible rows from entry first on,
// the number of listed entries and the profit sum of every listed order (order grid).
struct GridRows {
  std::size_t first = 0;
  std::vector<std::vector<std::string>> cells;
  std::size_t total = 0;
  double profitSum = 0;
};

// How many list rows fit whole between the header row and the footer's row: the scroll bar's
// page, so that the newest row is whole at the end of the list.
std::size_t RowsShown(GridSize size, const GridLook& look);
// The rows painted: the whole ones and, on a grid without a footer, the row shown in part
// under them.
std::size_t RowsDrawn(GridSize size, const GridLook& look);

const std::vector<std::string>& LogHeaders();
const std::vector<std::string>& OrderHeaders();
const std::vector<std::string>& SymbolHeaders();

// Copies the visible orders of model (count from entry first on) under its guard, with the
// order count and the profit sum of every order, whatever is scrolled into view.
GridRows OrderRows(const OrdersListViewViewModel& model, std::size_t first, std::size_t count);

// The footer's balance ("1250.50 USD") and profit ("$-3.20") texts.
std::string BalanceText(double balance, const std::string& currency);
// The footer's balance: the Deriv account's own on a Deriv account ("Binary"), else the Quotex one.
std::string FooterBalanceText(const std::string& broker, double derivBalance, double quotexBalance,
                              const std::string& currency);
std::string ProfitText(double profitSum, const std::string& currency);

// The ten cell texts of an order, the doubles in the general number form.
std::vector<std::string> OrderCells(const OrdersListView& order, const std::string& decimalSeparator);

// The first of the draggable boundaries (columns 0 to draggable - 1) within 5 pixels of x, or -1.
int BoundaryNear(std::span<const float> widths, int draggable, float x);
// The column whose span holds x, or -1.
int ColumnAt(std::span<const float> widths, float x);
// Moves the right boundary of column by d when both neighbours stay at least 70 pixels wide;
// returns whether it moved.
bool DragBoundary(std::span<float> widths, int column, float d);

// Paints the header and the rows; every text is cut to its cell with an ellipsis, so no cell
// draws over its neighbour.
void PaintGrid(ui::Canvas& canvas, GridSize size, const GridLook& look, std::span<const float> widths,
               const GridMarks& marks, const std::vector<std::string>& headers, const GridRows& rows);

}  // namespace grids
