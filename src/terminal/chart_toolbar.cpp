// The main window's chart toolbar: series type, time frame, drawing tools with their flyout
// panels, shift and scroll, and the hand-over to the chart properties dialog (TForm60, part of
// main_window.h).
#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "chart/chart_ex.h"
#include "concurrency/pool.h"
#include "core/helpers.h"
#include "core/static.h"
#include "terminal/chart_layouts.h"
#include "terminal/chart_property_window.h"
#include "terminal/main_window.h"
#include "ui/dialogs.h"

namespace {

// Images of the window's image list that the toolbar uses, by index.
enum ToolImage {
  // The first three values are also the series type numbers that ChangeSeries and
  // SetChartToChartType use, so one integer serves as both the image index and the series type: 0
  // candle, 1 bar, 2 line.
  kCandleImage = 0,
  kBarImage = 1,
  kLineImage = 2,  // the line series and the trend line
  kHorizontalLineImage = 3,
  kVerticalLineImage = 4,
  kCrossHairImage = 5,
  kRectangleImage = 6,
  kEllipseImage = 7,
  kArrowImage = 8,
  kShiftImage = 9,
  kScrollImage = 10,
};

// How long a tool-group button is held before its flyout opens.
constexpr int kLongPressMs = 300;

// Paints one 20x20 icon on a transparent pixmap with a 1.5-pixel dark pen, picked by image index.
// An index outside the enum falls to default and gives a blank transparent icon.
QIcon DrawnIcon(int image) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 40);
  const QColor teal(0, 128, 128);
  const QColor tomato(255, 99, 71);
  p.setPen(QPen(ink, 1.5));
  switch (image) {
    // Two wicks, each with a body filled over it: a teal one on the left and a tomato one on the
    // right.
    case kCandleImage:
      p.drawLine(6, 3, 6, 17);
      p.fillRect(QRectF(3.5, 6, 5, 8), teal);
      p.drawLine(14, 2, 14, 16);
      p.fillRect(QRectF(11.5, 5, 5, 7), tomato);
      break;
    case kBarImage:
      p.drawLine(6, 3, 6, 17);
      p.drawLine(3, 6, 6, 6);
      p.drawLine(6, 14, 9, 14);
      p.drawLine(14, 2, 14, 16);
      p.drawLine(11, 12, 14, 12);
      p.drawLine(14, 5, 17, 5);
      break;
    case kLineImage:
      p.drawLine(3, 16, 17, 4);
      break;
    case kHorizontalLineImage:
      p.drawLine(2, 10, 18, 10);
      break;
    case kVerticalLineImage:
      p.drawLine(10, 2, 10, 18);
      break;
    case kCrossHairImage:
      p.drawLine(10, 2, 10, 18);
      p.drawLine(2, 10, 18, 10);
      break;
    case kRectangleImage:
      p.drawRect(QRectF(3, 5, 14, 10));
      break;
    case kEllipseImage:
      p.drawEllipse(QRectF(2.5, 4.5, 15, 11));
      break;
    // Braced because the case declares its own path.
    case kArrowImage: {
      QPainterPath arrow;
      arrow.moveTo(6, 2);
      arrow.lineTo(6, 16);
      arrow.lineTo(9.5, 12.5);
      arrow.lineTo(12, 18);
      arrow.lineTo(14, 17);
      arrow.lineTo(11.5, 11.5);
      arrow.lineTo(16, 11.5);
      arrow.closeSubpath();
      // The pointer uses a thinner outline and a white fill, so it shows against the transparent
      // background.
      p.setPen(QPen(ink, 1.2));
      p.setBrush(Qt::white);
      p.drawPath(arrow);
      break;
    }
    // Two solid bars, then an arrow pointing right, away from them.
    case kShiftImage:
      p.fillRect(QRectF(2, 6, 3, 8), ink);
      p.fillRect(QRectF(7, 4, 3, 10), ink);
      p.drawLine(12, 10, 18, 10);
      p.drawLine(15, 7, 18, 10);
      p.drawLine(15, 13, 18, 10);
      break;
    // An arrow that runs into a vertical line at the right edge.
    case kScrollImage:
      p.drawLine(2, 10, 15, 10);
      p.drawLine(11, 6, 15, 10);
      p.drawLine(11, 14, 15, 10);
      p.drawLine(17, 4, 17, 16);
      break;
    default:
      break;
  }
  return QIcon(pixmap);
}

