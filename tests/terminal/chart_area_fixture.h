// The main window with its chart area over a data folder of its own: stored layout rows, cached
// candles, clicks and presses as a user makes them, and images of painted controls.
#pragma once

#include <gtest/gtest.h>
#include <optional>

#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "answered_dialogs.h"
#include "chart/chart_ex.h"
#include "core/chart_release.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "db/query.h"
#include "support/pump.h"
#include "sys/settings.h"
#include "terminal/chart_layouts.h"
#include "terminal/main_window.h"
#include "terminal/supervisor_scope.h"

namespace testsupport {

// A stored layout row with the values a default chart writes.
struct StoredChart {
  std::string ChartId;
  std::string Symbol = "EURUSD";
  std::string SymbolValue = "EURUSD";
  std::string BrokerType = "Quotex";
  int32_t TimeFrame = 300;
  int32_t ChartType = 0;
  std::string BullFillColor = "ARGB(255, 0, 128, 128)";
  std::string BearFillColor = "ARGB(255, 255, 99, 71)";
  bool ShiftFromEnd = false;
  bool ScrollToEnd = true;
  bool ShowGridLine = true;
  int32_t Digit = 5;
};

inline void StoreChart(const StoredChart& row) {
  MainDatabaseSession session;
  db::Query query(session.Connection());
  query.SetSQL(statements::kChartModelInsert);
  query.BindText("ChartId", row.ChartId);
  query.BindText("ProfileId", "");
  query.BindText("Symbol", row.Symbol);
  query.BindText("SymbolValue", row.SymbolValue);
  query.BindInteger("TimeFrame", row.TimeFrame);
  query.BindInteger("ChartType", row.ChartType);
  query.BindText("BrokerType", row.BrokerType);
  query.BindText("BullFillColor", row.BullFillColor);
  query.BindText("BearFillColor", row.BearFillColor);
  query.BindBoolean("ShiftFromEnd", row.ShiftFromEnd);
  query.BindBoolean("ScrollToEnd", row.ScrollToEnd);
  query.BindFloat("Scale", 2.0);
  query.BindBoolean("ShowGridLine", row.ShowGridLine);
  query.BindBoolean("ShowPriceLine", false);
  query.BindText("LineSelected", "");
  query.BindText("ElipseSelected", "");
  query.BindInteger("Digit", row.Digit);
  query.BindFloat("Point", std::pow(10.0, -row.Digit));
  query.BindText("Exchange", "NSE");
  query.ExecSQL();
}

// The stored rows of a broker, in table order.
inline std::vector<ChartLayoutRow> StoredRows(const std::string& broker) {
  return ReadChartLayouts(broker);
}

// Cached candles as a history load writes them, rising from 1.1 one period apart.
inline void CacheRisingCandles(const std::string& broker, const std::string& symbolValue, int32_t seconds,
                               int count) {
  MainDatabaseSession session;
  db::Query insert(session.Connection());
  for (int i = 0; i < count; ++i) {
    insert.SetSQL(
        "INSERT INTO LiveChartCandle (Symbol, TimeFrame, Broker, AccountType, Close, High, Epoch, Low, Open) "
        "VALUES (:Symbol, :TimeFrame, :Broker, 'Demo', :Close, :High, :Epoch, :Low, :Open)");
    const double open = 1.1 + 0.0004 * i + (i % 3 == 0 ? 0.0006 : 0);
    const double close = open + (i % 2 == 0 ? 0.0009 : -0.0007);
    insert.BindText("Symbol", symbolValue);
    insert.BindInteger("TimeFrame", seconds);
    insert.BindText("Broker", broker);
    insert.BindFloat("Open", open);
    insert.BindFloat("Close", close);
    insert.BindFloat("High", std::max(open, close) + 0.0005);
    insert.BindFloat("Low", std::min(open, close) - 0.0005);
    insert.BindInteger("Epoch", 1700000000 + int64_t{seconds} * i);
    insert.ExecSQL();
  }
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(widget, QEvent::MouseButtonPress, at, button);
}

inline void Release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

inline void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  Press(widget, at, button);
  Release(widget, at, button);
}

inline void Click(QWidget* widget) {
  Click(widget, widget->rect().center());
}

