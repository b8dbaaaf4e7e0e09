// The chart properties window: colours, chart type and scrolling of a chart.
#pragma once

#include <QComboBox>

#include "core/helpers.h"
#include "ui/form_base.h"

class ChartEx;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

// A colour box: a list of named colours with a swatch each; a colour the list lacks is added
// as its ARGB text.
class ColorBox : public QComboBox {
 public:
  explicit ColorBox(QWidget* parent = nullptr);
  void SetColor(AlphaColor color);
  AlphaColor Color() const;
};

class TChartPropertyWindow : public ui::FormBase {
 public:
  explicit TChartPropertyWindow(QWidget* owner = nullptr);
  ~TChartPropertyWindow() override;

  // Sets the controls from chart and clears Accepted, before each showing.
  void Fill(const ChartEx& chart);
  // Writes the controls' colours, chart type, scrolling, shift and grid into chart.
  void ApplyTo(ChartEx& chart) const;

  QTabWidget* TabControl1 = nullptr;
  ColorBox* BullColor = nullptr;
  ColorBox* BearColor = nullptr;
  QRadioButton* CandleCheck = nullptr;
  QRadioButton* BarCheck = nullptr;
  QRadioButton* LineCheck = nullptr;
  QCheckBox* ScrollCheck = nullptr;
  QCheckBox* ShiftCheck = nullptr;
  QCheckBox* GridCheck = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  // Set by "OK"; "Cancel" and the close glyph leave it false.
  bool Accepted = false;
};

// The one properties window of the main window, made at its first use.
extern TChartPropertyWindow* ChartPropertyWindow;
