// The main window's chart area: the tab strip over the chart paint box, the time frames and the
// stored chart layouts (TForm60, part of main_window.h).
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "chart/chart_ex.h"
#include "concurrency/pool.h"
#include "core/database_statements.h"
#include "core/helpers.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "db/query.h"
#include "terminal/chart_layouts.h"
#include "terminal/main_window.h"
#include "terminal/tab_strip.h"
#include "terminal/time_frames.h"

namespace {

constexpr ui::Argb kHighlight = 0xFFD3D3D3;
constexpr ui::Argb kBlack = 0xFF000000;

// x of the last press on one of the three strip buttons until it is released, and x of the
// pointer over the strip; -1 for none.
int32_t HeaderX = -1;
// Set on every move over the strip and reset to -1 when the pointer leaves it.
int32_t HeaderXY = -1;

// For example, symbol "EURUSD" with time frame name "H1" gives "EURUSD,H1". The same text sizes
// the tab, labels it and names the chart in log lines.
std::string TabText(const ChartEx& chart) {
  return chart.Symbol + "," + chart.TimeFrameName;
}

// The settings of a stored row; a colour text StringToColor1 rejects raises its Exception.
void ApplyStoredSettings(ChartEx& chart, int32_t chartType, const std::string& bullColour,
                         const std::string& bearColour, bool shiftFromEnd, bool scrollToEnd, double scale,
                         bool showGridLine) {
  // Both colours are parsed before any field is written, so a rejected colour throws with the
  // chart still unchanged.
  const AlphaColor bull = StringToColor1(bullColour);
  const AlphaColor bear = StringToColor1(bearColour);
  chart.ShiftFromEnd = shiftFromEnd;
  chart.Shift = shiftFromEnd ? 20 : 0;
  // The stored integer is cast to ChartType without a range check.
  chart.SeriesType = static_cast<ChartType>(chartType);
  chart.ScrollToEnd = scrollToEnd;
  chart.Scale = scale;
  chart.ShowGridLine = showGridLine;
  chart.BullFillColor = bull;
  chart.BearFillColor = bear;
  chart.BullBrush.Color = bull;
  chart.BearBrush.Color = bear;
}

// Draws a solid triangle pointing left or right into the 25-pixel square at (left, 0).
void DrawTriangle(ui::Canvas& canvas, double left, bool pointsLeft) {
  // Draws vertical 0.6-pixel lines every half pixel across 7 pixels of depth, which makes 15
  // lines. Each line grows linearly from zero height at the tip to 12 pixels at the base. A
  // left-pointing triangle has its tip at left+9 and base at left+16; a right-pointing one has its
  // tip at left+16 and base at left+9.
  constexpr double kHalfHeight = 6;
  constexpr double kDepth = 7;
  const double tipX = left + (pointsLeft ? 9 : 16);
  const double midY = 12.5;
  for (double d = 0; d <= kDepth; d += 0.5) {
    const double x = pointsLeft ? tipX + d : tipX - d;
    const double half = kHalfHeight * d / kDepth;
    canvas.DrawLine({x, midY - half}, {x, midY + half}, 0.6);
  }
}

// The widths follow All(), so index i here is the chart at index i of SharedCharts.
std::vector<double> TabWidths(const OpenCharts& charts) {
  std::vector<double> widths;
  for (const auto& chart : charts.All()) widths.push_back(chart->TabRight - chart->TabLeft);
  return widths;
}

// Two 12-pixel strokes crossing at the centre of the 25-pixel square.
void DrawPlus(ui::Canvas& canvas, double left) {
  const double cx = left + 12.5;
  const double cy = 12.5;
  canvas.DrawLine({cx - 6, cy}, {cx + 6, cy}, 0.6);
  canvas.DrawLine({cx, cy - 6}, {cx, cy + 6}, 0.6);
}

}  // namespace