inline void MoveTo(QWidget* widget, QPoint at) {
  SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton);
}

// Clicks the item of an open pop-up menu that has this text.
inline bool ClickMenuItem(QMenu* menu, const QString& text) {
  if (!menu->isVisible()) return false;
  for (QAction* action : menu->actions()) {
    if (action->text() != text) continue;
    Click(menu, menu->actionGeometry(action).center());
    return true;
  }
  return false;
}

inline QImage Painted(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels in rect (clipped to the image) that are not the background colour at its corner.
inline int InkIn(const QImage& image, QRect rect, QRgb background) {
  int count = 0;
  rect = rect.intersected(image.rect());
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixel(x, y) != background) ++count;
  return count;
}

inline bool LoggedWith(const std::string& text) {
  for (const auto& entry : GundraLog->Entries)
    if (entry->Message.find(text) != std::string::npos) return true;
  return false;
}

class ChartAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("sarvelion-charts-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    previousHome_ = std::getenv("SARVELION_DATA_HOME") ? std::getenv("SARVELION_DATA_HOME") : "";
    setenv("SARVELION_DATA_HOME", home_.c_str(), 1);
    sys::ReloadSettings();
    SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
    // The first-show steps (service login, accounts) have their own tests; here the window
    // only shows, and the chart area is loaded as the show handler loads it.
    previousOnShow_ = onshow;
    onshow = true;
    ModuleFilesSeam() = ModuleFiles{"missing-socket-module.so", "missing-server-module.so"};
    myclass->BrokerType = std::string("Quotex");
    myclass->UiReady = true;
    SymbolCollection->Clear();
    Answered().Clear();
    supervisor_.emplace();
    window_ = std::make_unique<TForm60>();
    window_->resize(1280, 720);
    window_->show();
    // The toolbar's flyouts, which the chart area's loading fills, come with the first frame.
    ASSERT_TRUE(PumpUntil([this] { return window_->FirstFrameDrawn(); }));
  }

  void TearDown() override {
    EXPECT_TRUE(FinishBackgroundTasks());
    supervisor_.reset();
    window_.reset();
    PumpUntil([] { return !ChartLayoutWritesPending() && RetiredChartCount() == 0; });
    PumpFor(std::chrono::milliseconds(20));
    SetTemplatePauseForTesting({});
    setenv("SARVELION_DATA_HOME", previousHome_.c_str(), 1);
    sys::ReloadSettings();
    std::filesystem::remove_all(home_);
    ModuleFilesSeam() = ModuleFiles{};
    onshow = previousOnShow_;
    myclass->BrokerType = std::string("Quotex");
    myclass->UiReady = false;
  }

  // What the show handler runs for the chart area.
  void LoadChartArea() {
    window_->LoadTimeFrames();
    window_->LoadChartBasedOnBrokerType();
    window_->SetChartToTimeFrame();
  }

  // A new window over the same data folder, as at the next start.
  void Restart() {
    EXPECT_TRUE(FinishBackgroundTasks());
    window_.reset();
    window_ = std::make_unique<TForm60>();
    window_->resize(1280, 720);
    window_->show();
    // The toolbar's flyouts, which the chart area's loading fills, come with the first frame.
    ASSERT_TRUE(PumpUntil([this] { return window_->FirstFrameDrawn(); }));
  }

  void WaitForLayoutWrites() {
    ASSERT_TRUE(PumpUntil([] { return !ChartLayoutWritesPending(); }));
  }

  std::vector<std::string> TabTexts() const {
    std::vector<std::string> texts;
    for (ChartEx* chart : myclass->Charts.Get()) texts.push_back(chart->Symbol + "," + chart->TimeFrameName);
    return texts;
  }

  // The centre of the tab of the chart at index, as the strip lays it out from its first tab.
  QPoint TabCentre(std::size_t index) const {
    const ChartEx& chart = *myclass->Charts.Get().at(index);
    return QPoint(static_cast<int>((chart.TabLeft + chart.TabRight) / 2), 12);
  }

  TForm60& window() { return *window_; }

  std::filesystem::path home_;
  std::string previousHome_;
  bool previousOnShow_ = false;
  std::optional<testsupport::SupervisorScope> supervisor_;
  std::unique_ptr<TForm60> window_;
};

}  // namespace testsupport
