// Cold start as a trader feels it: from just before the exec of a fresh process to the end of the
// main window's first frame, with a stored login, an active Deriv account and three stored charts,
// against the same moment of a plain Qt Widgets window of the same size. Samples alternate between
// the two; the figures are the medians and their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "paint_probe.h"
#include "terminal/entry.h"
#include "terminal_harness.h"
#include "ui/form_base.h"

namespace {

using bench::kTerminalChild;
int samples = 10;

// What one start reported: its steps, in ms after the stamp, by name; "first paint" last.
using Stages = std::map<std::string, double>;

Stages ReadStages(const std::string& text) {
  Stages stages;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, name;
    long long ns = 0;
    words >> kind;
    if (kind == "stage-ns" && words >> name >> ns) stages[name] = static_cast<double>(ns) / 1e6;
    if (kind == "first-paint-ns" && words >> ns) stages["first paint"] = static_cast<double>(ns) / 1e6;
    if (kind == "first-paint-cpu-ns" && words >> ns) stages["UI thread cpu"] = static_cast<double>(ns) / 1e6;
  }
  return stages;
}

// Starts program with args in a fresh process, the stamp taken just before the exec, and reads
// what it reports up to its first frame; nothing when no first frame came within 30 s.
std::optional<Stages> StartOnce(const std::string& program, const std::vector<std::string>& args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    std::vector<std::string> argvStore = {program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    argvStore.push_back("--started-at=" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  const auto reported = [&] {
    const auto at = text.find("first-paint-ns ");
    return at != std::string::npos && text.find('\n', at) != std::string::npos;
  };
  pollfd p{out[0], POLLIN, 0};
  while (!reported() && poll(&p, 1, 30000) > 0) {
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (!reported()) return std::nullopt;
  return ReadStages(text);
}

// The median of each step over the starts, in the order the steps came.
void PrintMedians(const char* what, const std::vector<Stages>& starts) {
  std::map<double, std::string> order;
  for (const auto& [name, ms] : starts.front()) order[ms] = name;
  std::printf("%s, medians:", what);
  for (const auto& [first, name] : order) {
    std::vector<double> values;
    for (const Stages& start : starts) values.push_back(start.count(name) ? start.at(name) : 0);
    std::printf(" %s %.1f ms;", name.c_str(), bench::Median(values));
  }
  std::printf("\n");
}

std::vector<double> FirstPaints(const std::vector<Stages>& starts, const char* stage = "first paint") {
  std::vector<double> ms;
  for (const Stages& start : starts) ms.push_back(start.count(stage) ? start.at(stage) : 0);
  return ms;
}

void BM_ColdStartToFirstPaint(benchmark::State& state) {
  bench::Peers peers;
  if (!peers.Started()) {
    state.SkipWithError("the node peers did not start");
    return;
  }
  // Every start finds the same data folder: the stored one, copied anew before each start.
  const bench::StoredHome home(peers, "sarvelion-start");
  if (!home.Failure().empty()) {
    state.SkipWithError(home.Failure().c_str());
    return;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<Stages> plain, terminal;
  for (auto _ : state) {
    for (int i = 0; i < samples; ++i) {
      if (auto stages = StartOnce(SARVELION_PLAIN_WINDOW, {})) plain.push_back(*stages);
      home.Renew();
      if (auto stages = StartOnce(self, {kTerminalChild})) terminal.push_back(*stages);
    }
  }
  if (plain.size() != static_cast<std::size_t>(samples) ||
      terminal.size() != static_cast<std::size_t>(samples)) {
    state.SkipWithError("a child reported no first paint");
    return;
  }
  std::printf("first paint of the plain window, ms:");
  for (double ms : FirstPaints(plain)) std::printf(" %.1f", ms);
  std::printf("\nfirst paint of the terminal, ms:");
  for (double ms : FirstPaints(terminal)) std::printf(" %.1f", ms);
  std::printf("\n");
  PrintMedians("plain window", plain);
  PrintMedians("terminal", terminal);
  std::printf("%s\n", bench::MachineLoad().c_str());
  const double plainMedian = bench::Median(FirstPaints(plain));
  const double terminalMedian = bench::Median(FirstPaints(terminal));
  state.counters["plain_median_ms"] = plainMedian;
  state.counters["terminal_median_ms"] = terminalMedian;
  state.counters["ratio"] = terminalMedian / plainMedian;
  // The same ratio of the UI thread's processor time to the first frame, which a busy machine
  // changes far less than the wall-clock time.
  const double plainCpu = bench::Median(FirstPaints(plain, "UI thread cpu"));
  const double terminalCpu = bench::Median(FirstPaints(terminal, "UI thread cpu"));
  state.counters["plain_ui_cpu_ms"] = plainCpu;
  state.counters["terminal_ui_cpu_ms"] = terminalCpu;
  state.counters["ui_cpu_ratio"] = plainCpu > 0 ? terminalCpu / plainCpu : 0;
  state.counters["ratio_goal"] = 1.5;
  state.counters["samples"] = samples;
}
BENCHMARK(BM_ColdStartToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child: the program's own entry, its main window watched for its first frame.
int RunTerminalChild(int argc, char** argv) {
  const int64_t startedAt = bench::StartedAtArgument(argc, argv);
  bench::ReportStage("main", startedAt);
  bench::UseBuiltModules();
  std::vector<WindowStep>& windows = EntrySeam().windows;
  windows.front().create = [create = windows.front().create, startedAt] {
    ui::FormBase* window = create();
    bench::ReportStage("main-window-made", startedAt);
    bench::ReportFirstFrame(window, startedAt);
    return window;
  };
  return FMXmain(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ChildOrBenchmarks(argc, argv, RunTerminalChild, samples);
}