void TForm60::BuildChartArea() {
  auto* area = new QVBoxLayout(ChartSlot);
  area->setContentsMargins(0, 0, 0, 0);
  area->setSpacing(0);
  Panel12 = new QWidget(ChartSlot);
  Panel12->setObjectName(QStringLiteral("Panel12"));
  // The strip is 25 pixels high, which matches the 25-pixel button squares drawn in it.
  Panel12->setFixedHeight(25);
  auto* strip = new QVBoxLayout(Panel12);
  strip->setContentsMargins(0, 0, 0, 0);
  TabHeader1 = new ui::PaintBox(Panel12);
  TabHeader1->setObjectName(QStringLiteral("TabHeader1"));
  strip->addWidget(TabHeader1);
  area->addWidget(Panel12);
  PaintBox1 = new ui::PaintBox(ChartSlot);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  area->addWidget(PaintBox1, 1);
  CloseChartPopupMenu = new QMenu(this);
  CloseChartPopupMenu->setObjectName(QStringLiteral("CloseChartPopupMenu"));
  CloseChartMenu = CloseChartPopupMenu->addAction(QStringLiteral("Close"));
  CloseChartMenu->setObjectName(QStringLiteral("CloseChartMenu"));
  // The menu acts on ActiveTabId, which a right click on a tab sets before the menu opens.
  QObject::connect(CloseChartMenu, &QAction::triggered, this, [this] { CloseChartClick(); });

  TabHeader1->SetOnPaint([this](ui::Canvas& canvas) { TabHeader1Paint(canvas); });
  TabHeader1->SetOnMouseDown([this](const ui::PointerEvent& e) { TabHeader1MouseDown(e); });
  TabHeader1->SetOnMouseMove([this](const ui::PointerEvent& e) { TabHeaderMouseMove(e); });
  TabHeader1->SetOnMouseUp([this](const ui::PointerEvent& e) { TabHeader1MouseUp(e); });
  TabHeader1->SetOnMouseLeave([this] { TabHeader1MouseLeave(); });

  // The paint box's events always go to the shown chart; with none shown it stays empty.
  PaintBox1->SetOnPaint([](ui::Canvas& canvas) {
    // chart1 is the shown chart, shared by the whole window; every paint box handler checks it for
    // null.
    if (chart1) chart1->PaintBox1Paint(canvas);
  });
  PaintBox1->SetOnMouseDown([](const ui::PointerEvent& e) {
    if (chart1) chart1->PaintBoxMouseDown(e.x, e.y);
  });
  PaintBox1->SetOnMouseMove([](const ui::PointerEvent& e) {
    if (!chart1) return;
    // A press whose release went elsewhere (a menu, another window) ends here, as a release
    // would: a move with no button held never drags.
    if (chart1->PointerDown && !e.button_held) chart1->PaintBoxMouseUp(e.x, e.y);
    chart1->PaintBoxMouseMove(e.x, e.y);
  });
  PaintBox1->SetOnMouseUp([](const ui::PointerEvent& e) {
    if (chart1) chart1->PaintBoxMouseUp(e.x, e.y);
  });
  PaintBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(PaintBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu takes the release of the press that opened it: the chart's press ends now, so
    // nothing drags once the menu has closed.
    if (chart1 && chart1->PointerDown) chart1->PaintBoxMouseUp(at.x(), at.y());
    // The menu opens with no chart shown too: Bot, Indicators and Objects need none.
    if (PropertiesMenu) PropertiesMenu->setEnabled(chart1 != nullptr);
    if (ChartPopup) ChartPopup->popup(PaintBox1->mapToGlobal(at));
  });
  // Built after PaintBox1 exists, because the cursor face keeps a pointer to it.
  ChartFaces = std::make_unique<ChartControlFaces>(PaintBox1, ArrowButton);
}

