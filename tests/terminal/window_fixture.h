// The main window built and shown on a fresh data folder without the outside modules, so that
// nothing reaches the network; the dialogs seam answers message boxes and modal windows.
#pragma once

#include <gtest/gtest.h>
#include <optional>

#include <QImage>
#include <QSplitter>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "answered_dialogs.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "support/pump.h"
#include "sys/settings.h"
#include "terminal/main_window.h"
#include "terminal/supervisor_scope.h"

namespace testsupport {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousHome_ = std::getenv("SARVELION_DATA_HOME") ? std::getenv("SARVELION_DATA_HOME") : "";
    home_ = std::filesystem::temp_directory_path() /
            ("sarvelion-window-" + std::to_string(::getpid()) + "-" + std::to_string(++runs_));
    std::filesystem::remove_all(home_);
    setenv("SARVELION_DATA_HOME", home_.c_str(), 1);
    sys::ReloadSettings();
    SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
    ModuleFilesSeam() = ModuleFiles{"missing-socket-module.so", "missing-server-module.so"};
    myclass->BrokerType = std::string("Quotex");
    myclass->Currency = std::string("USD");
    myclass->BrokerConnected = false;
    myclass->ServiceLoggedIn = false;
    // The first-show steps run once per window built here.
    onshow = false;
    Answered().Clear();
    supervisor_.emplace();
    window_ = std::make_unique<TForm60>();
    Form60 = window_.get();
    window_->move(100, 50);
    window_->resize(1280, 720);
    window_->show();
    // Room for a few rows under the chart.
    if (auto* split = qobject_cast<QSplitter*>(window_->GridSlot->parentWidget()))
      split->setSizes({300, 300});
    // The first-show steps run once the window drew its first frame and data.db is ready.
    ASSERT_TRUE(PumpUntil([this] { return window_->FirstShowDone(); }, std::chrono::seconds(30)));
    PumpFor(std::chrono::milliseconds(50));
    // The first show asks for the login and an account; the tests start after that.
    Answered().Clear();
  }

  void TearDown() override {
    EXPECT_TRUE(FinishBackgroundTasks());
    supervisor_.reset();
    window_.reset();
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
    PositionViewModel->Clear();
    SymbolCollection->Clear();
    ModuleFilesSeam() = ModuleFiles{};
    SetTemplatePauseForTesting({});
    setenv("SARVELION_DATA_HOME", previousHome_.c_str(), 1);
    sys::ReloadSettings();
    std::filesystem::remove_all(home_);
  }

  TForm60& Window() { return *window_; }

  template <class T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }

  // The widget as it paints now.
  static QImage Painted(QWidget* widget) { return widget->grab().toImage(); }

  std::filesystem::path home_;
  std::string previousHome_;
  std::optional<SupervisorScope> supervisor_;
  std::unique_ptr<TForm60> window_;
  static inline int runs_ = 0;
};

}  // namespace testsupport