// Every toolbar button is 26x25, flat until hovered, and shows a 20x20 icon to match DrawnIcon.
// Only the tool buttons that stay pressed are made checkable.
QToolButton* ToolButton(const char* name, QWidget* parent, bool checkable) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(26, 25);
  button->setAutoRaise(true);
  button->setCheckable(checkable);
  button->setIconSize(QSize(20, 20));
  return button;
}

// A 1-pixel-wide, 21-pixel-high light grey vertical rule that splits groups of buttons.
QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFixedSize(1, 21);
  line->setStyleSheet(QStringLiteral("color: #d3d3d3"));
  return line;
}

// A hidden flyout panel of the window, 26 pixels wide, one button per row.
QWidget* Flyout(const char* name, QWidget* window) {
  // The panel is a child of the window rather than the toolbar, so once raised it can float over
  // any of the window's widgets. ToggleFlyout moves it in window coordinates.
  auto* panel = new QWidget(window);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setAttribute(Qt::WA_StyledBackground);
  // The selector is scoped by object name, so the white background and border stay on the panel
  // and do not cascade into its buttons. WA_StyledBackground is what lets a plain QWidget paint a
  // style-sheet background.
  panel->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #d3d3d3; }").arg(name));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panel->hide();
  return panel;
}

// Panel buttons are square at 26x26, overriding ToolButton's 25 height, and stack in the panel's
// vertical layout. The panel must come from Flyout so that layout() is set.
QToolButton* FlyoutButton(const char* name, QWidget* panel, bool checkable) {
  QToolButton* button = ToolButton(name, panel, checkable);
  button->setFixedSize(26, 26);
  panel->layout()->addWidget(button);
  return button;
}

// Calls handler on window when button is clicked.
void OnClick(TForm60* window, QToolButton* button, void (TForm60::*handler)()) {
  // The window is the connection's context, so the connection is dropped when the window is
  // destroyed. The handler is called through the member pointer.
  QObject::connect(button, &QToolButton::clicked, window, [window, handler] { (window->*handler)(); });
}

}  // namespace