void TForm60::LoadTimeFrames() {
  // The entries are copied from TimeFramesFor, so the raw pointers stored in myclass->TimeFrames
  // own their own copies.
  const std::vector<TimeFrameBase> list = TimeFramesFor(myclass->BrokerType.Get());
  myclass->TimeFrames.With([&](std::vector<TimeFrameBase*>& frames) {
    // The old entries are deleted and their replacements made within one With call, so the stored
    // list never holds deleted pointers between the two steps.
    for (TimeFrameBase* frame : frames) delete frame;
    frames.clear();
    for (const TimeFrameBase& entry : list) frames.push_back(new TimeFrameBase(entry));
  });
  TimeList->clear();
  for (const TimeFrameBase& entry : list) {
    // Rows are added in the same order as the frames, so a row index is also a frame index.
    // SetChartToTimeFrame relies on that.
    auto* item = new QListWidgetItem(QString::fromStdString(entry.Name), TimeList);
    // The list is searched by seconds, so every entry can be chosen.
    item->setData(Qt::UserRole, entry.Seconds);
  }
}

void TForm60::LoadChartBasedOnBrokerType() {
  const std::string broker = myclass->BrokerType.Get();
  std::vector<ChartLayoutRow> rows;
  try {
    // A read failure is logged and leaves the open charts as they are.
    rows = ReadChartLayouts(broker);
  } catch (const std::exception& e) {
    GundraLog->WriteLine("Sarvelion", std::string("Stored charts not loaded: ") + e.what());
    return;
  }
  // The broker's stored layout replaces the charts open now; a chart already open stays.
  std::set<std::string> stored;
  for (const ChartLayoutRow& row : rows) stored.insert(row.ChartId);
  // Ids are collected first because Close removes entries from the vector that All() returns.
  std::vector<std::string> leaving;
  for (const auto& chart : SharedCharts.All())
    if (!stored.count(chart->ChartId)) leaving.push_back(chart->ChartId);
  for (const std::string& id : leaving) SharedCharts.Close(id);
  // Keeps the first visible tab inside the shortened list. For example, with five tabs, first
  // visible 4, and three closed, it becomes 1.
  FirstVisibleTab = std::clamp<int32_t>(FirstVisibleTab, 0,
                                        std::max<int32_t>(0, static_cast<int32_t>(SharedCharts.Size()) - 1));
  LayOutTabs();

  for (const ChartLayoutRow& row : rows) {
    // Rows already open are skipped. A row whose chart fails in NewChar is logged there and left
    // out.
    if (SharedCharts.Find(row.ChartId)) continue;
    NewChar(false, false, row.Symbol, row.SymbolValue, row.Exchange, row.BrokerType, row.TimeFrame,
            row.ChartId, row.Digit, row.Point, row.ChartType, row.BullFillColor, row.BearFillColor,
            row.ShiftFromEnd, row.ScrollToEnd, row.Scale, row.ShowGridLine);
  }
  // NewChar activates each chart it opens, so this only matters when nothing new opened and the
  // shown chart was closed. In that case the last tab in order is shown.
  if (!chart1 && SharedCharts.Size() > 0) SwitchToTab(SharedCharts.All().back()->ChartId);
  TabHeader1->update();
  PaintBox1->update();
}

void TForm60::SetChartToTimeFrame() {
  if (!chart1) return;
  // The index is used both for a TimeList row and for myclass->TimeFrames, which LoadTimeFrames
  // fills in the same order. An index outside the list leaves the list and the button unchanged.
  const int index = GetTimeFrameIndex(chart1->TimeFrame);
  if (index >= 0 && index < TimeList->count()) {
    TimeList->setCurrentRow(index);
    const std::vector<TimeFrameBase*> frames = myclass->TimeFrames.Get();
    TimeFrameButton->setText(QString::fromStdString(frames[static_cast<std::size_t>(index)]->Label));
  }
  SetChartToChartType();
  SetChartShift();
  SetChartScroll();
  // Returns to the arrow tool and drops any press, placement or edit in progress, then queues a
  // save of the chart's current settings.
  ArrowButton->setChecked(true);
  chart1->PointerDown = false;
  chart1->Placing = false;
  chart1->EditMode = EditMode::None;
  SaveUpdatedChart();
}

