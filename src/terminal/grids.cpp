// The main window's owner-drawn grids: log, history, open orders, positions and the symbol
// picker, each a paint box with its scroll bar (TForm60, part of main_window.h).
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

#include "brokers/quotex_callbacks.h"
#include "chart/chart_ex.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "terminal/grid_painter.h"
#include "terminal/main_window.h"
#include "terminal/quotex_trade_panel.h"
#include "ui/adapters.h"
#include "ui/controls.h"

namespace {

// Rows a grid shows at the window's smallest size.
constexpr int kRowsAtMinimum = 2;

// Hands the events of a grid's widget to a handler of the window; true from it eats the event.
class EventHook : public QObject {
 public:
  // The widget becomes the hook's parent, so the hook is deleted along with the widget.
  EventHook(QWidget* widget, std::function<bool(QEvent*)> handler)
      : QObject(widget), handler_(std::move(handler)) {
    widget->installEventFilter(this);
  }

 protected:
  // Returning true stops the event before it reaches the widget; false lets it through.
  bool eventFilter(QObject*, QEvent* event) override { return handler_(event); }

 private:
  std::function<bool(QEvent*)> handler_;
};

// A paint box with its vertical scroll bar at the right, inside page.
void GridWithBar(QWidget* page, const char* gridName, ui::PaintBox*& grid, const char* barName,
                 QScrollBar*& bar) {
  // No margins or spacing, so the grid and its bar touch and the bar sits at the page's right
  // edge.
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  grid = new ui::PaintBox(page);
  grid->setObjectName(QString::fromLatin1(gridName));
  // The grid's light fills and black texts are drawn over white.
  QPalette palette = grid->palette();
  palette.setColor(QPalette::Window, Qt::white);
  grid->setPalette(palette);
  grid->setAutoFillBackground(true);
  bar = new QScrollBar(Qt::Vertical, page);
  bar->setObjectName(QString::fromLatin1(barName));
  // The bar starts hidden, and Wheel does nothing while it is hidden.
  bar->hide();
  // Stretch 1 gives the grid all the width the bar does not take.
  layout->addWidget(grid, 1);
  layout->addWidget(bar);
}

QWidget* Page(const char* name, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QString::fromLatin1(name));
  return page;
}

// The state one grid's handlers share, as references to the window's fields of that grid.
struct GridFields {
  // Every member except the box, the bar and the draggable count refers to one of the window's own
  // fields, so a handler that receives a copy of GridFields still changes the window's state;
  // widths is a view of the window's width array.
  ui::PaintBox* box;
  QScrollBar* bar;
  std::span<float> widths;
  int draggable;
  float& lastWidth;
  bool& resizing;
  int32_t& resizeColumn;
  float& resizeStartX;
  int32_t& selectedHeader;
  bool& hover;
  int32_t& indexY;
  bool& down;
  int32_t& index;
};