void TForm60::BuildChartToolbar() {
  // The icons must be in ImageList1 before any SetButtonImage call below, because SetButtonImage
  // reads them by index.
  for (int image : {kCandleImage, kBarImage, kLineImage, kHorizontalLineImage, kVerticalLineImage,
                    kCrossHairImage, kRectangleImage, kEllipseImage, kArrowImage, kShiftImage, kScrollImage})
    ImageList1[image] = DrawnIcon(image);

  auto* bar = new QHBoxLayout(MainCon);
  bar->setContentsMargins(0, 0, 0, 0);
  Panel7 = new QWidget(MainCon);
  Panel7->setObjectName(QStringLiteral("Panel7"));
  Panel7->setFixedSize(200, 31);
  // Equal stretches on both sides keep the fixed 200x31 toolbar centred in MainCon.
  bar->addStretch(1);
  bar->addWidget(Panel7);
  bar->addStretch(1);
  auto* tools = new QHBoxLayout(Panel7);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(0);
  ChartType = ToolButton("ChartType", Panel7, false);
  TimeFrameButton = ToolButton("TimeFrameButton", Panel7, false);
  TimeFrameButton->setText(QStringLiteral("M1"));
  ArrowButton = ToolButton("ArrowButton", Panel7, true);
  CrossHairButton = ToolButton("CrossHairButton", Panel7, true);
  Line1Button = ToolButton("Line1Button", Panel7, true);
  RectangleButton = ToolButton("RectangleButton", Panel7, true);
  RectangleButton->setFixedSize(26, 26);
  ShiftButton = ToolButton("ShiftButton", Panel7, true);
  ScrollButton = ToolButton("ScrollButton", Panel7, true);
  tools->addWidget(ChartType);
  tools->addWidget(TimeFrameButton);
  tools->addWidget(Separator(Panel7));
  for (QToolButton* b : {ArrowButton, CrossHairButton, Line1Button, RectangleButton}) tools->addWidget(b);
  tools->addWidget(Separator(Panel7));
  tools->addWidget(ShiftButton);
  tools->addWidget(ScrollButton);
  tools->addStretch(1);
  // The rectangle button stays in the tool group and keeps its handlers while hidden.
  RectangleButton->hide();
  SetButtonImage(ChartType, kCandleImage);
  SetButtonImage(ArrowButton, kArrowImage);
  SetButtonImage(CrossHairButton, kCrossHairImage);
  // The line button starts with the horizontal-line image. A short click applies whatever LineTool
  // holds, and a flyout choice changes both the image and LineTool.
  SetButtonImage(Line1Button, kHorizontalLineImage);
  SetButtonImage(RectangleButton, kRectangleImage);
  SetButtonImage(ShiftButton, kShiftImage);
  SetButtonImage(ScrollButton, kScrollImage);
  // A QButtonGroup is exclusive by default, so pressing one of the four drawing buttons releases
  // the others. Shift and Scroll are outside the group and toggle on their own.
  auto* tool = new QButtonGroup(Panel7);
  for (QToolButton* b : {ArrowButton, CrossHairButton, Line1Button, RectangleButton}) tool->addButton(b);
  // These set only the buttons' starting look. SetChartShift, SetChartScroll and
  // SetChartToChartType later bring the buttons in line with a chart.
  ArrowButton->setChecked(true);
  ScrollButton->setChecked(true);

  // The flyouts are hidden until their buttons open them: they are made right after the first
  // frame, before the first-show steps fill the time frames and set the chart type.
  AfterFirstFrame([this] { BuildToolbarFlyouts(); });

  // Single-shot, so each press gives one 300 ms wait. The press handlers call start(), which
  // restarts a wait that is already running.
  LineHoldTimer = new QTimer(this);
  ShapeHoldTimer = new QTimer(this);
  for (QTimer* timer : {LineHoldTimer, ShapeHoldTimer}) {
    timer->setSingleShot(true);
    timer->setInterval(kLongPressMs);
  }
  // The flyout opens only when the button is still held when the wait ends.
  QObject::connect(LineHoldTimer, &QTimer::timeout, this, [this] {
    // The panel opens 3 pixels below the line button. LinePanel exists by then, because the timer
    // only starts on a press and the panels are built after the first frame.
    if (LineButtonHeld) ToggleFlyout(LinePanel, Line1Button, 3);
  });
  QObject::connect(ShapeHoldTimer, &QTimer::timeout, this, [this] {
    // The panel is toggled wherever it already sits; ToggleFlyout's placement under the button is
    // not used here.
    if (ShapeButtonHeld) RectanglePanel->setVisible(RectanglePanel->isHidden());
  });

  OnClick(this, ArrowButton, &TForm60::ArrowButtonClick);
  OnClick(this, CrossHairButton, &TForm60::CrossHairButtonClick);
  // The line button's short click goes to Line2ButtonClick, which applies the remembered line
  // tool.
  OnClick(this, Line1Button, &TForm60::Line2ButtonClick);
  OnClick(this, RectangleButton, &TForm60::RectangleButtonClick);
  OnClick(this, ChartType, &TForm60::ChartTypeClick);
  OnClick(this, TimeFrameButton, &TForm60::TimeFrameClick);
  OnClick(this, ShiftButton, &TForm60::ShiftClick);
  OnClick(this, ScrollButton, &TForm60::ScrollClick);
  // Qt emits pressed, then released, then clicked. A short click therefore starts the hold timer
  // and also selects the remembered tool. The release clears the held flag before the 300 ms pass,
  // so the timeout does nothing.
  QObject::connect(Line1Button, &QToolButton::pressed, this, [this] { Line2MouseDown(); });
  QObject::connect(Line1Button, &QToolButton::released, this, [this] { Line2MouseUp(); });
  QObject::connect(RectangleButton, &QToolButton::pressed, this, [this] { RectangleButtonDown(); });
  QObject::connect(RectangleButton, &QToolButton::released, this, [this] { RectangleButtonUp(); });
  // Connected only if the Properties action already exists when the toolbar is built.
  if (PropertiesMenu)
    QObject::connect(PropertiesMenu, &QAction::triggered, this, [this] { ChartPropertyClick(); });
}