ChartEx* TForm60::NewChar(bool openConnection, bool isNew, const std::string& symbol,
                          const std::string& symbolValue, const std::string& exchange,
                          const std::string& brokerType, int32_t seconds, const std::string& chartId,
                          int32_t digits, double point, int32_t chartType, const std::string& bullColour,
                          const std::string& bearColour, bool shiftFromEnd, bool scrollToEnd, double scale,
                          bool showGridLine) {
  // Until ActivateChart, the only reference is this local shared_ptr. A chart that fails below is
  // released when it goes out of scope and is never shown or listed.
  std::shared_ptr<ChartEx> chart = MakeChart();
  chart->Exchange = exchange;
  chart->Symbol = symbol;
  chart->SymbolValue = symbolValue;
  SetChartSeconds(*chart, seconds);
  chart->Digit = digits;
  chart->Point = point;
  chart->ChartId = chartId;
  // What can fail comes before the chart is shown, so a failed chart never appears.
  try {
    // An empty id gets a fresh GUID before the row is inserted, so the stored row and the open
    // chart carry the same id.
    if (chart->ChartId.empty()) chart->ChartId = GenerateGUID();
    if (isNew) {
      // A new row takes the chart's own settings after MakeChart and SetChartSeconds. The
      // chartType, colour, shift, scroll, scale and grid arguments are used only for stored rows.
      InsertChartModel(openConnection, chart->ChartId, "", chart->Symbol, chart->SymbolValue,
                       chart->TimeFrame, static_cast<int32_t>(chart->SeriesType), brokerType,
                       ColorToString1(chart->BullFillColor), ColorToString1(chart->BearFillColor),
                       chart->ShiftFromEnd, chart->ScrollToEnd, chart->Scale, chart->ShowGridLine, false, "",
                       "", chart->Digit, chart->Point, chart->Exchange);
    } else {
      ApplyStoredSettings(*chart, chartType, bullColour, bearColour, shiftFromEnd, scrollToEnd, scale,
                          showGridLine);
    }
    chart->LoadChartWithoutConnection();
  } catch (const std::exception& e) {
    GundraLog->WriteLine("Sarvelion", "Chart " + TabText(*chart) + " not opened: " + e.what());
    return nullptr;
  }

  // Activated before AddNewTab because SwitchToTab cannot find the chart before it is appended.
  // SwitchToTab then only sets ActiveTabId, syncs the controls and queues a save.
  ActivateChart(chart.get());
  AddNewTab(TabText(*chart), chart->ChartId);
  SharedCharts.Append(chart);
  LayOutTabs();
  // The new tab is the shown one, so it is drawn, however many tabs come before it.
  FirstVisibleTab = FirstToShow(TabWidths(SharedCharts), SharedCharts.Size() - 1, FirstVisibleTab,
                                TabHeader1->Width(), ButtonWidth, TabGap);
  // The chart draws from its cache now that it is shown; the fresh history replaces it later.
  chart->ApplyScrollToEnd();
  PaintBox1->update();
  TabHeader1->update();
  // Only new charts fetch history on a pool task. The captured shared_ptr keeps the chart alive
  // until the task ends, even if its tab is closed first.
  if (isNew) concurrency::RunTask([chart] { chart->LoadChart(); });
  return chart.get();
}

