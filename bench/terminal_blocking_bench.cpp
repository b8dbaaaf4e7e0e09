// The longest the UI thread is kept from its event loop during the Deriv road of a trader: the
// start with a stored login, a Deriv account added through the add-account window, the chart
// filled with its history and live bars, a stake typed so that proposals set the payouts, Up
// clicked, the order in the open-order grid and settled into the history. Two more runs press Up
// on Deriv and on Quotex while the service answers each open report only after 9 s: the stalls
// around the press, how soon the order showed, and (Quotex) how the prices kept moving.
// Each run starts from the session state a new process starts with, so all run in one process.
//
// The probe is a 1-ms precise QTimer on the UI thread: each firing records how much later than
// 1 ms after the one before it came, so a figure is the time the loop could not run (events,
// hand-overs, waits on the UI thread). An application event filter notes which event each
// stall began with, as a hint where it happened.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>

#include "bench_figures.h"
#include "brokers/fake_quotex.h"
#include "brokers/web_socket.h"
#include "chart/chart_ex.h"
#include "core/chart_hooks.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "terminal/add_account_window.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/main_window.h"
#include "terminal/quotex_trade_panel.h"
#include "terminal_harness.h"
#include "ui/dialogs.h"
#include "ui/form_base.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPhaseTimeout = std::chrono::seconds(30);
// A stall longer than this is described by the event it began with.
constexpr double kDescribeMs = 16;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The 1-ms timer and the event notes; stalls are filed under the phase the scenario is in.
class LoopProbe : public QObject {
 public:
  LoopProbe() {
    qApp->installEventFilter(this);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fired(); });
    last_ = Clock::now();
    timer_.start();
  }
  ~LoopProbe() override { qApp->removeEventFilter(this); }

  void Stop() { timer_.stop(); }

  void SetPhase(const std::string& phase) { phase_ = phase; }

  struct Stall {
    double ms = 0;
    std::string phase;
    std::string began;  // the event the stall began with
  };
  std::vector<double> Lateness() const { return lateness_; }
  std::map<std::string, Stall> WorstByPhase() const { return worst_; }
  Stall Worst() const {
    Stall worst;
    for (const auto& [phase, stall] : worst_)
      if (stall.ms > worst.ms) worst = stall;
    return worst;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (events_.size() < 4096)
      events_.push_back({Clock::now(), watched->metaObject()->className(), event->type()});
    return false;
  }

 private:
  struct Note {
    Clock::time_point at;
    const char* receiverClass;
    QEvent::Type type;
  };

  void Fired() {
    const auto now = Clock::now();
    const double late = std::max(0.0, Ms(now - last_) - 1.0);
    lateness_.push_back(late);
    Stall& worst = worst_[phase_];
    if (late > worst.ms) worst = {late, phase_, late > kDescribeMs ? Began(now) : std::string()};
    last_ = now;
    events_.clear();
  }

  // The noted event followed by the longest quiet before the next note (or now).
  std::string Began(Clock::time_point now) const {
    const Note* longest = nullptr;
    Clock::duration gap{};
    for (std::size_t i = 0; i < events_.size(); ++i) {
      const auto next = i + 1 < events_.size() ? events_[i + 1].at : now;
      if (next - events_[i].at > gap) {
        gap = next - events_[i].at;
        longest = &events_[i];
      }
    }
    if (!longest) return "no event (a wait on the UI thread or the loop itself)";
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(longest->type);
    char text[160];
    std::snprintf(text, sizeof text, "began with %s to a %s (%.1f ms until the next event)",
                  type ? type : "a user event", longest->receiverClass, Ms(gap));
    return text;
  }

  QTimer timer_;
  Clock::time_point last_;
  std::string phase_;
  std::vector<double> lateness_;
  std::map<std::string, Stall> worst_;
  std::vector<Note> events_;
};

