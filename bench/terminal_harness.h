// The whole terminal for the benches: the fake service and the fake Deriv from tests/peers over
// TLS, a data folder stored before the start, the windows made as the program's entry makes them,
// and the event loop run as the program runs it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/chart_hooks.h"
#include "run_benchmarks.h"
#include "service/fake_service.h"
#include "support/peer_process.h"
#include "terminal/supervisor.h"

class QLineEdit;
class TForm60;
class TForm65;
namespace ui {
class FormBase;
}

namespace bench {

// Runs the event loop (sleeping between events, as the program's loop does) for the given time.
void RunFor(std::chrono::milliseconds time);
// Runs the event loop until done() holds, looked at every 5 ms, or the time-out passed;
// returns done().
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The fake service and the fake Deriv (tests/peers/fake_deriv.js over TLS); derivEnv is the fake
// Deriv's environment (FAKE_DERIV_OHLC_MS, FAKE_DERIV_SETTLE_MS; the peer's defaults otherwise).
class Peers {
 public:
  explicit Peers(std::vector<std::string> derivEnv = {});
  bool Started() const { return service_.Started() && deriv_.Port() != 0; }
  // Sets the environment the terminal reads its endpoints and data folder from (inherited by
  // child processes) and has this process read it again.
  void PointTerminalAt(const std::filesystem::path& dataHome) const;

 private:
  testsupport::FakeService service_;
  testsupport::PeerProcess deriv_;
};

// A fresh folder under the temporary directory, removed with its contents at the end.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& name);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What data.db holds when the terminal starts: the service login of user@example.com, the
// active Deriv demo account VRTC1234567 with token "good-token", and charts Deriv chart layouts
// (frxEURUSD 60 s, R_100 60 s, frxEURUSD 300 s, in turn) with 300 cached candles each.
struct StoredState {
  bool login = true;
  bool derivAccount = true;
  int charts = 3;
};

// Writes data.db into the data folder SARVELION_DATA_HOME names, from the program's template and
// with its statements; false, with the reason printed, on failure.
bool PrepareDataFolder(const StoredState& state);

// The data folder each sample of a bench that starts the program afresh begins with: data.db with
// StoredState{} stored once, then copied anew into the home the terminal is pointed at.
class StoredHome {
 public:
  StoredHome(const Peers& peers, const std::string& name);
  // Empty once ready; otherwise why the bench cannot run.
  const std::string& Failure() const { return failure_; }
  // Puts a fresh copy of the stored folder in the home, for the next sample.
  void Renew() const;

 private:
  TemporaryFolder stored_;
  TemporaryFolder home_;
  std::string failure_;
};

// The fake service answers every request of that type ms late (its control, over HTTPS); false
// when it could not be told.
bool DelayServiceReplies(const std::string& type, int ms);

// Points the module loader at the Quotex and service modules of this build.
void UseBuiltModules();

// What every in-process bench starts from: the peers, a fresh data folder with state stored in it,
// and the terminal pointed at both and at the built modules.
class Stage {
 public:
  Stage(const std::string& name, std::vector<std::string> derivEnv, const StoredState& state);
  // Empty once ready; otherwise why the bench cannot run.
  const std::string& Failure() const { return failure_; }

 private:
  Peers peers_;
  TemporaryFolder home_;
  std::string failure_;
};

// Every window of the entry, made in its order, with the main window shown, on a supervisor of its
// own; at the end the sessions stop and the windows go as the entry ends them. Each one starts
// from the session state a new process starts with, so that the cases of a bench run one after
// another in one process.
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  TForm60& Main() const;

 private:
  TimerClass* previousSupervisor_;
  std::unique_ptr<TimerClass> supervisor_;
  std::vector<std::unique_ptr<ui::FormBase>> windows_;
};

// Hands each live bar the feeds give a chart to watch first (UI thread), from construction until
// the end, when the chart hook the window installed is back in place.
class LiveBarTap {
 public:
  explicit LiveBarTap(std::function<void(ChartEx* chart)> watch);
  ~LiveBarTap();
  LiveBarTap(const LiveBarTap&) = delete;
  LiveBarTap& operator=(const LiveBarTap&) = delete;

 private:
  std::function<void(ChartEx*, const Ohlc&)> installed_;
};

// Milliseconds of a span, with fractions.
double Ms(std::chrono::steady_clock::duration span);
// The add-account window while it is shown; null otherwise.
TForm65* ShownAddWindow();
// Whether the program's log holds a line with exactly this message.
bool Logged(const std::string& message);
// Replaces the edit's text by typing text into it, as a user does.
void TypeInto(QLineEdit* edit, const char* text);

// The machine's load averages as uptime prints them.
std::string MachineLoad();

// Takes "name N" out of the command line and returns N (at least 1), or fallback when absent.
int TakeCountFlag(int& argc, char** argv, const char* name, int fallback);

// The argument that makes a bench program one of its own samples.
inline constexpr char kTerminalChild[] = "--terminal-child";

// The main of a bench whose samples are fresh processes of itself: with kTerminalChild it runs
// child (offscreen unless a platform is set); otherwise it takes "--samples N" into samples
// (which keeps its value when absent) and runs the benchmarks.
int ChildOrBenchmarks(int argc, char** argv, int (*child)(int argc, char** argv), int& samples);

}  // namespace bench
