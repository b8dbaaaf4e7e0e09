// Exit as a trader feels it: from the click on the main window's close glyph to the end of the
// process, with live Deriv, Quotex and service sessions against the fakes, and again with the
// supervisor's round inside a service hand-shake that never ends (a silent service socket). Each sample is a
// fresh process: the program's entry with the stored login, the active Deriv account and its three charts;
// the supervisor opens the service and the Deriv feed, and a Quotex sign-in opens the Quotex socket as the
// supervisor's Quotex round makes it. Once all three are live and a few seconds of live traffic have passed,
// the child clicks the close glyph; the parent times the click (a steady-clock stamp the child prints) to the
// moment waitpid sees the process gone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "brokers/fake_quotex.h"
#include "brokers/quotex_broker.h"
#include "brokers/web_socket.h"
#include "chart/chart_ex.h"
#include "concurrency/pool.h"
#include "core/static.h"
#include "paint_probe.h"
#include "peers/raw_tcp_peer.h"
#include "service/server_interface.h"
#include "terminal/entry.h"
#include "terminal/main_window.h"
#include "terminal_harness.h"
#include "ui/form_base.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::kTerminalChild;
constexpr double kGoalMs = 500;
// Live traffic before the click: past the chart reload that follows the Quotex instrument list
// (half-second pauses, about 2 s in all), which an exit waits for as work in progress.
constexpr auto kLiveBeforeClose = std::chrono::seconds(3);
int samples = 5;
// Set in the child's environment for the case inside a service hand-shake.
constexpr char kHandshakeCase[] = "SARVELION_EXIT_BENCH_IN_HANDSHAKE";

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
  while (poll(&p, 1, 90000) > 0) {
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

void CloseGlyphToProcessGone(benchmark::State& state, bool inHandshake) {
  bench::Peers peers;
  testsupport::FakeQuotex quotex;
  if (!peers.Started() || quotex.Port() == 0) {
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
  if (inHandshake) {
    setenv("SARVELION_SERVICE_SOCKET_URL", silent.Url("wss", "/sarvelion").c_str(), 1);
    setenv(kHandshakeCase, "1", 1);
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<ExitSample> exits;
  for (auto _ : state) {
    for (int i = 0; i < samples; ++i) {
      home.Renew();
      if (auto sample = ExitOnce(self)) exits.push_back(*sample);
    }
  }
  unsetenv(kHandshakeCase);
  if (exits.size() != static_cast<std::size_t>(samples)) {
    state.SkipWithError("a child did not reach its sessions or its exit");
    return;
  }
  std::vector<double> ms;
  std::printf("%sclose glyph to process gone, ms:", inHandshake ? "in a service hand-shake: " : "");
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
  CloseGlyphToProcessGone(state, false);
}

void BM_CloseGlyphDuringAServiceHandshake(benchmark::State& state) {
  CloseGlyphToProcessGone(state, true);
}
BENCHMARK(BM_CloseGlyphToProcessGone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloseGlyphDuringAServiceHandshake)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Step(const char* name) {
  std::printf("step-ns %s %lld\n", name, static_cast<long long>(Now()));
  std::fflush(stdout);
}

// All three sessions are up: the service logged in, the Deriv feed connected with its charts'
// histories in, and the Quotex socket past its sign-in.
bool SessionsLive() {
  if (!ServerCon->Authorized || !ServerCon->Connected || !myclass->BrokerConnected) return false;
  if (!myclass->QuotexReadyEvent.IsSet()) return false;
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

// The child: the program's entry; once the sessions are live (or the round is in its service
// hand-shake), a click on the close glyph.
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
    // Once the Deriv road is up, the Quotex sign-in as the supervisor's Quotex round makes it.
    QTimer* drive = new QTimer(window);
    auto quotexAsked = std::make_shared<bool>(false);
    auto liveSince = std::make_shared<std::optional<Clock::time_point>>();
    const bool inHandshake = std::getenv(kHandshakeCase) != nullptr;
    QObject::connect(drive, &QTimer::timeout, window, [drive, quotexAsked, liveSince, inHandshake] {
      if (inHandshake) {
        if (!InServiceHandshake()) return;
        drive->stop();
        Step("in-service-handshake");
        std::printf("clicked-ns %lld\n", static_cast<long long>(Now()));
        std::fflush(stdout);
        QTest::mouseClick(Form60->CloseButton(), Qt::LeftButton);
        return;
      }
      if (!*quotexAsked && ServerCon->Authorized && myclass->BrokerConnected) {
        *quotexAsked = true;
        concurrency::RunTask([] { QuotexCon->Login("trader@example.com", "secret", true); });
      }
      if (!SessionsLive()) return;
      if (!*liveSince) *liveSince = Clock::now();
      if (Clock::now() - **liveSince < kLiveBeforeClose) return;
      drive->stop();
      Step("sessions-live");
      std::printf("clicked-ns %lld\n", static_cast<long long>(Now()));
      std::fflush(stdout);
      QTest::mouseClick(Form60->CloseButton(), Qt::LeftButton);
    });
    drive->start(20);
    return window;
  };
  return FMXmain(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ChildOrBenchmarks(argc, argv, RunTerminalChild, samples);
}