template <class T>
T* Find(QWidget* within, const char* name) {
  return within ? within->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

QWidget* VisibleWindow(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

bool Logged(const std::string& message) {
  for (const auto& entry : GundraLog->Entries)
    if (entry->Message == message) return true;
  return false;
}

// Types text over what edit holds, as a user would.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// The phases of one scenario: each acts, then runs the loop until its condition holds, while the
// probe files each stall under the phase it came in.
struct Phases {
  std::unique_ptr<LoopProbe> probe;
  std::map<std::string, double> ms;
  std::string failed;

  void Run(const std::string& name, const std::function<void()>& act, const std::function<bool()>& done) {
    if (!failed.empty()) return;
    probe->SetPhase(name);
    const auto begin = Clock::now();
    act();
    if (!bench::RunUntil(done, kPhaseTimeout)) failed = name;
    ms[name] = Ms(Clock::now() - begin);
  }

  // Prints each phase's time and longest stall; false, the run marked skipped, when one did not
  // finish.
  bool Report(benchmark::State& state) {
    if (!failed.empty()) {
      std::printf("the phase \"%s\" did not finish in time\n", failed.c_str());
      state.SkipWithError("a phase did not finish");
      return false;
    }
    for (const auto& [name, stall] : probe->WorstByPhase())
      std::printf("%-32s took %7.0f ms, longest stall %6.1f ms %s\n", name.c_str(), ms[name], stall.ms,
                  stall.began.c_str());
    return true;
  }
};

void BM_UiBlockingOnTheDerivRoad(benchmark::State& state) {
  const bench::Stage stage("sarvelion-blocking-home", {"FAKE_DERIV_OHLC_MS=50", "FAKE_DERIV_SETTLE_MS=3000"},
                           {.login = true, .derivAccount = false, .charts = 0});
  if (!stage.Failure().empty()) {
    state.SkipWithError(stage.Failure().c_str());
    return;
  }
  // Windows the program shows modally come up without a loop of their own, so that the scenario
  // can drive them; message boxes are printed.
  ui::Dialogs().Modal = [](ui::FormBase& window) { window.show(); };
  ui::Dialogs().Message = [](const std::string& text) { std::printf("message box: %s\n", text.c_str()); };

  Phases phases;
  auto& probe = phases.probe;
  for (auto _ : state) {
    auto phase = [&](const std::string& name, const std::function<void()>& act,
                     const std::function<bool()>& done) { phases.Run(name, act, done); };
    int liveBars = 0;
    std::unique_ptr<bench::Terminal> terminal;
    // The windows are made and the main window shown before the loop runs; that is the start-up
    // figure's part. The probe watches the loop from the show on.
    terminal = std::make_unique<bench::Terminal>();
    probe = std::make_unique<LoopProbe>();
    phase(
        "1 first show and service", [] {},
        [] { return Form60->FirstShowDone() && VisibleWindow("Form65") && ServerCon->Connected; });
    const bench::LiveBarTap tap([&liveBars](ChartEx* chart) { liveBars += chart == chart1 ? 1 : 0; });
    phase(
        "2 add account",
        [] {
          auto* add = static_cast<TForm65*>(VisibleWindow("Form65"));
          add->S->setCurrentWidget(add->DerivTab);
          TypeInto(add->Edit1, QStringLiteral("good-token"));
          QTest::mouseClick(add->Button1, Qt::LeftButton);
        },
        [] { return Logged("Account added successfully") && Form60->RiseFallPanel->isVisibleTo(Form60); });
    // The add opens the new account's feed at once.
    phase(
        "3 feed opened again", [] {}, [] { return myclass->BrokerConnected.load(); });
    phase(
        "4 history and live bars", [] {}, [&] { return chart1 && chart1->Loaded && liveBars >= 40; });
    auto* panel = Form60->RiseFallPanel;
    phase(
        "5 stake and proposals", [&] { TypeInto(Find<QLineEdit>(panel, "Edit1"), QStringLiteral("10")); },
        [] {
          return Form60->RiseLabel->text() == QStringLiteral("Payout $19.5") &&
                 Form60->RiseButton->isEnabled();
        });
    phase(
        "6 up and the open order", [] { QTest::mouseClick(Form60->RiseButton, Qt::LeftButton); },
        [] { return OrderViewModel->GetOrderCount() == 1; });
    phase(
        "7 settled into history", [] {},
        [] { return OrderViewModel->GetOrderCount() == 0 && OrderViewModelHistory->GetOrderCount() >= 1; });
    phase(
        "8 live bars after", [] {},
        [&, until = Clock::now() + std::chrono::seconds(5)] { return Clock::now() >= until; });
    probe->Stop();
    terminal.reset();
  }
  if (!phases.Report(state)) return;
  std::printf("%s\n", bench::MachineLoad().c_str());
  const std::vector<double> lateness = probe->Lateness();
  state.counters["max_ms"] = bench::Percentile(lateness, 1.0);
  state.counters["p99_ms"] = bench::Percentile(lateness, 0.99);
  state.counters["p50_ms"] = bench::Percentile(lateness, 0.50);
  state.counters["probes"] = static_cast<double>(lateness.size());
  state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_UiBlockingOnTheDerivRoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kServiceReplyMs = 9000;
// The window watched after the press: the service's answer and a little more.
constexpr auto kWatchAfterPress = std::chrono::milliseconds(kServiceReplyMs + 2500);

// Up pressed while the service answers each open report after 9 s, on the broker the account
// added through the add-account window trades with.
void UpPressWithASlowService(benchmark::State& state, bool quotex) {
  const bench::Stage stage(quotex ? "sarvelion-slow-service-quotex" : "sarvelion-slow-service-deriv",
                           {"FAKE_DERIV_OHLC_MS=50", "FAKE_DERIV_SETTLE_MS=3000"},
                           {.login = true, .derivAccount = false, .charts = 0});
  if (!stage.Failure().empty()) {
    state.SkipWithError(stage.Failure().c_str());
    return;
  }
  std::unique_ptr<testsupport::FakeQuotex> quotexPeer;
  if (quotex) {
    quotexPeer = std::make_unique<testsupport::FakeQuotex>();
    quotexPeer->Configure({{"pin", nullptr}, {"password", "secret"}});
  }
  ui::Dialogs().Modal = [](ui::FormBase& window) { window.show(); };
  ui::Dialogs().Message = [](const std::string& text) { std::printf("message box: %s\n", text.c_str()); };

  double shownAfterMs = -1;
  int priceChanges = 0;
  double longestPriceGapMs = 0;
  Phases phases;
  auto& probe = phases.probe;
  for (auto _ : state) {
    auto phase = [&](const std::string& name, const std::function<void()>& act,
                     const std::function<bool()>& done) { phases.Run(name, act, done); };
    auto terminal = std::make_unique<bench::Terminal>();
    probe = std::make_unique<LoopProbe>();
    phase(
        "1 first show and service", [] {},
        [] { return Form60->FirstShowDone() && VisibleWindow("Form65") && ServerCon->Connected; });
    phase(
        "2 add account",
        [quotex] {
          auto* add = static_cast<TForm65*>(VisibleWindow("Form65"));
          if (quotex) {
            add->S->setCurrentWidget(add->QuotexTab);
            TypeInto(add->QuotexEmailEdit, QStringLiteral("trader@example.com"));
            TypeInto(add->QuotexPasswordEdit, QStringLiteral("secret"));
            QTest::mouseClick(add->Button2, Qt::LeftButton);
          } else {
            add->S->setCurrentWidget(add->DerivTab);
            TypeInto(add->Edit1, QStringLiteral("good-token"));
            QTest::mouseClick(add->Button1, Qt::LeftButton);
          }
        },
        [quotex] {
          if (!myclass->BrokerConnected) return false;
          return quotex ? myclass->BrokerType.Get() == "Quotex" && Form60->QuotexPanel->ComboBox1->count() > 0
                        : Form60->RiseFallPanel->isVisibleTo(Form60);
        });
    phase(
        "3 stake and payouts",
        [quotex] {
          TypeInto(quotex ? Form60->QuotexPanel->Edit1 : Find<QLineEdit>(Form60->RiseFallPanel, "Edit1"),
                   QStringLiteral("10"));
        },
        [] { return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $"); });
    if (phases.failed.empty() && !bench::DelayServiceReplies("addopenorder", kServiceReplyMs))
      phases.failed = "service delay";
    const auto pressed = Clock::now();
    QString price = Form60->PriceLabel->text();
    auto priceAt = pressed;
    phase(
        "4 up, service answers after 9 s", [] { QTest::mouseClick(Form60->RiseButton, Qt::LeftButton); },
        [&] {
          const auto now = Clock::now();
          if (shownAfterMs < 0 && OrderViewModel->GetOrderCount() == 1) shownAfterMs = Ms(now - pressed);
          if (Form60->PriceLabel->text() != price) {
            price = Form60->PriceLabel->text();
            longestPriceGapMs = std::max(longestPriceGapMs, Ms(now - priceAt));
            priceAt = now;
            ++priceChanges;
          }
          return now - pressed >= kWatchAfterPress;
        });
    longestPriceGapMs = std::max(longestPriceGapMs, Ms(Clock::now() - priceAt));
    probe->Stop();
    terminal.reset();
  }
  if (!phases.Report(state)) return;
  std::printf(
      "order shown %.0f ms after the press; price label changed %d times in the %lld ms after it, "
      "longest gap %.0f ms\n",
      shownAfterMs, priceChanges, static_cast<long long>(kWatchAfterPress.count()), longestPriceGapMs);
  std::printf("%s\n", bench::MachineLoad().c_str());
  state.counters["press_max_ms"] = probe->WorstByPhase()["4 up, service answers after 9 s"].ms;
  state.counters["shown_ms"] = shownAfterMs;
  state.counters["price_changes"] = priceChanges;
  state.counters["price_gap_ms"] = longestPriceGapMs;
  state.counters["goal_ms"] = 50;
}

void BM_UpPressOnDerivWithASlowService(benchmark::State& state) {
  UpPressWithASlowService(state, false);
}
void BM_UpPressOnQuotexWithASlowService(benchmark::State& state) {
  UpPressWithASlowService(state, true);
}
BENCHMARK(BM_UpPressOnDerivWithASlowService)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpPressOnQuotexWithASlowService)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv);
}