void TForm60::InsertChartModel(bool openConnection, const std::string& chartId, const std::string& profileId,
                               const std::string& symbol, const std::string& symbolValue, int32_t timeFrame,
                               int32_t chartType, const std::string& brokerType,
                               const std::string& bullFillColor, const std::string& bearFillColor,
                               bool shiftFromEnd, bool scrollToEnd, double scale, bool showGridLine,
                               bool showPriceLine, const std::string& lineSelected,
                               const std::string& elipseSelected, int32_t digit, double point,
                               const std::string& exchange) {
  // A session nested in the caller's shares its open connection, so the flag only says whether
  // the caller holds one.
  static_cast<void>(openConnection);
  // The query is declared after the session, so it is destroyed first. Any db error propagates to
  // the caller, which in NewChar keeps the chart from opening.
  MainDatabaseSession session;
  db::Query query(session.Connection());
  query.SetSQL(statements::kChartModelInsert);
  query.BindText("ChartId", chartId);
  query.BindText("ProfileId", profileId);
  query.BindText("Symbol", symbol);
  query.BindText("SymbolValue", symbolValue);
  query.BindInteger("TimeFrame", timeFrame);
  query.BindInteger("ChartType", chartType);
  query.BindText("BrokerType", brokerType);
  query.BindText("BullFillColor", bullFillColor);
  query.BindText("BearFillColor", bearFillColor);
  query.BindBoolean("ShiftFromEnd", shiftFromEnd);
  query.BindBoolean("ScrollToEnd", scrollToEnd);
  query.BindFloat("Scale", scale);
  query.BindBoolean("ShowGridLine", showGridLine);
  query.BindBoolean("ShowPriceLine", showPriceLine);
  query.BindText("LineSelected", lineSelected);
  query.BindText("ElipseSelected", elipseSelected);
  query.BindInteger("Digit", digit);
  query.BindFloat("Point", point);
  query.BindText("Exchange", exchange);
  query.ExecSQL();
}

void TForm60::ActivateChart(ChartEx* chart) {
  // The previous chart is deactivated unless it is the same chart, so switching to the shown tab
  // keeps it active.
  if (chart1 && chart1 != chart) chart1->Active = false;
  chart1 = chart;
  chart->Active = true;
  chart->PaintBox = PaintBox1;
  myclass->CurrentSymbol = chart->Symbol;
  myclass->CurrentSymbolValue = chart->SymbolValue;
  myclass->CurrentExchange = chart->Exchange;
  if (Label2) Label2->setText(QString::fromStdString(chart->Symbol));
  // The data window names the shown chart and shows its hovered candle, if any.
  if (DataWindow) DataWindow->update();
}

// The new chart's tab is scrolled into view by NewChar, once the tab has its width.
void TForm60::AddNewTab(const std::string&, const std::string& chartId) {
  SwitchToTab(chartId);
  TabHeader1->update();
}

void TForm60::SwitchToTab(const std::string& chartId) {
  // An id with no open chart still becomes ActiveTabId while chart1 stays as it was. The later
  // steps then act on chart1.
  if (const auto chart = SharedCharts.Find(chartId)) ActivateChart(chart.get());
  ActiveTabId = chartId;
  TabHeader1->update();
  PaintBox1->update();
  SetChartToTimeFrame();
  SendOrderGridInitilize();
  if (chart1 && chart1->Active && chart1->ScrollToEnd) chart1->ApplyScrollToEnd();
}

// Each width is already whole because LayOutTabs truncates both edges, so the total loses at most
// nothing but the trunc of a whole sum.
int32_t TForm60::GetTotalTabsWidth() {
  double total = 0;
  for (const auto& chart : SharedCharts.All()) total += chart->TabRight - chart->TabLeft;
  return static_cast<int32_t>(std::trunc(total));
}

// Tabs are placed edge to edge from x = 0. The running x keeps the untruncated width, so rounding
// does not add up: two 60.6-pixel tabs span 0–60 and 60–121.
void TForm60::LayOutTabs() {
  const ui::Canvas measure;
  double x = 0;
  for (const auto& chart : SharedCharts.All()) {
    const double width = TabWidthFor(measure.TextWidth(TabText(*chart)), TabWidth);
    chart->TabLeft = static_cast<float>(std::trunc(x));
    chart->TabRight = static_cast<float>(std::trunc(x + width));
    x += width;
  }
}

