// Exit as a trader feels it: from the click on the main window's close glyph to the end of the
// process, with the live Deriv and service sessions against the fakes; again with the supervisor's
// round inside a service hand-shake that never ends (a silent service socket); and again with Up
// pressed while the service answers each open report only after 9 s, the click coming near the end
// of that report's wait; and again with Up pressed 1 s before the click while every byte of the
// service (socket and REST API alike) reaches the program 9 s late through a relay, its close frame
// and its end of the connection among them. Each sample is a fresh process: the program's entry with the
// stored login, the active Deriv account and its three charts; the supervisor opens the service and the Deriv
// feed. Once both are live and a few seconds of live traffic have passed, the child clicks the
// close glyph; the parent times the click (a steady-clock stamp the child prints) to the moment
// waitpid sees the process gone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "brokers/web_socket.h"
#include "chart/chart_ex.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "paint_probe.h"
#include "peers/raw_tcp_peer.h"
#include "service/server_interface.h"
#include "terminal/entry.h"
#include "terminal/main_window.h"
#include "terminal/tcp_relay.h"
#include "terminal_harness.h"
#include "ui/application.h"
#include "ui/dispatch.h"
#include "ui/form_base.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::kTerminalChild;
constexpr double kGoalMs = 500;
// Live traffic before the click.
constexpr auto kLiveBeforeClose = std::chrono::seconds(3);
int samples = 5;
// The case the child plays, in its environment.
constexpr char kCaseVariable[] = "SARVELION_EXIT_BENCH_CASE";
enum class Case { Plain, InHandshake, SlowService, LateBytes };
// The service's lateness in the slow cases, and when after the order shows the child clicks: in
// the slow-service case with less of the report's 10-second wait left than an exit counts as
// parked, with late bytes while the report is sent and the service's answer still far off.
constexpr int kServiceReplyMs = 9000;
constexpr auto kCloseAfterOrder = std::chrono::milliseconds(8500);
constexpr auto kCloseAfterOrderWithLateBytes = std::chrono::milliseconds(1000);

Case ChildCase() {
  const char* value = std::getenv(kCaseVariable);
  return value ? static_cast<Case>(std::atoi(value)) : Case::Plain;
}

int64_t Now() {
  return Clock::now().time_since_epoch().count();
}

// One exit: the click's stamp and the moment the process was gone, in steady-clock ns, and the
// steps the child reported on its way out (ms after the click).
struct ExitSample {
  double ms = 0;
  std::vector<std::pair<std::string, double>> steps;
};

