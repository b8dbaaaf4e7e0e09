// Receive throughput of TNetSocketClient: a local web-socket server (ws_peer.js) streams 100-byte
// texts or 64 KiB binary messages into the client's listener on a running UI thread; the npm ws
// client reads the same stream from the same server in the same run for comparison. The server
// writes its frames about a MiB at a time, so that it is not what limits the figures.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "brokers/net_socket_client.h"
#include "ui/dispatch.h"

extern char** environ;

namespace {

const std::filesystem::path kRoot = std::filesystem::path(__FILE__).parent_path().parent_path();

// Runs node with args; returns its first line of output that starts with prefix, and leaves it
// running when keep is set.
std::string RunNode(const std::vector<std::string>& args, const std::string& prefix, pid_t* keep) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> all = {"node"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("no node");
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::FILE* output = fdopen(out[0], "r");
  char line[512] = {};
  while (std::fgets(line, sizeof line, output) && std::string(line).rfind(prefix, 0) != 0) {
  }
  if (keep) {
    // The peer goes on printing a line per connection; its pipe stays open until the end.
    *keep = pid;
  } else {
    std::fclose(output);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return line;
}

int g_port = 0;  // the peer's raw server, which streams right after the opening handshake

struct Stream {
  int count;
  int size;
  const char* kind;
};

constexpr Stream kSmallText{500000, 100, "text"};
constexpr Stream kLargeBinary{4000, 64 * 1024, "binary"};

std::string StreamUrl(const Stream& stream) {
  return "ws://127.0.0.1:" + std::to_string(g_port) + "/stream?count=" + std::to_string(stream.count) +
         "&size=" + std::to_string(stream.size) + "&kind=" + stream.kind;
}

// One stream into a TNetSocketClient; returns the seconds from the open connection to "done".
double ReceiveWithClient(const Stream& stream, int64_t& messages, int64_t& bytes) {
  TNetSocketClient client(StreamUrl(stream));
  std::chrono::steady_clock::time_point start;
  client.AddEventListener(TEventType::UPGRADE,
                          [&](TNetSocketClient*) { start = std::chrono::steady_clock::now(); });
  QEventLoop loop;
  messages = 0;
  bytes = 0;
  client.AddEventListener(TEventType::MESSAGE1, [&](const std::string& text) {
    if (text == "done") {
      loop.quit();
      return;
    }
    ++messages;
    bytes += static_cast<int64_t>(text.size());
  });
  client.AddEventListenerBinary(TEventType::MESSAGE1, [&](const std::vector<uint8_t>& data) {
    ++messages;
    bytes += static_cast<int64_t>(data.size());
  });
  client.Connect();
  loop.exec();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  client.Disconnect();
  return seconds;
}

void Report(benchmark::State& state, double seconds, int64_t messages, int64_t bytes) {
  state.SetIterationTime(seconds);
  state.counters["msgs_per_s"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_TNetSocketClient(benchmark::State& state, Stream stream) {
  for (auto _ : state) {
    int64_t messages = 0, bytes = 0;
    const double seconds = ReceiveWithClient(stream, messages, bytes);
    if (messages != stream.count) state.SkipWithError("messages lost");
    Report(state, seconds, messages, bytes);
  }
}

void BM_NodeWsClient(benchmark::State& state, Stream stream) {
  for (auto _ : state) {
    const std::string line =
        RunNode({(kRoot / "bench" / "ws_client_bench.js").string(), StreamUrl(stream)}, "", nullptr);
    long long messages = 0, bytes = 0;
    double seconds = 0;
    if (std::sscanf(line.c_str(), "%lld %lld %lf", &messages, &bytes, &seconds) != 3) {
      state.SkipWithError("the ws client gave no figures");
      return;
    }
    Report(state, seconds, messages, bytes);
  }
}

BENCHMARK_CAPTURE(BM_TNetSocketClient, text_100B, kSmallText)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NodeWsClient, text_100B, kSmallText)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TNetSocketClient, binary_64KiB, kLargeBinary)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NodeWsClient, binary_64KiB, kLargeBinary)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ui::InstallUiThread();
  pid_t peer = 0;
  const std::string ports = RunNode({(kRoot / "tests" / "peers" / "ws_peer.js").string()}, "ports ", &peer);
  const size_t raw = ports.find("\"raw\":");
  g_port = raw == std::string::npos ? 0 : std::atoi(ports.c_str() + raw + 6);
  if (g_port == 0) {
    std::fprintf(stderr, "ws_peer.js did not start (npm ci in tests/peers first)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kill(peer, SIGTERM);
  waitpid(peer, nullptr, 0);
  return 0;
}