// Draggable 2: only the boundaries after the log's first two columns can be dragged, not the right
// edge of its third.
GridFields LogFields(TForm60& f) {
  return {f.LogGrid,
          f.LogGridBar,
          f.LColumnWidths,
          2,
          f.LLastPaintBoxWidth,
          f.LResizing,
          f.LResizeColumnIndex,
          f.LResizeStartX,
          f.LSelectedHeaderIndex,
          f.LogGridHover,
          f.LogGridIndexY,
          f.LogGridDown,
          f.LogGridIndex};
}
// Nine of the ten order columns have a draggable right boundary; the last column's right edge has
// none.
GridFields HistoryFields(TForm60& f) {
  return {f.HistoryOrderGrid,     f.HistoryOrderGridBar, f.HColumnWidths,      9,
          f.HLastPaintBoxWidth,   f.HResizing,           f.HResizeColumnIndex, f.HResizeStartX,
          f.HSelectedHeaderIndex, f.HistoryGridHover,    f.HistoryGridIndexY,  f.HistoryGridDown,
          f.HistoryGridIndex};
}
GridFields OrderFields(TForm60& f) {
  return {f.OrderGrid,
          f.OrderGridBar,
          f.OColumnWidths,
          9,
          f.OLastPaintBoxWidth,
          f.OResizing,
          f.OResizeColumnIndex,
          f.OResizeStartX,
          f.OSelectedHeaderIndex,
          f.OrderGridHover,
          f.OrderGridIndexY,
          f.OrderGridDown,
          f.OrderGridIndex};
}
GridFields PositionFields(TForm60& f) {
  return {f.PositionGrid,         f.PositionGridBar,   f.PColumnWidths,      9,
          f.PLastPaintBoxWidth,   f.PResizing,         f.PResizeColumnIndex, f.PResizeStartX,
          f.PSelectedHeaderIndex, f.PositionGridHover, f.PositionGridIndexY, f.PositionGridDown,
          f.PositionGridIndex};
}
// The symbol grid has one draggable boundary, between its two columns.
GridFields SymbolFields(TForm60& f) {
  return {f.SymbolGrid,
          f.SymbolGridBar,
          f.SymbolColumnWidths,
          1,
          f.SymbolLastPaintBoxWidth,
          f.SymbolResizing,
          f.SymbolResizeColumnIndex,
          f.SymbolResizeStartX,
          f.SymbolSelectedHeaderIndex,
          f.SymbolGridHover,
          f.SymbolGridIndexY,
          f.SymbolGridDown,
          f.SymbolGridIndex};
}

grids::GridMarks Marks(const GridFields& g) {
  return {g.selectedHeader, g.hover, g.indexY, g.down, g.index};
}

// The list entry the first drawn row shows.
std::size_t FirstRow(const GridFields& g) {
  // The scroll position is in pixels, 25 to a row, so a value of 260 gives entry 10; a negative
  // value or no bar gives 0.
  return g.bar ? static_cast<std::size_t>(std::max(0, g.bar->value()) / 25) : 0;
}

void SetSplitCursor(const GridFields& g, bool split) {
  g.box->setCursor(split ? Qt::SplitHCursor : Qt::ArrowCursor);
}

// The list row (from 1) under screen y: the marks follow their entries when the grid scrolls.
int32_t ListRowAt(const GridFields& g, float y) {
  // y is cut to whole rows, then the scrolled-off rows are added. With first 10, y = 60 gives 2 +
  // 10 = 12, list row 12 (entry 11), which PaintGrid fills on screen row 2, the band from 50 to
  // 75.
  return static_cast<int32_t>(y / 25) + static_cast<int32_t>(FirstRow(g));
}

void MouseDown(const GridFields& g, const ui::PointerEvent& e) {
  // Below the header a press marks a row; in the header it may start a drag. A press at exactly y
  // = 25 does neither and only repaints.
  if (e.y > 25) {
    g.down = true;
    g.index = ListRowAt(g, e.y);
  }
  if (e.y < 25) {
    // A press near a draggable boundary starts a drag from this x; later moves measure from it.
    const int boundary = grids::BoundaryNear(g.widths, g.draggable, e.x);
    if (boundary >= 0) {
      g.resizing = true;
      g.resizeColumn = boundary;
      g.resizeStartX = e.x;
      SetSplitCursor(g, true);
    }
    // The header under the press is selected whether or not a drag started, and x past the last
    // column selects none.
    g.selectedHeader = grids::ColumnAt(g.widths, e.x);
  }
  g.box->update();
}

void MouseMove(const GridFields& g, const ui::PointerEvent& e) {
  g.hover = true;
  // In the header indexY becomes 0, which PaintGrid never fills, so hovering the header clears the
  // row hover.
  g.indexY = e.y < 25 ? 0 : ListRowAt(g, e.y);
  // The drag applies the move since the last accepted position, which is moved only when the
  // widths change. A rejected step leaves the start where it was, so the next move is measured
  // from there.
  if (g.resizing && g.resizeColumn >= 0 &&
      grids::DragBoundary(g.widths, g.resizeColumn, e.x - g.resizeStartX))
    g.resizeStartX = e.x;
  if (e.y < 25) {
    SetSplitCursor(g, grids::BoundaryNear(g.widths, g.draggable, e.x) >= 0);
  } else if (g.selectedHeader == -1) {
    SetSplitCursor(g, false);
  }
  g.box->update();
}