std::optional<ExitSample> ExitOnce(const std::string& program) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(program.c_str(), program.c_str(), kTerminalChild, nullptr);
    _exit(127);
  }
  close(out[1]);
  // The child writes until it ends; the pipe's end is the process's end of output, waitpid the
  // end of the process itself.
  std::string text;
  pollfd p{out[0], POLLIN, 0};
  bool silent = false;
  for (;;) {
    // A child silent this long is stuck on its way to its sessions or out: it is ended, and the
    // sample reported as missing.
    if (poll(&p, 1, 90000) <= 0) {
      silent = true;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[512];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const int64_t gone = Now();
  const auto clicked = text.find("clicked-ns ");
  if (silent) {
    std::fprintf(stderr, "the child said nothing for 90 s and was ended; it printed:\n%s\n", text.c_str());
    return std::nullopt;
  }
  if (clicked == std::string::npos) {
    std::fprintf(stderr, "the child clicked nothing; it printed:\n%s\n", text.c_str());
    return std::nullopt;
  }
  const int64_t clickedAt = std::stoll(text.substr(clicked + 11));
  ExitSample sample;
  sample.ms = static_cast<double>(gone - clickedAt) / 1e6;
  for (std::size_t at = text.find("step-ns "); at != std::string::npos; at = text.find("step-ns ", at + 1)) {
    const std::size_t nameEnd = text.find(' ', at + 8);
    const std::string name = text.substr(at + 8, nameEnd - at - 8);
    sample.steps.emplace_back(name,
                              static_cast<double>(std::stoll(text.substr(nameEnd + 1)) - clickedAt) / 1e6);
  }
  if (!WIFEXITED(status)) std::fprintf(stderr, "the child ended abnormally (status %d)\n", status);
  return sample;
}

// A relay in front of the service's port that hands on each of its bytes 9 s late, and the
// terminal's service addresses (socket and REST API) pointed at it.
std::unique_ptr<testsupport::LateTcpRelay> LateServiceBytes() {
  const std::string serviceUrl = std::getenv("SARVELION_SERVICE_URL");
  auto late = std::make_unique<testsupport::LateTcpRelay>(
      std::stoi(serviceUrl.substr(serviceUrl.rfind(':') + 1)), std::chrono::milliseconds(kServiceReplyMs));
  const std::string through = std::to_string(late->Port());
  setenv("SARVELION_SERVICE_URL", ("https://localhost:" + through + "/").c_str(), 1);
  setenv("SARVELION_SERVICE_SOCKET_URL", ("wss://localhost:" + through + "/sarvelion").c_str(), 1);
  return late;
}

void CloseGlyphToProcessGone(benchmark::State& state, Case exitCase) {
  bench::Peers peers;
  if (!peers.Started()) {
    state.SkipWithError("the node peers did not start");
    return;
  }
  const bench::StoredHome home(peers, "sarvelion-exit");
  if (!home.Failure().empty()) {
    state.SkipWithError(home.Failure().c_str());
    return;
  }
  // TCP accepted, never a TLS answer: the supervisor's service connect waits its whole time-out.
  peers::RawTcpPeer silent([](peers::RawTcpPeer& peer, int fd) { peer.ReadUntil(fd, "never sent"); });
  if (exitCase == Case::InHandshake)
    setenv("SARVELION_SERVICE_SOCKET_URL", silent.Url("wss", "/sarvelion").c_str(), 1);
  if (exitCase == Case::SlowService && !bench::DelayServiceReplies("addopenorder", kServiceReplyMs)) {
    state.SkipWithError("the fake service took no delay");
    return;
  }
  const auto late = exitCase == Case::LateBytes ? LateServiceBytes() : nullptr;
  setenv(kCaseVariable, std::to_string(static_cast<int>(exitCase)).c_str(), 1);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<ExitSample> exits;
  for (auto _ : state) {
    for (int i = 0; i < samples; ++i) {
      home.Renew();
      if (auto sample = ExitOnce(self)) exits.push_back(*sample);
    }
  }
  unsetenv(kCaseVariable);
  if (exits.size() != static_cast<std::size_t>(samples)) {
    state.SkipWithError("a child did not reach its sessions or its exit");
    return;
  }
  std::vector<double> ms;
  const char* what[] = {
      "", "in a service hand-shake: ", "an open report 9 s late: ", "every service byte 9 s late: "};
  std::printf("%sclose glyph to process gone, ms:", what[static_cast<int>(exitCase)]);
  for (const ExitSample& e : exits) {
    ms.push_back(e.ms);
    std::printf(" %.1f", e.ms);
  }
  std::printf("\nsteps of each exit (ms after the click):\n");
  for (const ExitSample& e : exits) {
    for (const auto& [name, at] : e.steps) std::printf("  %s %.1f;", name.c_str(), at);
    std::printf("  gone %.1f\n", e.ms);
  }
  std::printf("%s\n", bench::MachineLoad().c_str());
  state.counters["exit_median_ms"] = bench::Median(ms);
  state.counters["exit_max_ms"] = *std::max_element(ms.begin(), ms.end());
  state.counters["exit_goal_ms"] = kGoalMs;
  state.counters["samples"] = samples;
}

void BM_CloseGlyphToProcessGone(benchmark::State& state) {
  CloseGlyphToProcessGone(state, Case::Plain);
}

void BM_CloseGlyphDuringAServiceHandshake(benchmark::State& state) {
  CloseGlyphToProcessGone(state, Case::InHandshake);
}

void BM_CloseGlyphWithAnOpenReportWaitingForASlowService(benchmark::State& state) {
  CloseGlyphToProcessGone(state, Case::SlowService);
}
void BM_CloseGlyphWhileEveryServiceByteComesLate(benchmark::State& state) {
  CloseGlyphToProcessGone(state, Case::LateBytes);
}
BENCHMARK(BM_CloseGlyphToProcessGone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloseGlyphDuringAServiceHandshake)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloseGlyphWithAnOpenReportWaitingForASlowService)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CloseGlyphWhileEveryServiceByteComesLate)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Step(const char* name) {
  std::printf("step-ns %s %lld\n", name, static_cast<long long>(Now()));
  std::fflush(stdout);
}

