// Peers, data folder, windows and event loop of the whole-terminal benches.
#include "terminal_harness.h"

#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "net/http_client.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "support/test_certs.h"
#include "sys/settings.h"
#include "terminal/add_account_window.h"
#include "terminal/broker_sessions.h"
#include "terminal/entry.h"
#include "terminal/main_window.h"
#include "terminal/session_state.h"
#include "terminal/stored_rows.h"
#include "ui/dispatch.h"

namespace bench {

void RunFor(std::chrono::milliseconds time) {
  QEventLoop loop;
  // A time already past (a caller behind its schedule) runs the loop once round.
  QTimer::singleShot(std::max(time, std::chrono::milliseconds(0)), &loop, &QEventLoop::quit);
  loop.exec();
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(5);
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

Peers::Peers(std::vector<std::string> derivEnv)
    : deriv_("fake_deriv.js", {"--tls", testsupport::Certs().serverCert, testsupport::Certs().serverKey},
             std::move(derivEnv)) {}

// Sets the variables with overwrite on, so a later call repoints the terminal, as StoredHome does
// after storing. Settings are reloaded only after all four are set, because the reload reads them.
void Peers::PointTerminalAt(const std::filesystem::path& dataHome) const {
  setenv("SARVELION_DATA_HOME", dataHome.c_str(), 1);
  setenv("SARVELION_SERVICE_URL", service_.BaseUrl().c_str(), 1);
  setenv("SARVELION_SERVICE_SOCKET_URL", service_.SocketUrl().c_str(), 1);
  const std::string derivUrl =
      "wss://localhost:" + std::to_string(deriv_.Port()) + "/websockets/v3?app_id=1089";
  setenv("SARVELION_DERIV_URL", derivUrl.c_str(), 1);
  sys::ReloadSettings();
}

// The process id in the name keeps two bench processes apart; remove_all first clears anything a
// finished process with the same id left behind.
TemporaryFolder::TemporaryFolder(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

namespace {

constexpr char kUser[] = "user@example.com";

// Candles ending at the last whole bar before now, oldest first, as a cache holds them.
std::vector<std::pair<int64_t, double>> CachedCandles(int32_t seconds, double base) {
  // Rounds now down to its bar and steps one bar back, so the still-open bar is left out. For
  // example, with seconds 60 and time 1000, 1000/60*60 is 960, and the last whole bar starts at
  // 900.
  const int64_t last = static_cast<int64_t>(std::time(nullptr)) / seconds * seconds - seconds;
  std::vector<std::pair<int64_t, double>> candles;
  // Counting i down from 299 gives 300 candles, oldest first, ending at last. The price repeats
  // every 13 bars, from base up to base + 0.0012.
  for (int i = 299; i >= 0; --i) candles.emplace_back(last - int64_t{seconds} * i, base + (i % 13) * 0.0001);
  return candles;
}

void StoreRows(const StoredState& state) {
  if (state.login) testsupport::StoreLogin(kUser, "service-secret");
  if (state.derivAccount)
    testsupport::StoreAccount({"VRTC1234567", "Binary", "Demo", true, "good-token"}, kUser);
  const struct {
    const char* symbolValue;
    int32_t seconds;
    double base;
  } layouts[] = {{"frxEURUSD", 60, 1.081}, {"R_100", 60, 1234.5}, {"frxEURUSD", 300, 1.081}};
  for (int i = 0; i < state.charts; ++i) {
    // Layouts are used in turn, so a fourth chart is frxEURUSD 60 s again.
    const auto& layout = layouts[i % 3];
    testsupport::StoreCachedChart("bench-chart-" + std::to_string(i + 1), layout.symbolValue, layout.seconds,
                                  CachedCandles(layout.seconds, layout.base));
  }
}

}  // namespace

bool PrepareDataFolder(const StoredState& state) {
  // The pause before the first-start copy is the program's wait for a user, not part of a figure.
  SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
  db::Connection connection;
  std::string error;
  const bool prepared = PrepareMainDatabase(connection, error);
  SetTemplatePauseForTesting({});
  if (!prepared) {
    std::fprintf(stderr, "data.db could not be prepared: %s\n", error.c_str());
    return false;
  }
  // StoreRows writes through the program's global database pointer. It is pointed at this local
  // connection for the writes and put back before returning, also after a caught exception,
  // because the connection dies with this function.
  db::Connection* previous = myclass->Database;
  myclass->Database = &connection;
  bool stored = true;
  try {
    StoreRows(state);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "data.db rows could not be stored: %s\n", e.what());
    stored = false;
  }
  myclass->Database = previous;
  return stored;
}

StoredHome::StoredHome(const Peers& peers, const std::string& name)
    : stored_(name + "-stored"), home_(name + "-home") {
  peers.PointTerminalAt(stored_.Path());
  // Preparation runs while the terminal points at stored_. A failure is recorded but does not stop
  // the constructor, and the terminal is still pointed at home_, which stays empty until Renew.
  if (!PrepareDataFolder({})) failure_ = "data.db could not be prepared";
  peers.PointTerminalAt(home_.Path());
}

void StoredHome::Renew() const {
  // Clearing the home first leaves no file from the previous sample beside the copy.
  std::filesystem::remove_all(home_.Path());
  std::filesystem::copy(stored_.Path(), home_.Path(), std::filesystem::copy_options::recursive);
}

bool DelayServiceReplies(const std::string& type, int ms) {
  // The address comes from the environment that PointTerminalAt set; before that call this returns
  // false.
  const char* base = std::getenv("SARVELION_SERVICE_URL");
  if (!base) return false;
  net::HttpRequest request;
  request.Method = "POST";
  request.Url = std::string(base) + "__control/delay";
  request.Headers = {{"Content-Type", "application/json"}};
  // The body is a one-key object mapping the reply type to its delay, for example {"login":500}.
  request.Body = nlohmann::json{{type, ms}}.dump();
  return net::HttpClient().Perform(request).Status == 200;
}

void UseBuiltModules() {
  ModuleFilesSeam() = ModuleFiles{SARVELION_SOCKET_MODULE, SARVELION_SERVER_MODULE};
}

Stage::Stage(const std::string& name, std::vector<std::string> derivEnv, const StoredState& state)
    : peers_(std::move(derivEnv)), home_(name) {
  // Each early return leaves failure_ set and the module loader untouched.
  if (!peers_.Started()) {
    failure_ = "the node peers did not start";
    return;
  }
  peers_.PointTerminalAt(home_.Path());
  if (!PrepareDataFolder(state)) {
    failure_ = "data.db could not be prepared";
    return;
  }
  UseBuiltModules();
}

namespace {

// What an earlier terminal of this process left: its first show done, its sessions' flags, its
// account and its charts (released with its windows), the service's address.
void StartAsANewProcess() {
  testsupport::ResetSessionState();
  client->BaseUrl = std::string();
}

}  // namespace

// previousSupervisor_ is declared first, so it captures the global timer before this terminal
// installs its own.
Terminal::Terminal() : previousSupervisor_(timer), supervisor_(std::make_unique<TimerClass>(true)) {
  StartAsANewProcess();
  // The global supervisor is swapped in before any window is made, so the windows run on this
  // terminal's supervisor.
  timer = supervisor_.get();
  for (const WindowStep& step : DefaultEntrySteps().windows) windows_.emplace_back(step.create());
  windows_.front()->show();
}

Terminal::~Terminal() {
  StopSessionsAtExit();
  while (!windows_.empty()) windows_.pop_back();
  for (const WindowStep& step : DefaultEntrySteps().windows)
    if (step.forget) step.forget();
  timer = previousSupervisor_;
}

TForm60& Terminal::Main() const {
  // Relies on the first entry step making the main window.
  return static_cast<TForm60&>(*windows_.front());
}

LiveBarTap::LiveBarTap(std::function<void(ChartEx* chart)> watch) : installed_(ChartHook.ChartOnTick) {
  // The new hook holds a copy of the previous one, so watch runs first and the chart still gets
  // each bar; the destructor puts the saved hook back.
  ChartHook.ChartOnTick = [watch = std::move(watch), installed = installed_](ChartEx* chart,
                                                                             const Ohlc& bar) {
    watch(chart);
    installed(chart, bar);
  };
}

LiveBarTap::~LiveBarTap() {
  ChartHook.ChartOnTick = installed_;
}

std::string MachineLoad() {
  std::ifstream file("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  // Values that cannot be read stay 0.
  file >> one >> five >> fifteen;
  char text[96];
  std::snprintf(text, sizeof text, "load average: %.2f, %.2f, %.2f (%ld CPUs)", one, five, fifteen,
                sysconf(_SC_NPROCESSORS_ONLN));
  return text;
}

int TakeCountFlag(int& argc, char** argv, const char* name, int fallback) {
  // A name given as the last argument has no count after it and is left in place, and fallback is
  // returned.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) != 0) continue;
    // A count that is not a number gives 0, raised to 1.
    const int count = std::max(1, std::atoi(argv[i + 1]));
    // Shifts the tail two places left, including argv[argc], so the list stays null-terminated.
    // For example, with p a --samples 4 b, i is 2; b moves to slot 2 and null to slot 3, and argc
    // becomes 3.
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return count;
  }
  return fallback;
}

int ChildOrBenchmarks(int argc, char** argv, int (*child)(int argc, char** argv), int& samples) {
  // The child marker is looked for before any flag is taken, and the child receives the full
  // argument list.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], kTerminalChild) == 0) {
      // Overwrite off keeps a platform the caller already chose.
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      return child(argc, argv);
    }
  samples = TakeCountFlag(argc, argv, "--samples", samples);
  return RunBenchmarks(argc, argv);
}

double Ms(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

TForm65* ShownAddWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String("Form65")) return dynamic_cast<TForm65*>(w);
  return nullptr;
}

bool Logged(const std::string& message) {
  for (const auto& entry : GundraLog->Entries)
    if (entry->Message == message) return true;
  return false;
}

void TypeInto(QLineEdit* edit, const char* text) {
  edit->setFocus();
  // Selecting all and pressing Backspace clears the old text with key events, so the edit reacts
  // as it would to a user.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QString::fromUtf8(text));
}

}  // namespace bench