void TForm60::DrawTabs(ui::Canvas& canvas) {
  const auto& charts = SharedCharts.All();
  for (const DrawnTab& tab :
       DrawnTabs(TabWidths(SharedCharts), FirstVisibleTab, TabHeader1->Width(), ButtonWidth, TabGap)) {
    const ChartEx& chart = *charts[tab.Index];
    const ui::RectF rect{double(tab.Left), 0, double(tab.Right), double(TabHeight)};
    // The active tab is filled at full opacity only while the pointer is over another tab or none.
    // Hovering the active tab shows it at 0.7 like any hovered tab.
    if (chart.ChartId == ActiveTabId && HoveredTabId != ActiveTabId) canvas.FillRect(rect, 1.0, kHighlight);
    if (chart.ChartId == HoveredTabId) canvas.FillRect(rect, 0.7, kHighlight);
    canvas.SetFillColor(kBlack);
    canvas.FillText(rect, TabText(chart), 1.0, ui::TextAlign::Center, ui::TextAlign::Center);
  }
}

void TForm60::DrawButtons(ui::Canvas& canvas, bool showLeft, bool showRight, bool overflow) {
  const double width = TabHeader1->Width();
  const StripSlots slots = SlotsOf(width, ButtonWidth, GetTotalTabsWidth());
  // The caller's stroke colour and thickness are saved here and restored at the end, so the canvas
  // leaves unchanged.
  const ui::Argb stroke = canvas.StrokeColor();
  const double thickness = canvas.StrokeThickness();
  canvas.SetStrokeColor(kBlack);
  canvas.SetStrokeThickness(2);
  if (showLeft) DrawTriangle(canvas, slots.Left, true);
  if (showRight) DrawTriangle(canvas, slots.Right, false);
  // The "+" follows the last tab, or with overflow sits three buttons from the right. For example,
  // a width of 500 with 25-pixel buttons puts it at 425.
  DrawPlus(canvas, overflow ? std::trunc(width - 3.0 * ButtonWidth) : GetTotalTabsWidth());
  canvas.SetStrokeColor(stroke);
  canvas.SetStrokeThickness(thickness);
}

void TForm60::TabHeader1Paint(ui::Canvas& canvas) {
  DrawTabs(canvas);
  const StripSlots slots = SlotsOf(TabHeader1->Width(), ButtonWidth, GetTotalTabsWidth());
  auto highlight = [&](int32_t x, double opacity) {
    auto fill = [&](int32_t start) {
      if (InSlot(x, start, ButtonWidth))
        canvas.FillRect({double(start), -5, double(start) + 25, 25}, opacity, kHighlight);
    };
    fill(slots.Plus);
    if (slots.Overflow) {
      fill(slots.Right);
      fill(slots.Left);
    }
  };
  // The hover highlight at 0.6 is drawn first, then the press highlight at 1.0 over it. The arrow
  // slots light up only when the tabs overflow, the only case in which they are drawn.
  highlight(HeaderXY, 0.6);
  highlight(HeaderX, 1.0);
  DrawButtons(canvas, slots.Overflow, slots.Overflow, slots.Overflow);
}

