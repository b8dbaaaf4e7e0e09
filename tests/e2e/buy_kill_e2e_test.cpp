// A kill -9 around a Deriv buy's answer: the terminal runs in a process of its own, presses Up and
// is killed at one of the order road's crash points (the answer read and not taken, the buy's
// record removed, the service's answer to the open report come and its outbox row still there).
// The next start on the same data folder reports each contract the broker holds open once and
// closed once: nothing lost, nothing twice.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "core/crash_points.h"
#include "e2e_fixture.h"

extern char** environ;

namespace testsupport {
namespace {

using nlohmann::json;

constexpr char kKillAt[] = "SARVELION_KILL_AT";

const std::map<std::string, crashpoints::Point> kPoints{
    {"BuyAnswerRead", crashpoints::Point::BuyAnswerRead},
    {"BuyRecordRemoved", crashpoints::Point::BuyRecordRemoved},
    {"OpenReportAnswered", crashpoints::Point::OpenReportAnswered},
};

class BuyKillEndToEnd : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    service_->SetLiveOpenList(true);
  }

  // Runs the child below in a process of its own, on this test's data folder and peers, and waits
  // for its end; true when the crash point killed it.
  static bool RunKilledAt(const std::string& point) {
    setenv(kKillAt, point.c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args{self, "--gtest_filter=BuyKillChild.DISABLED_PressesUpUntilKilled",
                                  "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ);
    unsetenv(kKillAt);
    if (spawned != 0) return false;
    int status = 0;
    const bool ended =
        PumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(120));
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  static long Count(const std::string& report) {
    const auto delivered = Delivered();
    return std::count(delivered.begin(), delivered.end(), report);
  }
};

// One round for each crash point: the child buys Up and is killed there, the broker settles the
// contract while no terminal runs, and a start on the same data folder mends what the kill left.
TEST_F(BuyKillEndToEnd, EachContractIsReportedOpenOnceAndClosedOnceWhereverAKillComes) {
  StartOnDerivWithAStake();
  if (HasFatalFailure()) return;
  StopTerminal();
  std::vector<std::string> contracts;
  for (const auto& [point, unused] : kPoints) {
    SCOPED_TRACE(point);
    ASSERT_TRUE(RunKilledAt(point)) << "the child was not killed at its crash point";
    const uint64_t contract = deriv_->NextSettled(kSettleMs + 30000);
    ASSERT_NE(contract, 0u) << "the broker bought nothing";
    contracts.push_back(std::to_string(contract));

    StartTerminal();
    ASSERT_TRUE(PumpUntil(
        [&] {
          return std::all_of(contracts.begin(), contracts.end(), [](const std::string& id) {
            return Count("open " + id) >= 1 && Count("closed " + id) >= 1;
          });
        },
        std::chrono::seconds(60)))
        << ::testing::PrintToString(Delivered());
    // Whatever else the start does (its lookup, its lists, the reconciliation) has had its time.
    PumpFor(std::chrono::seconds(3));
    StopTerminal();
  }
  const auto delivered = Delivered();
  for (const auto& id : contracts) {
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "open " + id), 1) << id;
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "closed " + id), 1) << id;
    EXPECT_LT(std::find(delivered.begin(), delivered.end(), "open " + id),
              std::find(delivered.begin(), delivered.end(), "closed " + id))
        << id;
  }
}

// The child of the test above, run only by it, in a process of its own (a disabled test): the
// program's start on the data folder and peers its environment names, none of its own; an Up
// press; SIGKILL at the crash point SARVELION_KILL_AT names.
class BuyKillChild : public EndToEndTest {
 protected:
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  void SetUp() override {
    ModuleFilesSeam() = ModuleFiles{SARVELION_SOCKET_MODULE, SARVELION_SERVER_MODULE};
    ui::Dialogs().Modal = [](ui::FormBase& window) { window.show(); };
    supervisor::SetWaitDivisorForTests(5);
  }
  void TearDown() override {}
};

TEST_F(BuyKillChild, DISABLED_PressesUpUntilKilled) {
  const char* name = std::getenv(kKillAt);
  ASSERT_NE(name, nullptr);
  const auto point = kPoints.find(name);
  ASSERT_NE(point, kPoints.end());
  crashpoints::SetHookForTests([wanted = point->second](crashpoints::Point reached) {
    if (reached == wanted) raise(SIGKILL);
  });
  StartTerminal();
  ASSERT_TRUE(PumpUntil(
      [] {
        return Form60->RiseFallPanel->isVisible() && myclass->BrokerConnected &&
               !Form60->RiseFallPanel->Edit2->text().isEmpty();
      },
      std::chrono::seconds(30)));
  TypeInto(Form60->RiseFallPanel->Edit1, QStringLiteral("10"));
  ASSERT_TRUE(PumpUntil(
      [] {
        return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $") &&
               !Form60->RiseFallPanel->Edit2->text().isEmpty();
      },
      std::chrono::seconds(30)));
  Click(Form60->RiseButton);
  PumpUntil([] { return false; }, std::chrono::seconds(60));
  ADD_FAILURE() << "never reached " << name;
  for (const auto& entry : GundraLog->Entries) std::cerr << "child log: " << entry->Message << "\n";
  // Ends here, as a kill would: nothing of the program's exit runs.
  std::_Exit(1);
}

}  // namespace
}  // namespace testsupport
