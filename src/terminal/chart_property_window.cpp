// The chart properties window: colours, chart type and scrolling of a chart.
#include "terminal/chart_property_window.h"

TChartPropertyWindow* ChartPropertyWindow = nullptr;

TChartPropertyWindow::TChartPropertyWindow(QWidget* owner)
    : ui::FormBase("Chart Properties", 332, 276, owner) {
  setObjectName(QStringLiteral("ChartPropertyWindow"));
}
