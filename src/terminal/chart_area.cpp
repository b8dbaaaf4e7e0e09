// The open charts of the main window and the chart control's faces of its controls.
#include "terminal/chart_area.h"

#include <QAbstractButton>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <limits>

#include "chart/chart_controls.h"
#include "chart/chart_ex.h"
#include "core/chart_release.h"
#include "core/helpers.h"
#include "core/static.h"
#include "terminal/main_window.h"
#include "terminal/time_frames.h"
#include "ui/dispatch.h"

// The last owner may drop a chart on any thread. The deleter hands the delete to the UI thread
// when one exists and this is another thread; otherwise it deletes in place.
std::shared_ptr<ChartEx> MakeChart() {
  return std::shared_ptr<ChartEx>(new ChartEx, [](ChartEx* chart) {
    if (ui::HasUiThread() && !ui::IsUiThread()) {
      try {
        ui::Queue([chart] { delete chart; });
        return;
      } catch (const std::exception&) {
        // The application object went away meanwhile: nothing paints it any more.
      }
    }
    // Reached on the UI thread, when there is no UI thread, or when the queueing threw.
    delete chart;
  });
}

// One count of seconds sets every time-frame field. The minutes are truncated, so 90 gives 1. The
// milliseconds are computed in 64 bits and clamped, so 3600 gives 3600000, while anything above
// 2147483 seconds gives INT32_MAX instead of wrapping.
void SetChartSeconds(ChartEx& chart, int32_t seconds) {
  chart.TimeFrameName = TimeFrameNameOf(seconds);
  chart.AngelOneInterval = PeriodValue(seconds);
  chart.TimeFrameMinutes = seconds / 60;
  chart.TimeFrame = seconds;
  chart.TimeFrameMs = static_cast<int32_t>(std::clamp<int64_t>(
      int64_t{seconds} * 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Each Close removes the front chart, so the loop ends with every chart retired by the same path
// as a single close.
OpenCharts::~OpenCharts() {
  while (!charts_.empty()) Close(charts_.front()->ChartId);
}

// The first match wins: with duplicate ids only the earliest appended chart is found, and Close
// removes that one too.
std::shared_ptr<ChartEx> OpenCharts::Find(const std::string& chartId) const {
  for (const auto& chart : charts_)
    if (chart->ChartId == chartId) return chart;
  return nullptr;
}

std::shared_ptr<ChartEx> OpenCharts::Find(const ChartEx* chart) const {
  for (const auto& open : charts_)
    if (open.get() == chart) return open;
  return nullptr;
}

void OpenCharts::Append(std::shared_ptr<ChartEx> chart) {
  charts_.push_back(std::move(chart));
  Publish();
}

// The chart leaves the list and the published list first. Only then is it marked inactive,
// unhooked from its paint box and from chart1, and handed to RetireChart. Returns false when no
// open chart has the id.
bool OpenCharts::Close(const std::string& chartId) {
  const auto it = std::find_if(charts_.begin(), charts_.end(), [&](const std::shared_ptr<ChartEx>& chart) {
    return chart->ChartId == chartId;
  });
  if (it == charts_.end()) return false;
  std::shared_ptr<ChartEx> closed = std::move(*it);
  charts_.erase(it);
  Publish();
  closed->Active = false;
  closed->PaintBox = nullptr;
  if (chart1 == closed.get()) chart1 = nullptr;
  RetireChart(std::move(closed));
  return true;
}

// Rebuilt after each append and close, so myclass->Charts always lists the open charts as plain
// pointers, in the same order.
void OpenCharts::Publish() {
  std::vector<ChartEx*> list;
  list.reserve(charts_.size());
  for (const auto& chart : charts_) list.push_back(chart.get());
  myclass->Charts = std::move(list);
}

// The cursor is remembered even without a paint box; only the widget's shape is skipped then.
void PaintBoxCursorFace::SetCursor(ui::Cursor cursor) {
  cursor_ = cursor;
  if (!paintBox_) return;
  switch (cursor) {
    case ui::Cursor::crDefault:
      paintBox_->setCursor(Qt::ArrowCursor);
      break;
    case ui::Cursor::crSizeAll:
      paintBox_->setCursor(Qt::SizeAllCursor);
      break;
    case ui::Cursor::crSizeWE:
      paintBox_->setCursor(Qt::SizeHorCursor);
      break;
    case ui::Cursor::crSizeNS:
      paintBox_->setCursor(Qt::SizeVerCursor);
      break;
    case ui::Cursor::crSizeNWSE:
      paintBox_->setCursor(Qt::SizeFDiagCursor);
      break;
    case ui::Cursor::crSizeNESW:
      paintBox_->setCursor(Qt::SizeBDiagCursor);
      break;
  }
}

ButtonPressedFace::ButtonPressedFace(QAbstractButton* button) : button_(button) {}

// Pressed is the button's checked state; with no button, this does nothing and Pressed reads
// false.
void ButtonPressedFace::SetPressed(bool pressed) {
  if (button_) button_->setChecked(pressed);
}

bool ButtonPressedFace::Pressed() const {
  return button_ && button_->isChecked();
}

ChartControlFaces::ChartControlFaces(QWidget* paintBox, QAbstractButton* arrowButton)
    : cursor_(paintBox), arrow_(arrowButton) {
  ChartControl.PaintBoxCursor = &cursor_;
  ChartControl.ArrowButton1 = &arrow_;
}

// Each hook is cleared only if it still points here, so faces installed later by another instance
// stay hooked.
ChartControlFaces::~ChartControlFaces() {
  if (ChartControl.PaintBoxCursor == &cursor_) ChartControl.PaintBoxCursor = nullptr;
  if (ChartControl.ArrowButton1 == &arrow_) ChartControl.ArrowButton1 = nullptr;
}
