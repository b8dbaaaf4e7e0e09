// Add an account to the first candles on screen, per broker, through the real windows against the
// fakes: the terminal starts with a stored service login and no broker account, so the
// add-account window comes up; the bench types a Deriv token (or a Quotex e-mail and password),
// clicks Login and times two spans to the end of the first paint of the chart's paint box
// (PaintBox1) that shows the loaded chart with its candles while the broker session is up:
// from the click, and from the moment the account was added ("Account added successfully", the
// broker having accepted it and the service having registered it). Goal: 2 s from the broker's
// acceptance. Each broker runs in a process of its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "brokers/fake_quotex.h"
#include "chart/chart_ex.h"
#include "core/logger.h"
#include "core/static.h"
#include "paint_probe.h"
#include "service/server_interface.h"
#include "terminal/add_account_window.h"
#include "terminal/main_window.h"
#include "terminal_harness.h"
#include "ui/dialogs.h"
#include "ui/form_base.h"

namespace {

using bench::Logged;
using bench::Ms;
using bench::ShownAddWindow;
using bench::TypeInto;
using Clock = std::chrono::steady_clock;

constexpr auto kPhaseTimeout = std::chrono::seconds(60);
constexpr double kGoalMs = 2000;

// The shown chart is loaded, holds candles, and its broker session is up.
bool ChartLive() {
  if (!chart1 || !chart1->Loaded || !myclass->BrokerConnected) return false;
  return chart1->WithCandles([] { return !chart1->Candles.empty(); });
}

// One add through the window; fill types into it and returns the Login button to click.
void AddToFirstCandle(benchmark::State& state, const char* broker,
                      const std::function<QPushButton*(TForm65&)>& fill) {
  ui::Dialogs().Modal = [](ui::FormBase& window) { window.show(); };
  ui::Dialogs().Message = [](const std::string& text) { std::printf("message box: %s\n", text.c_str()); };
  std::optional<double> fromClick, fromAdded;
  for (auto _ : state) {
    bench::Terminal terminal;
    if (!bench::RunUntil([] { return Form60->FirstShowDone() && ShownAddWindow() && ServerCon->Authorized; },
                         kPhaseTimeout)) {
      state.SkipWithError("the add-account window or the service did not come up");
      return;
    }
    std::optional<Clock::time_point> painted;
    bench::PaintEndProbe probe(terminal.Main().PaintBox1,
                               [&painted](QWidget*, Clock::time_point, Clock::time_point end) {
                                 if (!painted && ChartLive()) painted = end;
                               });
    QPushButton* login = fill(*ShownAddWindow());
    const Clock::time_point clicked = Clock::now();
    QTest::mouseClick(login, Qt::LeftButton);
    std::optional<Clock::time_point> added;
    const bool live = bench::RunUntil(
        [&] {
          if (!added && Logged("Account added successfully")) added = Clock::now();
          return painted.has_value();
        },
        kPhaseTimeout);
    if (!live || !added) {
      state.SkipWithError("no candle came on screen after the add");
      return;
    }
    fromClick = Ms(*painted - clicked);
    fromAdded = Ms(*painted - *added);
  }
  std::printf(
      "%s: click -> first candle painted %.0f ms, account added -> first candle painted %.0f ms "
      "(goal under %.0f ms); %s\n",
      broker, *fromClick, *fromAdded, kGoalMs, bench::MachineLoad().c_str());
  state.counters["click_to_candle_ms"] = *fromClick;
  state.counters["added_to_candle_ms"] = *fromAdded;
  state.counters["goal_ms"] = kGoalMs;
}

void BM_AddDerivAccountToFirstCandle(benchmark::State& state) {
  const bench::Stage stage("sarvelion-add-deriv-home", {},
                           {.login = true, .derivAccount = false, .charts = 0});
  if (!stage.Failure().empty()) {
    state.SkipWithError(stage.Failure().c_str());
    return;
  }
  AddToFirstCandle(state, "Deriv", [](TForm65& add) {
    add.S->setCurrentWidget(add.DerivTab);
    TypeInto(add.Edit1, "good-token");
    return add.Button1;
  });
}
BENCHMARK(BM_AddDerivAccountToFirstCandle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddQuotexAccountToFirstCandle(benchmark::State& state) {
  const bench::Stage stage("sarvelion-add-quotex-home", {},
                           {.login = true, .derivAccount = false, .charts = 0});
  if (!stage.Failure().empty()) {
    state.SkipWithError(stage.Failure().c_str());
    return;
  }
  // The fake Quotex site and socket, no PIN asked; the terminal is pointed at it.
  const testsupport::FakeQuotex quotex;
  if (quotex.Port() == 0) {
    state.SkipWithError("the fake Quotex did not start");
    return;
  }
  AddToFirstCandle(state, "Quotex", [](TForm65& add) {
    add.S->setCurrentWidget(add.QuotexTab);
    TypeInto(add.QuotexEmailEdit, "trader@example.com");
    TypeInto(add.QuotexPasswordEdit, "secret");
    return add.Button2;
  });
}
BENCHMARK(BM_AddQuotexAccountToFirstCandle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The program's supervisor and first show run once per process, so each broker gets a process
  // of its own: without a filter the bench runs itself once per broker.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--benchmark_filter", 0) == 0) return bench::RunBenchmarks(argc, argv);
  int status = 0;
  for (const char* broker : {"Deriv", "Quotex"}) {
    const std::string command = std::string("\"") + argv[0] + "\" --benchmark_filter=" + broker;
    if (std::system(command.c_str()) != 0) status = 1;
  }
  return status;
}