void MouseUp(const GridFields& g) {
  // The pressed row's mark is left in place; only the header selection and the drag end.
  g.selectedHeader = -1;
  g.resizing = false;
  g.resizeColumn = -1;
  SetSplitCursor(g, false);
}

// Leaving the grid cancels any drag and clears the hover fill, but the pressed row's mark stays.
void MouseLeave(const GridFields& g) {
  g.resizing = false;
  g.resizeColumn = -1;
  SetSplitCursor(g, false);
  g.hover = false;
  g.box->update();
}

// One row per notch; a delta of 0 scrolls nothing.
bool Wheel(const GridFields& g, int delta) {
  // False while the bar is absent or hidden, so the wheel event is not eaten; a zero delta is
  // eaten without scrolling.
  if (!g.bar || !g.bar->isVisible()) return false;
  if (delta == 0) return true;
  // A negative delta moves down one 25-pixel row, a positive one moves up; the value is clamped to
  // the bar's range.
  const int step = delta < 0 ? 25 : -25;
  g.bar->setValue(std::clamp(g.bar->value() + step, g.bar->minimum(), g.bar->maximum()));
  g.box->update();
  return true;
}

void Rescale(const GridFields& g) {
  const auto width = static_cast<float>(g.box->width());
  // Scaling needs a recorded width: with lastWidth at 0 or below nothing is scaled and lastWidth
  // stays unchanged. Going from 800 to 1000 multiplies every width by 1.25, so 100 becomes 125.
  if (width == g.lastWidth || width <= 0 || g.lastWidth <= 0) return;
  const float factor = width / g.lastWidth;
  for (float& w : g.widths) w *= factor;
  g.lastWidth = width;
}

// Fits the symbol grid's columns to its width once it is shown: the active column keeps its
// width (at least the drag minimum, room for "Active"), the names take the rest.
void FitSymbolColumns(const GridFields& g) {
  const auto width = static_cast<float>(g.box->width());
  // Runs only for a shown grid of positive, changed width with exactly two columns.
  if (!g.box->isVisible() || width <= 0 || width == g.lastWidth || g.widths.size() != 2) return;
  float& active = g.widths[1];
  active = std::max(active, grids::kMinColumnWidth);
  // At width 250 with an active column of 60, the active column grows to 70 and the names get 180.
  // At width 100 the names still get 70, so the columns can be wider than the grid.
  g.widths[0] = std::max(width - active, grids::kMinColumnWidth);
  g.lastWidth = width;
}

void PaintOrders(const GridFields& g, ui::Canvas& canvas, const OrdersListViewViewModel& model,
                 const grids::GridLook& look) {
  const grids::GridSize size{static_cast<double>(g.box->width()), static_cast<double>(g.box->height())};
  // The first row comes from the scroll bar and the count from RowsDrawn, so only the rows that
  // can show are copied.
  const grids::GridRows rows = grids::OrderRows(model, FirstRow(g), grids::RowsDrawn(size, look));
  grids::PaintGrid(canvas, size, look, g.widths, Marks(g), grids::OrderHeaders(), rows);
}

}  // namespace