void TForm60::BuildToolbarFlyouts() {
  ChartTypePopPanel = Flyout("ChartTypePopPanel", this);
  CandleButton = FlyoutButton("CandleButton", ChartTypePopPanel, true);
  BarButton = FlyoutButton("BarButton", ChartTypePopPanel, true);
  LineButton = FlyoutButton("LineButton", ChartTypePopPanel, true);
  // The group keeps exactly one series button pressed. SetChartToChartType presses the one that
  // matches the current chart.
  auto* series = new QButtonGroup(ChartTypePopPanel);
  for (QToolButton* b : {CandleButton, BarButton, LineButton}) series->addButton(b);
  SetButtonImage(CandleButton, kCandleImage);
  SetButtonImage(BarButton, kBarImage);
  SetButtonImage(LineButton, kLineImage);
  // Candle is pressed by default to match the candle image that BuildChartToolbar put on
  // ChartType.
  CandleButton->setChecked(true);
  LinePanel = Flyout("LinePanel", this);
  // The line choices are horizontal, vertical and free line. They are not checkable, because the
  // choice shows as the image on Line1Button.
  SpeedButton20 = FlyoutButton("SpeedButton20", LinePanel, false);
  SpeedButton22 = FlyoutButton("SpeedButton22", LinePanel, false);
  SpeedButton21 = FlyoutButton("SpeedButton21", LinePanel, false);
  SetButtonImage(SpeedButton20, kHorizontalLineImage);
  SetButtonImage(SpeedButton22, kVerticalLineImage);
  SetButtonImage(SpeedButton21, kLineImage);
  RectanglePanel = Flyout("RectanglePanel", this);
  SpeedButton23 = FlyoutButton("SpeedButton23", RectanglePanel, false);
  SpeedButton25 = FlyoutButton("SpeedButton25", RectanglePanel, false);
  SetButtonImage(SpeedButton23, kRectangleImage);
  SetButtonImage(SpeedButton25, kEllipseImage);
  TimePanel = Flyout("TimePanel", this);
  // The list is empty here. TimeListClick reads each item's Qt::UserRole value as a time frame
  // length in seconds.
  TimeList = new QListWidget(TimePanel);
  TimeList->setObjectName(QStringLiteral("TimeList"));
  TimeList->setFixedSize(103, 200);
  TimePanel->layout()->addWidget(TimeList);
  // The panels are not in any layout, so they keep whatever size they are given. adjustSize sets
  // each one to fit its buttons or list now, before it is first shown.
  for (QWidget* panel : {ChartTypePopPanel, LinePanel, RectanglePanel, TimePanel}) panel->adjustSize();

  OnClick(this, CandleButton, &TForm60::CandleButtonClick);
  OnClick(this, BarButton, &TForm60::BartButtonClick);
  OnClick(this, LineButton, &TForm60::Line1ButtonClick);
  OnClick(this, SpeedButton20, &TForm60::HLineButtonClick);
  OnClick(this, SpeedButton22, &TForm60::VLineClick);
  OnClick(this, SpeedButton21, &TForm60::ClineClick);
  OnClick(this, SpeedButton23, &TForm60::RectangleButton1Click);
  OnClick(this, SpeedButton25, &TForm60::CircleButtonClick);
  // The handler reads TimeList's current item rather than the clicked item it is passed.
  QObject::connect(TimeList, &QListWidget::itemClicked, this, [this] { TimeListClick(); });
}

// The index is also stored as the button's "ImageIndex" property, so the image a button shows can
// be read back from it. The index must be one that ImageList1 holds.
void TForm60::SetButtonImage(QToolButton* button, int index) {
  button->setIcon(ImageList1[index]);
  button->setProperty("ImageIndex", index);
}

// A second toggle closes an open panel. Otherwise the panel's top-left corner is placed gap pixels
// under the control's bottom-left corner, in window coordinates. Example: a control at (60,5) in
// the window with height 25 and gap 3 puts the panel at (60,33).
void TForm60::ToggleFlyout(QWidget* panel, QWidget* control, int gap) {
  if (panel->isVisible()) {
    panel->hide();
    return;
  }
  panel->move(control->mapTo(this, QPoint(0, control->height() + gap)));
  // Raised so it draws above sibling widgets that were created after it.
  panel->raise();
  panel->show();
}

void TForm60::ArrowButtonClick() {
  // With no chart, only the button's pressed state changes.
  if (chart1) chart1->Tool = DrawingTool::Arrow;
}

void TForm60::CrossHairButtonClick() {
  if (!chart1) return;
  chart1->Tool = DrawingTool::CrossHair;
  // The tool is set before CrossHair() is called on the chart.
  chart1->CrossHair();
}

void TForm60::Line2ButtonClick() {
  // LineTool stores the last line tool chosen from the flyout as an int, and it is cast back here.
  if (chart1) chart1->Tool = static_cast<DrawingTool>(LineTool);
}

void TForm60::Line2MouseDown() {
  LineButtonHeld = true;
  // The press hides an open panel, and the timer reopens it only on a long press. A short press
  // therefore closes the panel, and a long press shows it freshly placed.
  LinePanel->hide();
  LineHoldTimer->start();
}

void TForm60::Line2MouseUp() {
  LineButtonHeld = false;
}

void TForm60::RectangleButtonClick() {
  if (chart1) chart1->Tool = static_cast<DrawingTool>(ShapeTool);
}

