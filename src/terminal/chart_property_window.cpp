// The chart properties window: colours, chart type and scrolling of a chart.
#include "terminal/chart_property_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "chart/chart_ex.h"

// Cleared by the window's destructor, but only while it still points at that window.
TChartPropertyWindow* ChartPropertyWindow = nullptr;

namespace {

struct NamedColor {
  const char* name;
  AlphaColor color;
};

// Each colour is stored in the combo as its full ARGB value, so a lookup matches only an exact
// value, alpha included.
constexpr NamedColor kColors[] = {
    {"Teal", 0xFF008080},  {"Tomato", 0xFFFF6347},  {"Green", 0xFF008000},       {"Red", 0xFFFF0000},
    {"Lime", 0xFF00FF00},  {"Crimson", 0xFFDC143C}, {"Dodger Blue", 0xFF1E90FF}, {"Orange", 0xFFFFA500},
    {"Black", 0xFF000000}, {"Gray", 0xFF808080},    {"Navy", 0xFF000080},        {"Purple", 0xFF800080},
    {"White", 0xFFFFFFFF},
};

// A 14 × 14 pixmap filled with the colour, used as the item's icon.
QIcon Swatch(AlphaColor color) {
  QPixmap pixmap(14, 14);
  pixmap.fill(QColor::fromRgba(color));
  return QIcon(pixmap);
}

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {
  for (const NamedColor& entry : kColors)
    addItem(Swatch(entry.color), QString::fromLatin1(entry.name), QVariant::fromValue<uint>(entry.color));
}

// An ARGB value the list lacks is inserted at the top, labelled with ColorToString1's text, and
// then selected. The inserted item stays in the box, so showing the same colour again finds it
// instead of adding a second copy.
void ColorBox::SetColor(AlphaColor color) {
  int index = findData(QVariant::fromValue<uint>(color));
  if (index < 0) {
    insertItem(0, Swatch(color), QString::fromStdString(ColorToString1(color)),
               QVariant::fromValue<uint>(color));
    index = 0;
  }
  setCurrentIndex(index);
}

// The constructor fills all thirteen entries and a QComboBox selects its first added item, so
// there is always a current item to read.
AlphaColor ColorBox::Color() const {
  return currentData().value<uint>();
}

TChartPropertyWindow::TChartPropertyWindow(QWidget* owner)
    : ui::FormBase("Chart Properties", 332, 276, owner) {
  setObjectName(QStringLiteral("ChartPropertyWindow"));
  auto* layout = new QVBoxLayout(Client());
  TabControl1 = Named(new QTabWidget(Client()), "TabControl1");
  layout->addWidget(TabControl1, 1);

  auto* colors = new QWidget(TabControl1);
  auto* colorForm = new QFormLayout(colors);
  BullColor = Named(new ColorBox(colors), "BullColor");
  BearColor = Named(new ColorBox(colors), "BearColor");
  colorForm->addRow(QStringLiteral("Bull Color"), BullColor);
  colorForm->addRow(QStringLiteral("Bear Color"), BearColor);
  TabControl1->addTab(colors, QStringLiteral("Colors"));

  auto* types = new QWidget(TabControl1);
  auto* typeLayout = new QVBoxLayout(types);
  CandleCheck = Named(new QRadioButton(QStringLiteral("Candle"), types), "CandleCheck");
  BarCheck = Named(new QRadioButton(QStringLiteral("Bar"), types), "BarCheck");
  LineCheck = Named(new QRadioButton(QStringLiteral("Line"), types), "LineCheck");
  for (QRadioButton* b : {CandleCheck, BarCheck, LineCheck}) typeLayout->addWidget(b);
  typeLayout->addStretch(1);
  TabControl1->addTab(types, QStringLiteral("Chart Type"));

  auto* settings = new QWidget(TabControl1);
  auto* settingsLayout = new QVBoxLayout(settings);
  ScrollCheck = Named(new QCheckBox(QStringLiteral("Scroll chart to end"), settings), "ScrollCheck");
  ShiftCheck = Named(new QCheckBox(QStringLiteral("Shift back chart from end"), settings), "ShiftCheck");
  GridCheck = Named(new QCheckBox(QStringLiteral("Show Grid"), settings), "GridCheck");
  for (QCheckBox* b : {ScrollCheck, ShiftCheck, GridCheck}) settingsLayout->addWidget(b);
  settingsLayout->addStretch(1);
  TabControl1->addTab(settings, QStringLiteral("Settings"));

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  OkButton = Named(new QPushButton(QStringLiteral("OK"), Client()), "OkButton");
  CancelButton = Named(new QPushButton(QStringLiteral("Cancel"), Client()), "CancelButton");
  footer->addWidget(OkButton);
  footer->addWidget(CancelButton);
  layout->addLayout(footer);

  // Accepted is set before close(), so code that reads Accepted after the window closes sees the
  // OK.
  QObject::connect(OkButton, &QPushButton::clicked, this, [this] {
    Accepted = true;
    close();
  });
  // Cancel only closes the window, so Accepted keeps the false that Fill gave it.
  QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { close(); });
}

TChartPropertyWindow::~TChartPropertyWindow() {
  if (ChartPropertyWindow == this) ChartPropertyWindow = nullptr;
}

void TChartPropertyWindow::Fill(const ChartEx& chart) {
  // Reset on every Fill, so an OK from an earlier showing never carries over to the next one.
  Accepted = false;
  TabControl1->setCurrentIndex(0);
  BullColor->SetColor(chart.BullFillColor);
  BearColor->SetColor(chart.BearFillColor);
  const auto type = chart.SeriesType;
  (type == ChartType::Bar ? BarCheck : type == ChartType::Candle ? CandleCheck : LineCheck)->setChecked(true);
  ScrollCheck->setChecked(chart.ScrollToEnd);
  ShiftCheck->setChecked(chart.ShiftFromEnd);
  GridCheck->setChecked(chart.ShowGridLine);
}

// The brushes are kept in step with the fill colours, so drawing picks up the new colours without
// further steps.
void TChartPropertyWindow::ApplyTo(ChartEx& chart) const {
  chart.BullFillColor = BullColor->Color();
  chart.BearFillColor = BearColor->Color();
  chart.BullBrush.Color = chart.BullFillColor;
  chart.BearBrush.Color = chart.BearFillColor;
  // With no radio button checked, the chart gets Line.
  chart.SeriesType = CandleCheck->isChecked() ? ChartType::Candle
                     : BarCheck->isChecked()  ? ChartType::Bar
                                              : ChartType::Line;
  chart.ScrollToEnd = ScrollCheck->isChecked();
  chart.ShiftFromEnd = ShiftCheck->isChecked();
  // Uses the same rule as loading a stored row: a shift of 20 when shifting from the end,
  // otherwise 0.
  chart.Shift = chart.ShiftFromEnd ? 20 : 0;
  chart.ShowGridLine = GridCheck->isChecked();
}
