// What the main window's chart area owns besides its widgets: the open charts behind
// Static.Charts, and the faces of its controls that the chart control drives.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/chart_faces.h"

class ChartEx;
class QAbstractButton;
class QWidget;

// A new chart, owned by shared references. Its release always runs on the UI thread, where its
// queued repaints and the paint box reach it.
std::shared_ptr<ChartEx> MakeChart();

// Sets the candle period and every field that follows from it; the name is that of the
// time-frame list's entry (time_frames.h).
void SetChartSeconds(ChartEx& chart, int32_t seconds);

// The owners of the charts of Static.Charts, in tab order; every change is published to
// Static.Charts. UI thread.
class OpenCharts {
 public:
  OpenCharts() = default;
  // Retires every chart.
  ~OpenCharts();
  OpenCharts(const OpenCharts&) = delete;
  OpenCharts& operator=(const OpenCharts&) = delete;

  const std::vector<std::shared_ptr<ChartEx>>& All() const { return charts_; }
  std::size_t Size() const { return charts_.size(); }
  // The first chart with this id, or null.
  std::shared_ptr<ChartEx> Find(const std::string& chartId) const;
  std::shared_ptr<ChartEx> Find(const ChartEx* chart) const;
  void Append(std::shared_ptr<ChartEx> chart);
  // Takes the first chart with this id out of the list, stops it drawing (clearing chart1 when
  // it was the shown one) and retires it. Returns whether one was found.
  bool Close(const std::string& chartId);

 private:
  void Publish();
  std::vector<std::shared_ptr<ChartEx>> charts_;
};

// The cursor of the chart paint box.
class PaintBoxCursorFace : public ui::CursorTarget {
 public:
  explicit PaintBoxCursorFace(QWidget* paintBox) : paintBox_(paintBox) {}
  void SetCursor(ui::Cursor cursor) override;
  ui::Cursor CurrentCursor() const override { return cursor_; }

 private:
  QPointer<QWidget> paintBox_;
  ui::Cursor cursor_ = ui::Cursor::crDefault;
};

// A checkable button's pressed state; setting it runs no click handler.
class ButtonPressedFace : public ui::PressedFlag {
 public:
  explicit ButtonPressedFace(QAbstractButton* button);
  void SetPressed(bool pressed) override;
  bool Pressed() const override;

 private:
  QPointer<QAbstractButton> button_;
};

// Installs both faces into ChartControl and takes them out again when it ends.
class ChartControlFaces {
 public:
  ChartControlFaces(QWidget* paintBox, QAbstractButton* arrowButton);
  ~ChartControlFaces();
  ChartControlFaces(const ChartControlFaces&) = delete;
  ChartControlFaces& operator=(const ChartControlFaces&) = delete;

 private:
  PaintBoxCursorFace cursor_;
  ButtonPressedFace arrow_;
};