void TForm60::RectangleButtonDown() {
  ShapeButtonHeld = true;
  // Same as the line button: the press hides the panel, so when the timer fires isHidden is true
  // and the panel is shown.
  RectanglePanel->hide();
  ShapeHoldTimer->start();
}

void TForm60::RectangleButtonUp() {
  ShapeButtonHeld = false;
}

namespace {

// A tool chosen from a flyout: its image on the group button, the panel closed, the tool in use
// and remembered for the group button's next short click.
struct FlyoutChoice {
  QToolButton* button;
  int image;
  QWidget* panel;
  DrawingTool tool;
  // A reference to the window's LineTool or ShapeTool, so Choose writes the choice straight into
  // the window. A FlyoutChoice is only built as a temporary for one call.
  int32_t& remembered;
};

// Order of steps: the group button takes the image, the panel closes, the tool is remembered, and
// the group button is pressed, which releases the other tools in its group. The chart's tool is
// set only if a chart is open.
void Choose(const FlyoutChoice& choice, TForm60& window) {
  window.SetButtonImage(choice.button, choice.image);
  choice.panel->hide();
  choice.remembered = static_cast<int32_t>(choice.tool);
  // setChecked emits toggled but not clicked, so the group button's click handler does not run
  // again here.
  choice.button->setChecked(true);
  if (chart1) chart1->Tool = choice.tool;
}

}  // namespace

void TForm60::HLineButtonClick() {
  // For example, choosing the horizontal line stores HorizontalLine in LineTool, so a later short
  // click on Line1Button draws horizontal lines again.
  Choose({Line1Button, kHorizontalLineImage, LinePanel, DrawingTool::HorizontalLine, LineTool}, *this);
}

void TForm60::VLineClick() {
  Choose({Line1Button, kVerticalLineImage, LinePanel, DrawingTool::VerticalLine, LineTool}, *this);
}

void TForm60::ClineClick() {
  Choose({Line1Button, kLineImage, LinePanel, DrawingTool::Line, LineTool}, *this);
}

void TForm60::RectangleButton1Click() {
  Choose({RectangleButton, kRectangleImage, RectanglePanel, DrawingTool::Rectangle, ShapeTool}, *this);
}

void TForm60::CircleButtonClick() {
  Choose({RectangleButton, kEllipseImage, RectanglePanel, DrawingTool::Ellipse, ShapeTool}, *this);
}

void TForm60::ChartTypeClick() {
  // The chart type panel opens 3 pixels below the ChartType button.
  ToggleFlyout(ChartTypePopPanel, ChartType, 3);
}

namespace {

// type is both the image index and the series type: 0 candle, 1 bar, 2 line. With no chart, the
// image still changes and the panel still closes, but SaveUpdatedChart returns early.
void ChangeSeries(TForm60& window, int type) {
  window.SetButtonImage(window.ChartType, type);
  if (chart1) chart1->ChangeSeriesType(type);
  window.ChartTypePopPanel->hide();
  window.SaveUpdatedChart();
}

}  // namespace

void TForm60::CandleButtonClick() {
  ChangeSeries(*this, 0);
}

void TForm60::BartButtonClick() {
  ChangeSeries(*this, 1);
}

void TForm60::Line1ButtonClick() {
  ChangeSeries(*this, 2);
}

void TForm60::TimeFrameClick() {
  // The time panel opens 6 pixels below its button, which leaves more room than the 3-pixel tool
  // panels.
  ToggleFlyout(TimePanel, TimeFrameButton, 6);
}

void TForm60::TimeListClick() {
  // The panel closes first, so it also closes when there is no chart. Find returns shared
  // ownership, which keeps the chart alive for the whole call.
  TimePanel->hide();
  const auto chart = SharedCharts.Find(chart1);
  if (!chart) return;
  const QListWidgetItem* item = TimeList->currentItem();
  // The item's value is a length in seconds, and GetTimeFrameIndex turns it into a position in the
  // time frame list. With no item or no match, index is -1: the time frame and label stay as they
  // were, but the chart is still reloaded.
  const int index = item ? GetTimeFrameIndex(item->data(Qt::UserRole).toInt()) : -1;
  if (index >= 0) {
    // The entry is copied out of the list, so later changes to TimeFrames do not affect it.
    const TimeFrameBase entry = *myclass->TimeFrames.Get()[static_cast<std::size_t>(index)];
    SetChartSeconds(*chart, entry.Seconds);
    TimeFrameButton->setText(QString::fromStdString(entry.Label));
  }
  // The reload holds the chart, so closing its tab meanwhile never releases it under the load.
  concurrency::RunTask([chart] { chart->LoadChart(); });
  // The tabs are laid out again and the header repainted, because the chart's time frame may have
  // changed.
  LayOutTabs();
  TabHeader1->update();
  SaveUpdatedChart();
}