// Both sessions are up: the service logged in (with late bytes: its socket open, as its login's
// answer may come after the login's wait), the Deriv feed connected with its charts' histories in.
bool SessionsLive(Case exitCase) {
  if (exitCase != Case::LateBytes && !ServerCon->Authorized) return false;
  if (!ServerCon->Connected || !myclass->BrokerConnected) return false;
  for (ChartEx* chart : myclass->Charts.Get())
    if (!chart || !chart->Loaded) return false;
  return true;
}

// Inside the supervisor's service connect: the Deriv session is live (the broker's steps come
// first in a round) and the service socket is being connected, its hand-shake unanswered.
bool InServiceHandshake() {
  if (ServerCon->Connected || ServerCon->LastActivityTime == 0 || !myclass->BrokerConnected) return false;
  for (ChartEx* chart : myclass->Charts.Get())
    if (!chart || !chart->Loaded) return false;
  return true;
}

void ClickCloseGlyph(const char* step) {
  Step(step);
  std::printf("clicked-ns %lld\n", static_cast<long long>(Now()));
  std::fflush(stdout);
  QTest::mouseClick(Form60->CloseButton(), Qt::LeftButton);
}

// The child: the program's entry; once the sessions are live (or the round is in its service
// hand-shake, or an order's report waits for the slow service), a click on the close glyph.
int RunTerminalChild(int argc, char** argv) {
  bench::UseBuiltModules();
  // The last exit handler to run: the process is about to end.
  std::atexit([] { Step("exit-handlers-done"); });
  std::vector<WindowStep>& windows = EntrySeam().windows;
  windows.front().create = [create = windows.front().create] {
    ui::FormBase* window = create();
    QObject::connect(window, &QObject::destroyed, [] { Step("main-window-released"); });
    return window;
  };
  windows.back().create = [create = windows.back().create] {
    ui::FormBase* window = create();
    QTimer* drive = new QTimer(window);
    auto liveSince = std::make_shared<std::optional<Clock::time_point>>();
    auto orderShown = std::make_shared<std::optional<Clock::time_point>>();
    const Case exitCase = ChildCase();
    QObject::connect(drive, &QTimer::timeout, window, [drive, liveSince, orderShown, exitCase] {
      if (exitCase == Case::InHandshake) {
        if (!InServiceHandshake()) return;
        drive->stop();
        ClickCloseGlyph("in-service-handshake");
        return;
      }
      if (!SessionsLive(exitCase)) return;
      if (!*liveSince) *liveSince = Clock::now();
      if (Clock::now() - **liveSince < kLiveBeforeClose) return;
      if (exitCase == Case::Plain) {
        drive->stop();
        ClickCloseGlyph("sessions-live");
        return;
      }
      // Up once the payouts are in; its report then waits for the service.
      if (!*orderShown) {
        if (OrderViewModel->GetOrderCount() == 1) {
          *orderShown = Clock::now();
          Step("order-shown");
        } else if (Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $")) {
          QTest::mouseClick(Form60->RiseButton, Qt::LeftButton);
        }
        return;
      }
      if (Clock::now() - **orderShown <
          (exitCase == Case::LateBytes ? kCloseAfterOrderWithLateBytes : kCloseAfterOrder))
        return;
      drive->stop();
      ClickCloseGlyph("report-waiting");
    });
    drive->start(20);
    return window;
  };
  return FMXmain(argc, argv);
}

// For timing the real program as a shell's child (the program's own close glyph clicked on a
// real display): the peers, the stored data folder and the late relay in front of the service stay
// up until standard input ends. Prints the environment that points the program at them, and
// renews the data folder at each line read.
int ServeLateService(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::Application app(argc, argv);
  ui::InstallUiThread();
  bench::Peers peers;
  if (!peers.Started()) return 1;
  const bench::StoredHome home(peers, "sarvelion-exit-shell");
  if (!home.Failure().empty()) return 1;
  // The service itself, for a look at what it received.
  std::printf("export SERVICE_DIRECT_URL='%s'\n", std::getenv("SARVELION_SERVICE_URL"));
  const auto late = LateServiceBytes();
  for (const char* name : {"SARVELION_DATA_HOME", "SARVELION_SERVICE_URL", "SARVELION_SERVICE_SOCKET_URL",
                           "SARVELION_DERIV_URL", "SSL_CERT_FILE"})
    std::printf("export %s='%s'\n", name, std::getenv(name));
  std::printf("ready\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    home.Renew();
    std::printf("renewed\n");
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--serve-late-service") == 0) return ServeLateService(argc, argv);
  return bench::ChildOrBenchmarks(argc, argv, RunTerminalChild, samples);
}
