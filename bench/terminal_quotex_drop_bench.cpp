// A Quotex session's drop and a refused session token, through the real windows against the fake
// Quotex, with the program's own supervisor pauses. The terminal starts with a stored service login
// and no broker account; the bench adds the Quotex account through the add-account window and
// waits for live prices. Then, three times: the fake drops its sockets, and the bench times the
// span until the status bar reads "Disconnected" and the price label is empty (goal: under 2 s),
// and until prices show again. Last, the site stops accepting the session token and drops the
// socket: the time until the session is back with a fresh token, and whether the round that found
// the token refused waited out its time-out.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "brokers/fake_quotex.h"
#include "core/logger.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "terminal/add_account_window.h"
#include "terminal/main_window.h"
#include "terminal_harness.h"
#include "ui/dialogs.h"
#include "ui/form_base.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPhaseTimeout = std::chrono::seconds(90);
constexpr double kGoalMs = 2000;

bool Live(const TForm60& main) {
  return myclass->BrokerConnected && main.ConnectionLabel->text() == QLatin1String("Connected") &&
         !main.PriceLabel->text().isEmpty();
}

bool ShownDown(const TForm60& main) {
  return !myclass->BrokerConnected && main.ConnectionLabel->text() == QLatin1String("Disconnected") &&
         main.PriceLabel->text().isEmpty();
}

void BM_QuotexDropAndRefusedSession(benchmark::State& state) {
  const bench::Stage stage("sarvelion-quotex-drop-home", {},
                           {.login = true, .derivAccount = false, .charts = 0});
  if (!stage.Failure().empty()) {
    state.SkipWithError(stage.Failure().c_str());
    return;
  }
  testsupport::FakeQuotex quotex;
  if (quotex.Port() == 0) {
    state.SkipWithError("the fake Quotex did not start");
    return;
  }
  ui::Dialogs().Modal = [](ui::FormBase& window) { window.show(); };
  std::vector<double> shownDown, back;
  double replaced = 0;
  bool timedOut = false;
  for (auto _ : state) {
    bench::Terminal terminal;
    const TForm60& main = terminal.Main();
    if (!bench::RunUntil(
            [] { return Form60->FirstShowDone() && bench::ShownAddWindow() && ServerCon->Authorized; },
            kPhaseTimeout)) {
      state.SkipWithError("the add-account window or the service did not come up");
      return;
    }
    TForm65& add = *bench::ShownAddWindow();
    add.S->setCurrentWidget(add.QuotexTab);
    bench::TypeInto(add.QuotexEmailEdit, "trader@example.com");
    bench::TypeInto(add.QuotexPasswordEdit, "secret");
    QTest::mouseClick(add.Button2, Qt::LeftButton);
    if (!bench::RunUntil([&main] { return Live(main); }, kPhaseTimeout)) {
      state.SkipWithError("the Quotex session did not come up");
      return;
    }
    for (int drop = 0; drop < 3; ++drop) {
      const Clock::time_point dropped = Clock::now();
      quotex.DropSockets();
      if (!bench::RunUntil([&main] { return ShownDown(main); }, kPhaseTimeout)) {
        state.SkipWithError("the drop was not shown");
        return;
      }
      shownDown.push_back(bench::Ms(Clock::now() - dropped));
      if (!bench::RunUntil([&main] { return Live(main); }, kPhaseTimeout)) {
        state.SkipWithError("the session did not come back");
        return;
      }
      back.push_back(bench::Ms(Clock::now() - dropped));
    }
    quotex.Configure({{"sessionToken", "qx-renewed"}});
    const Clock::time_point dropped = Clock::now();
    quotex.DropSockets();
    if (!bench::RunUntil([&main] { return ShownDown(main); }, kPhaseTimeout) ||
        !bench::RunUntil([&main] { return Live(main); }, kPhaseTimeout)) {
      state.SkipWithError("the refused session was not replaced");
      return;
    }
    replaced = bench::Ms(Clock::now() - dropped);
    timedOut = bench::Logged("Authorize request timed out");
  }
  for (std::size_t i = 0; i < shownDown.size(); ++i)
    std::printf("drop %zu: shown down after %.0f ms (goal under %.0f ms), prices back after %.0f ms\n", i + 1,
                shownDown[i], kGoalMs, back[i]);
  std::printf(
      "refused token: session back with a fresh token %.0f ms after the drop; a time-out was %s; %s\n",
      replaced, timedOut ? "waited out" : "not waited out", bench::MachineLoad().c_str());
  double worst = 0;
  for (double ms : shownDown) worst = std::max(worst, ms);
  state.counters["worst_drop_shown_ms"] = worst;
  state.counters["refused_token_back_ms"] = replaced;
  state.counters["goal_ms"] = kGoalMs;
}
BENCHMARK(BM_QuotexDropAndRefusedSession)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv);
}