void TForm60::BuildGridArea() {
  auto* area = new QVBoxLayout(GridSlot);
  area->setContentsMargins(0, 0, 0, 0);
  PositionTab = new QTabWidget(GridSlot);
  PositionTab->setObjectName(QStringLiteral("PositionTab"));
  area->addWidget(PositionTab);
  // The tabs are added in the order Orders, History, Log; TabItem4 gets no tab.
  TabItem5 = Page("TabItem5", PositionTab);
  TabItem6 = Page("TabItem6", PositionTab);
  TabItem7 = Page("TabItem7", PositionTab);
  TabItem4 = Page("TabItem4", PositionTab);
  GridWithBar(TabItem5, "OrderGrid", OrderGrid, "OrderGridBar", OrderGridBar);
  GridWithBar(TabItem6, "HistoryOrderGrid", HistoryOrderGrid, "HistoryOrderGridBar", HistoryOrderGridBar);
  GridWithBar(TabItem7, "LogGrid", LogGrid, "LogGridBar", LogGridBar);
  GridWithBar(TabItem4, "PositionGrid", PositionGrid, "PositionGridBar", PositionGridBar);
  // However small the window, each grid shows its header, a few rows and (the Orders grid) the
  // balance under them.
  for (ui::PaintBox* grid : {OrderGrid, HistoryOrderGrid, LogGrid, PositionGrid})
    grid->setMinimumHeight(static_cast<int>(grids::kRowHeight) * (kRowsAtMinimum + 2));
  PositionTab->addTab(TabItem5, QStringLiteral("Orders"));
  PositionTab->addTab(TabItem6, QStringLiteral("History"));
  PositionTab->addTab(TabItem7, QStringLiteral("Log"));
  // The positions tab is hidden by the layout.
  TabItem4->hide();

  // The symbol picker is a hidden child of the window, 250 by 300, and is hidden again once a
  // symbol is picked.
  Panel24 = Page("Panel24", this);
  Panel24->setAutoFillBackground(true);
  auto* picker = new QVBoxLayout(Panel24);
  picker->setContentsMargins(0, 0, 0, 0);
  Panel25 = Page("Panel25", Panel24);
  picker->addWidget(Panel25);
  GridWithBar(Panel25, "SymbolGrid", SymbolGrid, "SymbolGridBar", SymbolGridBar);
  Panel24->resize(250, 300);
  Panel24->hide();

  // bind ties one grid's paint box and scroll bar to that grid's member-function handlers.
  auto bind = [this](ui::PaintBox* box, QScrollBar* bar, auto paint, auto down, auto move, auto up,
                     auto leave, auto wheel, auto scroll) {
    box->SetOnPaint([this, paint](ui::Canvas& c) { (this->*paint)(c); });
    box->SetOnMouseDown([this, down](const ui::PointerEvent& e) { (this->*down)(e); });
    box->SetOnMouseMove([this, move](const ui::PointerEvent& e) { (this->*move)(e); });
    box->SetOnMouseUp([this, up](const ui::PointerEvent& e) { (this->*up)(e); });
    box->SetOnMouseLeave([this, leave] { (this->*leave)(); });
    box->SetOnMouseWheel([this, wheel](int delta) { return (this->*wheel)(delta); });
    // Any change of the bar's value, whether dragged, wheeled or set in code, repaints the grid
    // through its scroll handler.
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this, scroll] { (this->*scroll)(); });
    // The wheel over the scroll bar scrolls by rows, as over the grid.
    new EventHook(bar, [this, wheel](QEvent* event) {
      return event->type() == QEvent::Wheel &&
             (this->*wheel)(static_cast<QWheelEvent*>(event)->angleDelta().y());
    });
  };
  bind(LogGrid, LogGridBar, &TForm60::LogGridOnPaint, &TForm60::LogGridOnMouseDown,
       &TForm60::LogGridOnMouseMove, &TForm60::LogGridOnMouseUp, &TForm60::LogGridOnMouseLeave,
       &TForm60::LogGridOnMouseWheel, &TForm60::LogGridBarOnScroll);
  bind(HistoryOrderGrid, HistoryOrderGridBar, &TForm60::HistoryOrderGridOnPaint,
       &TForm60::HistoryOrderOnMouseDown, &TForm60::HistoryOrderOnMouseMove, &TForm60::HistoryOrderOnMoueUp,
       &TForm60::HistoryOrderOnMouseLeave, &TForm60::HistoryOrderGridOnWheel,
       &TForm60::HistoryOrderBarOnScroll);
  bind(OrderGrid, OrderGridBar, &TForm60::OrderOnPaint, &TForm60::OrderOnMouseDown,
       &TForm60::OrderOnMouseMove, &TForm60::OrderOnMouseUp, &TForm60::OrderOnMouseLeave,
       &TForm60::OrderOnMouseWheel, &TForm60::OrderGridBarOnScroll);
  bind(PositionGrid, PositionGridBar, &TForm60::PositionOnPaint, &TForm60::PositionOnMouseDown,
       &TForm60::PositionOnMouseMove, &TForm60::PositionOnMouseUp, &TForm60::PositionOnMouseLeave,
       &TForm60::PositionOnMouseWheel, &TForm60::PositionOnMouseScroll);
  bind(SymbolGrid, SymbolGridBar, &TForm60::SymbolGridOnPaint, &TForm60::SymbolOnMouseDown,
       &TForm60::SymbolOnMouseMove, &TForm60::SymbolOnMouseUp, &TForm60::SymbolOnMouseLeave,
       &TForm60::SymbolOnMouseWheel, &TForm60::SymbolrOnScroll);

  // A grid laid out after the window (a tab shown later, the first layout, a maximised window)
  // fits its columns to its width as the window's resize does, and its scroll bar to its height.
  auto fitBar = [this](ui::PaintBox* grid) {
    // Each grid's bar is sized from the entry count of that grid's own list; the order grid also
    // passes the row height.
    if (grid == LogGrid && logBarFace_) {
      ui::SizeScrollBarForRows(*LogGrid, *logBarFace_, GundraLog->Entries.size());
    } else if (grid == SymbolGrid && symbolBarFace_) {
      ui::SizeScrollBarForRows(*SymbolGrid, *symbolBarFace_, SymbolCollection->ToList().size());
    } else if (grid == OrderGrid && orderBarFace_) {
      ui::SizeScrollBarForRows(*OrderGrid, *orderBarFace_,
                               static_cast<std::size_t>(OrderViewModel->GetOrderCount()), grids::kRowHeight);
    } else if (grid == HistoryOrderGrid && historyBarFace_) {
      ui::SizeScrollBarForRows(*HistoryOrderGrid, *historyBarFace_,
                               static_cast<std::size_t>(OrderViewModelHistory->GetOrderCount()));
    } else if (grid == PositionGrid && positionBarFace_) {
      ui::SizeScrollBarForRows(*PositionGrid, *positionBarFace_,
                               static_cast<std::size_t>(PositionViewModel->GetOrderCount()));
    }
    grid->update();
  };
  for (ui::PaintBox* grid : {LogGrid, HistoryOrderGrid, OrderGrid, PositionGrid}) {
    // A resize of any of these four grids calls OnResize, which rescales all four, then fits this
    // grid's bar. The hook returns false, so the grid still gets its resize.
    new EventHook(grid, [this, grid, fitBar](QEvent* event) {
      if (event->type() == QEvent::Resize) {
        OnResize();
        fitBar(grid);
      }
      return false;
    });
  }
  // The symbol grid is made hidden; its columns are fitted once it is laid out and shown.
  new EventHook(SymbolGrid, [this, fitBar](QEvent* event) {
    // The symbol grid also reacts to Show, since it is created hidden.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      FitSymbolColumns(SymbolFields(*this));
      fitBar(SymbolGrid);
    }
    return false;
  });
}