void TForm60::TabHeader1MouseDown(const ui::PointerEvent& event) {
  const double x = event.x;
  const double width = TabHeader1->Width();
  const StripSlots slots = SlotsOf(width, ButtonWidth, GetTotalTabsWidth());
  // "+" toggles the symbol picker: it opens under the button when hidden and is hidden otherwise.
  if (InSlot(x, slots.Plus, ButtonWidth)) {
    HeaderX = static_cast<int32_t>(x);
    if (Panel24 && Panel24->isHidden()) {
      PlaceSymbolPicker(TabHeader1->mapTo(this, QPoint(slots.Plus, TabHeader1->height())));
      Panel24->raise();
      Panel24->show();
    } else if (Panel24) {
      Panel24->hide();
    }
    return;
  }
  if (InSlot(x, slots.Right, ButtonWidth)) {
    HeaderX = static_cast<int32_t>(x);
    const auto& charts = SharedCharts.All();
    double rest = 0;
    for (std::size_t i = static_cast<std::size_t>(std::max(0, FirstVisibleTab)); i < charts.size(); ++i)
      rest += charts[i]->TabRight - charts[i]->TabLeft;
    // Advances one tab only while the tabs from the first visible one onward are wider than the
    // room left of the three buttons, so the last tab never scrolls past the strip.
    if (rest > std::trunc(width - 3.0 * ButtonWidth)) ++FirstVisibleTab;
    TabHeader1->update();
    return;
  }
  if (InSlot(x, slots.Left, ButtonWidth)) {
    HeaderX = static_cast<int32_t>(x);
    if (FirstVisibleTab > 0) --FirstVisibleTab;
    TabHeader1->update();
    return;
  }
  for (const DrawnTab& tab :
       DrawnTabs(TabWidths(SharedCharts), FirstVisibleTab, width, ButtonWidth, TabGap)) {
    if (!InSlot(x, tab.Left, tab.Right - tab.Left)) continue;
    // The tab is switched before any menu opens, so Close in the popup acts on the tab that was
    // clicked.
    SwitchToTab(SharedCharts.All()[tab.Index]->ChartId);
    if (event.button == ui::MouseButton::Right)
      CloseChartPopupMenu->popup(
          TabHeader1->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(event.y))));
    return;
  }
}

void TForm60::PlaceSymbolPicker(QPoint under) {
  // The picker's own size, where the chart area has room for it.
  constexpr int kWidth = 250;
  constexpr int kHeight = 300;
  const QRect area(ChartSlot->mapTo(this, QPoint(0, 0)), ChartSlot->size());
  // For example, with the chart area at x 0–799 and y 0–599 and "+" at (700, 100), the picker is
  // 250 × 300 at x = max(0, min(700, 550)) = 550. Its height is never below 1.
  const QSize size(std::min(kWidth, area.width()), std::clamp(area.bottom() + 1 - under.y(), 1, kHeight));
  // Under "+", moved left as far as it takes to end at the chart area's right edge.
  const int left = std::max(area.left(), std::min(under.x(), area.right() + 1 - size.width()));
  Panel24->setGeometry(QRect(QPoint(left, under.y()), size));
}

void TForm60::TabHeaderMouseMove(const ui::PointerEvent& event) {
  HeaderXY = static_cast<int32_t>(event.x);
  // "-1" stands for no hovered tab. It is then recomputed from the tabs currently drawn.
  HoveredTabId = "-1";
  for (const DrawnTab& tab :
       DrawnTabs(TabWidths(SharedCharts), FirstVisibleTab, TabHeader1->Width(), ButtonWidth, TabGap))
    if (InSlot(event.x, tab.Left, tab.Right - tab.Left))
      HoveredTabId = SharedCharts.All()[tab.Index]->ChartId;
  TabHeader1->update();
}

void TForm60::TabHeader1MouseUp(const ui::PointerEvent&) {
  // A release anywhere on the strip clears the press highlight.
  HeaderX = -1;
  TabHeader1->update();
}

void TForm60::TabHeader1MouseLeave() {
  HoveredTabId = "-1";
  HeaderX = -1;
  HeaderXY = -1;
  TabHeader1->update();
}

void TForm60::CloseChartClick() {
  // Closes the tab in ActiveTabId, not the hovered one. If no chart has that id, nothing is closed
  // and no delete is queued.
  const auto closing = SharedCharts.Find(ActiveTabId);
  const std::string id = closing ? closing->ChartId : std::string();
  const bool shown = closing && closing.get() == chart1;
  if (closing) SharedCharts.Close(id);
  // The first visible tab steps back on every call, even when nothing was closed.
  if (FirstVisibleTab > 0) --FirstVisibleTab;
  LayOutTabs();
  TabHeader1->update();
  // The closed chart is no longer drawn; the next click on a tab shows that tab.
  if (shown) PaintBox1->update();
  // The stored row is deleted through the write queue after the chart is already gone from the
  // list.
  if (!id.empty()) DeleteChartLayout(id);
}
