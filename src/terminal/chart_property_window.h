// The chart properties window: colours, chart type and scrolling of a chart.
#pragma once

#include "ui/form_base.h"

class TChartPropertyWindow : public ui::FormBase {
 public:
  explicit TChartPropertyWindow(QWidget* owner = nullptr);
};

extern TChartPropertyWindow* ChartPropertyWindow;