void TForm60::LogGridOnPaint(ui::Canvas& canvas) {
  const GridFields g = LogFields(*this);
  const grids::GridSize size{static_cast<double>(g.box->width()), static_cast<double>(g.box->height())};
  const grids::GridLook look = grids::LogLook();
  // The log changes on the UI thread only, so it is read in place.
  grids::GridRows rows;
  // Only the rows from the scrolled position that can be drawn are copied; total counts every log
  // entry.
  rows.first = FirstRow(g);
  rows.total = GundraLog->Entries.size();
  const std::size_t count = grids::RowsDrawn(size, look);
  for (std::size_t i = FirstRow(g); i < GundraLog->Entries.size() && rows.cells.size() < count; ++i) {
    const LogClass& entry = *GundraLog->Entries[i];
    rows.cells.push_back({entry.Date, entry.Source, entry.Message});
  }
  grids::PaintGrid(canvas, size, look, g.widths, Marks(g), grids::LogHeaders(), rows);
}
void TForm60::LogGridOnMouseDown(const ui::PointerEvent& event) {
  MouseDown(LogFields(*this), event);
}
void TForm60::LogGridOnMouseMove(const ui::PointerEvent& event) {
  MouseMove(LogFields(*this), event);
}
void TForm60::LogGridOnMouseUp(const ui::PointerEvent&) {
  MouseUp(LogFields(*this));
}
void TForm60::LogGridOnMouseLeave() {
  MouseLeave(LogFields(*this));
}
bool TForm60::LogGridOnMouseWheel(int delta) {
  return Wheel(LogFields(*this), delta);
}
void TForm60::LogGridBarOnScroll() {
  LogGrid->update();
}