void TForm60::ShiftClick() {
  // A click has already toggled the checkable button. With no chart, toggling it again restores
  // its previous state.
  if (!chart1) {
    ShiftButton->toggle();
    return;
  }
  // A Shift of exactly 20 means shifted. Example: Shift 0 becomes 20 and pressed, and Shift 20
  // becomes 0 and released. Any other value also becomes 20.
  const bool pressed = chart1->Shift != 20;
  ShiftButton->setChecked(pressed);
  chart1->ShiftFromEnd = pressed;
  chart1->Shift = pressed ? 20 : 0;
  PaintBox1->update();
  SaveUpdatedChart();
}

void TForm60::ScrollClick() {
  if (!chart1) {
    ScrollButton->toggle();
    return;
  }
  // The button is set from the chart's flipped flag, not from the toggle the click already made,
  // so the two cannot drift apart.
  const bool pressed = !chart1->ScrollToEnd;
  ScrollButton->setChecked(pressed);
  chart1->ScrollToEnd = pressed;
  PaintBox1->update();
  SaveUpdatedChart();
}

void TForm60::ChartPropertyClick() {
  // Held through the dialog: an account change while it is open may close the chart's tab.
  const auto chart = SharedCharts.Find(chart1);
  if (!chart) return;
  // One dialog is reused while it still exists and its parent is this window; otherwise a new one
  // is made.
  if (!ChartPropertyWindow || ChartPropertyWindow->parentWidget() != this)
    ChartPropertyWindow = new TChartPropertyWindow(this);
  TChartPropertyWindow& window = *ChartPropertyWindow;
  window.Fill(*chart);
  ui::ShowModal(window);
  // Changes are applied only if the dialog was accepted and the same chart is still current. If
  // the current chart changed while the dialog was open, its changes are dropped.
  if (!window.Accepted || chart.get() != chart1) return;
  window.ApplyTo(*chart);
  // The series type is applied again so a type picked in the dialog takes effect, and the time
  // frame is then brought in line with the toolbar.
  chart->ChangeSeriesType(static_cast<int>(chart->SeriesType));
  SetChartToTimeFrame();
}

// Collects the current chart's layout fields into one change and saves it. ShiftFromEnd is taken
// from Shift being exactly 20, not from the chart's ShiftFromEnd field.
void TForm60::SaveUpdatedChart() {
  if (!chart1) return;
  ChartLayoutChange change;
  change.ChartId = chart1->ChartId;
  change.BullFillColor = ColorToString1(chart1->BullFillColor);
  change.BearFillColor = ColorToString1(chart1->BearFillColor);
  change.TimeFrame = chart1->TimeFrame;
  change.ShiftFromEnd = chart1->Shift == 20;
  change.ScrollToEnd = chart1->ScrollToEnd;
  change.ShowGridLine = chart1->ShowGridLine;
  change.ChartType = static_cast<int32_t>(chart1->SeriesType);
  SaveChartLayout(std::move(change));
}

int TForm60::GetTimeFrameIndex(int seconds) {
  // A linear search that returns the first frame with the same length, or -1 when none matches.
  const std::vector<TimeFrameBase*> frames = myclass->TimeFrames.Get();
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i]->Seconds == seconds) return static_cast<int>(i);
  return -1;
}

// Brings the series buttons in line with the chart. A type outside 0 to 2 leaves them unchanged.
// For 0 to 2, the flyout buttons must already exist.
void TForm60::SetChartToChartType() {
  if (!chart1) return;
  const int type = static_cast<int>(chart1->SeriesType);
  QToolButton* pressed = type == 0 ? CandleButton : type == 1 ? BarButton : type == 2 ? LineButton : nullptr;
  if (!pressed) return;
  SetButtonImage(ChartType, type);
  pressed->setChecked(true);
}

void TForm60::SetChartShift() {
  // Pressed only when Shift is exactly 20, the same test that ShiftClick and SaveUpdatedChart use.
  if (chart1) ShiftButton->setChecked(chart1->Shift == 20);
}

void TForm60::SetChartScroll() {
  if (chart1) ScrollButton->setChecked(chart1->ScrollToEnd);
}