void TForm60::HistoryOrderGridOnPaint(ui::Canvas& canvas) {
  // History orders are painted without a footer.
  PaintOrders(HistoryFields(*this), canvas, *OrderViewModelHistory, grids::OrderLook(false));
}
void TForm60::HistoryOrderOnMouseDown(const ui::PointerEvent& event) {
  MouseDown(HistoryFields(*this), event);
}
void TForm60::HistoryOrderOnMouseMove(const ui::PointerEvent& event) {
  MouseMove(HistoryFields(*this), event);
}
void TForm60::HistoryOrderOnMoueUp(const ui::PointerEvent&) {
  MouseUp(HistoryFields(*this));
}
void TForm60::HistoryOrderOnMouseLeave() {
  MouseLeave(HistoryFields(*this));
}
bool TForm60::HistoryOrderGridOnWheel(int delta) {
  return Wheel(HistoryFields(*this), delta);
}
void TForm60::HistoryOrderBarOnScroll() {
  HistoryOrderGrid->update();
}

void TForm60::OrderOnPaint(ui::Canvas& canvas) {
  grids::GridLook look = grids::OrderLook(true);
  // The footer's currency and balances are read fresh on every paint; myclass's Balance is the
  // Deriv balance and the member balance the Quotex one.
  look.currency = myclass->Currency.Get();
  look.balanceText = grids::FooterBalanceText(myclass->BrokerType.Get(), myclass->Balance.load(),
                                              balance.load(), look.currency);
  PaintOrders(OrderFields(*this), canvas, *OrderViewModel, look);
}
void TForm60::OrderOnMouseDown(const ui::PointerEvent& event) {
  MouseDown(OrderFields(*this), event);
}
void TForm60::OrderOnMouseMove(const ui::PointerEvent& event) {
  MouseMove(OrderFields(*this), event);
}
void TForm60::OrderOnMouseUp(const ui::PointerEvent&) {
  MouseUp(OrderFields(*this));
}
void TForm60::OrderOnMouseLeave() {
  MouseLeave(OrderFields(*this));
}
bool TForm60::OrderOnMouseWheel(int delta) {
  return Wheel(OrderFields(*this), delta);
}
void TForm60::OrderGridBarOnScroll() {
  OrderGrid->update();
}

void TForm60::PositionOnPaint(ui::Canvas& canvas) {
  // Positions are painted without a footer.
  PaintOrders(PositionFields(*this), canvas, *PositionViewModel, grids::OrderLook(false));
}
void TForm60::PositionOnMouseDown(const ui::PointerEvent& event) {
  MouseDown(PositionFields(*this), event);
}
void TForm60::PositionOnMouseMove(const ui::PointerEvent& event) {
  MouseMove(PositionFields(*this), event);
}
void TForm60::PositionOnMouseUp(const ui::PointerEvent&) {
  MouseUp(PositionFields(*this));
}
void TForm60::PositionOnMouseLeave() {
  MouseLeave(PositionFields(*this));
}
bool TForm60::PositionOnMouseWheel(int delta) {
  return Wheel(PositionFields(*this), delta);
}
void TForm60::PositionOnMouseScroll() {
  PositionGrid->update();
}

void TForm60::SymbolGridOnPaint(ui::Canvas& canvas) {
  const GridFields g = SymbolFields(*this);
  const grids::GridSize size{static_cast<double>(g.box->width()), static_cast<double>(g.box->height())};
  const grids::GridLook look = grids::SymbolLook();
  // The symbol list is copied once per paint; the Active column shows "1" for an open exchange and
  // "0" otherwise.
  const std::vector<ActiveSymbol> symbols = SymbolCollection->ToList();
  grids::GridRows rows;
  rows.first = FirstRow(g);
  rows.total = symbols.size();
  const std::size_t count = grids::RowsDrawn(size, look);
  for (std::size_t i = FirstRow(g); i < symbols.size() && rows.cells.size() < count; ++i)
    rows.cells.push_back({symbols[i].Name, symbols[i].ExchangeIsOpen ? "1" : "0"});
  grids::PaintGrid(canvas, size, look, g.widths, Marks(g), grids::SymbolHeaders(), rows);
}

void TForm60::SymbolOnMouseDown(const ui::PointerEvent& event) {
  const GridFields g = SymbolFields(*this);
  // Presses in the header, including y = 25, take the common path, so header drags work here too.
  if (event.y <= 25) {
    MouseDown(g, event);
    return;
  }
  g.down = true;
  g.index = ListRowAt(g, event.y);
  const std::vector<ActiveSymbol> symbols = SymbolCollection->ToList();
  // List row index is entry index - 1: with first 0, y = 60 gives row 2 and symbols[1]. A press
  // below the last symbol only repaints.
  const auto i = static_cast<std::size_t>(g.index - 1);
  if (i >= symbols.size()) {
    g.box->update();
    return;
  }
  const ActiveSymbol& s = symbols[i];
  Panel24->hide();
  const std::string broker = myclass->BrokerType.Get();
  // Only "Binary" and "Quotex" use the symbol's own code, digits and pip; any other broker gets
  // its token, 5 digits and a pip of 0.00001.
  const bool ownCodes = broker == "Binary" || broker == "Quotex";
  NewChar(true, true, s.Name, ownCodes ? s.Symbol : s.Token, s.Exchange, broker, 300, "",
          ownCodes ? s.Digits : 5, ownCodes ? s.Pip : 0.00001, 0, "RGB(0, 128, 128)", "RGB(255, 99, 71)",
          false, true, 2.0, true);
  // The drag and hover state is cleared as MouseLeave does, without waiting for the pointer to
  // leave the now hidden picker.
  g.resizing = false;
  g.resizeColumn = -1;
  SetSplitCursor(g, false);
  g.hover = false;
  g.box->update();
}
void TForm60::SymbolOnMouseMove(const ui::PointerEvent& event) {
  MouseMove(SymbolFields(*this), event);
}
void TForm60::SymbolOnMouseUp(const ui::PointerEvent&) {
  MouseUp(SymbolFields(*this));
}
void TForm60::SymbolOnMouseLeave() {
  MouseLeave(SymbolFields(*this));
}
bool TForm60::SymbolOnMouseWheel(int delta) {
  return Wheel(SymbolFields(*this), delta);
}
void TForm60::SymbolrOnScroll() {
  SymbolGrid->update();
}

void TForm60::OnResize() {
  // Resizes that arrive before BuildGridArea has made the grids do nothing.
  if (!LogGrid) return;
  for (const GridFields& g :
       {LogFields(*this), HistoryFields(*this), OrderFields(*this), PositionFields(*this)})
    Rescale(g);
  if (MarketClosedLabel && MarketClosedLabel->isVisible() && QuotexPanel) {
    // mapTo gives the panel's top-left corner in the window's coordinates, and the label is placed
    // 10 pixels left of it and 80 pixels below the panel's bottom.
    const QPoint at = QuotexPanel->mapTo(this, QPoint(0, 0));
    MarketClosedLabel->move(at.x() - 10, at.y() + QuotexPanel->height() + 80);
  }
  if (chart1 && chart1->Active && chart1->ScrollToEnd) chart1->ApplyScrollToEnd();
}
