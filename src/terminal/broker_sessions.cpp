// Opening, closing and stopping the broker and service sessions.
#include "terminal/broker_sessions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

#include "brokers/broker_down.h"
#include "brokers/broker_session.h"
#include "brokers/feed_controls.h"
#include "brokers/http_client_broker.h"
#include "brokers/net_socket_client.h"
#include "brokers/pending_requests.h"
#include "brokers/quotex_broker.h"
#include "brokers/web_socket.h"
#include "concurrency/event.h"
#include "concurrency/pool.h"
#include "core/logger.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "sys/clock.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/module_exports.h"
#include "terminal/supervisor.h"
#include "ui/dispatch.h"

namespace {

// Counts the closes of the broker sessions asked for: an open that sees it move while it ran drops
// what it opened, also a close that came before its connection began, which no connection shows.
std::atomic<uint64_t> g_sessionCloses{0};

// Whether the exit has begun: the supervisor is told to stop before the sessions close.
bool ExitBegun() {
  return timer && timer->StopRequested;
}

// The status of a Quotex session whose PIN box the trader cancelled.
constexpr const char* kWaitsForPinStatus = "Quotex session waits for the PIN";

void OpenQuotexSession(uint64_t closes, uint64_t signIns) {
  const std::string email = myclass->BrokerEmail.Get();
  QuotexCon->Login(email, myclass->BrokerPassword.Get(), true, signIns);
  if (g_sessionCloses != closes) {
    // The session ended while it signed in: the socket it opened belongs to no account now.
    if (CloseWeb) CloseWeb();
    ShowBrokerDown();
    return;
  }
  const bool waitsForPin = !myclass->BrokerConnected && clientBroker->WaitsForPin(email);
  SetLabelText(myclass->ConnectionLabel,
               myclass->BrokerConnected ? "Connected" : (waitsForPin ? kWaitsForPinStatus : "Disconnected"));
}

}  // namespace

std::mutex& BrokerSessionUse() {
  static std::mutex use;
  return use;
}

void OpenBrokerSession() {
  // Read before the login is checked: a Logout after the check moves it, and the Quotex sign-in
  // of this open then keeps nothing.
  const uint64_t signIns = clientBroker->Generation();
  if (!myclass->ServiceLoggedIn || !myclass->BrokerAccountFound || ExitBegun()) return;
  std::lock_guard use(BrokerSessionUse());
  // An open that waited for another one finds the session up and leaves it.
  if (myclass->BrokerConnected) return;
  const uint64_t closes = g_sessionCloses;
  // The exit stops the supervisor before it closes the sessions, and a Logout or a refused login
  // clears ServiceLoggedIn before: an open that starts after that close would leave a session
  // nobody ends.
  if (ExitBegun() || !myclass->ServiceLoggedIn) return;
  const std::string broker = myclass->BrokerType.Get();
  // Stamped first, so that the supervisor's round does not start a second attempt meanwhile.
  myclass->LastBrokerMessageTime = static_cast<int64_t>(sys::UnixMilliseconds());
  if (broker != "Binary" && broker != "Quotex") return;
  // The trader cancelled this account's PIN box: it waits for the trader, not for a round.
  if (broker == "Quotex" && clientBroker->WaitsForPin(myclass->BrokerEmail.Get())) {
    SetLabelText(myclass->ConnectionLabel, kWaitsForPinStatus);
    return;
  }
  SetLabelText(myclass->ConnectionLabel, "Connecting...");
  if (broker == "Binary") {
    // Runs the broker start sequence once connected; a close meanwhile leaves the feed down,
    // also one that came before the new connection was installed, which only the count shows.
    const auto closed = [closes] { return g_sessionCloses != closes; };
    if (!ConnectDerivFeed(closed)) SetLabelText(myclass->ConnectionLabel, "Disconnected");
  } else {
    OpenQuotexSession(closes, signIns);
  }
}

void CloseBrokerSessions() {
  ++g_sessionCloses;
  // A start sequence or a chart load waiting on a closed connection gives up now, with its
  // session's end, rather than hold the next session behind its time-outs.
  WebCon->Close();
  if (CloseWeb) CloseWeb();
  BrokerSession::EndCurrent("Quotex");
  // A Quotex sign-in waiting for its socket's first closed-order list stops waiting: that socket
  // is gone, and the next session's open would wait behind it.
  myclass->QuotexReadyEvent.Set();
  ShowBrokerDown();
}

std::shared_ptr<BrokerSession> ActiveBrokerSession() {
  return BrokerSession::Current(myclass->BrokerType.Get());
}

bool DropSilentBrokerSession(const std::shared_ptr<BrokerSession>& session, uint64_t now) {
  // Every open holds this lock while it runs: a connection a switch or an add opened since the
  // round found its link silent is another one by now, and one being opened is waited for.
  std::lock_guard use(BrokerSessionUse());
  if (ActiveBrokerSession() != session || !myclass->BrokerConnected ||
      !supervisor::Silent(now, myclass->LastBrokerMessageTime))
    return false;
  ShowBrokerDown();
  const std::string broker = myclass->BrokerType.Get();
  GundraLog->WriteLine("Sarvelion",
                       "Connection failed with " + std::string(broker == "Quotex" ? "Quotex" : "Deriv"));
  CloseBrokerSessions();
  return true;
}

void SwitchBrokerSession() {
  // Nothing is sent to the earlier account's broker from the click on, and nothing of it shows.
  myclass->BrokerConnected = false;
  SetLabelText(myclass->PriceLabel, "");
  SetLabelText(myclass->ConnectionLabel, "Connecting...");
  concurrency::RunTask([] {
    CloseBrokerSessions();
    OpenBrokerSession();
  });
}

void EndBrokerSession() {
  myclass->BrokerConnected = false;
  concurrency::RunTask(CloseBrokerSessions);
}

namespace {

// The ends of a user's sessions that have not finished yet; a new user's accounts are activated
// only once none is left.
std::mutex g_userEndsMutex;
std::condition_variable g_userEndsDone;
int g_userEndsRunning = 0;

// Ends the broker sessions and the service socket (whose login is the user's who leaves). Pool
// thread.
void EndUserSessions() {
  CloseBrokerSessions();
  try {
    ServerCon->Logout();
  } catch (...) {
    // The service socket is gone either way; its close reports itself.
  }
}

// Counts an end from now on (UI thread) until EndUserSessions has run on the pool.
void EndUserSessionsOnPool() {
  {
    std::lock_guard lock(g_userEndsMutex);
    ++g_userEndsRunning;
  }
  concurrency::RunTask([] {
    EndUserSessions();
    {
      std::lock_guard lock(g_userEndsMutex);
      --g_userEndsRunning;
    }
    g_userEndsDone.notify_all();
  });
}

void EndSessionsOfLogin(bool forgetSignIns) {
  // The supervisor leaves both sessions alone from now until the next service login.
  myclass->ServiceLoggedIn = false;
  myclass->BrokerConnected = false;
  // An open under way drops what it opens from here on, not only once the close below has had
  // its turn on the pool: until then it would install the feed and sign in to the broker under a
  // login that has ended.
  ++g_sessionCloses;
  // A Quotex sign-in under way keeps nothing from here on: its session token would be the user's
  // who leaves.
  if (forgetSignIns) clientBroker->ForgetSignIns();
  EndUserSessionsOnPool();
}

}  // namespace

void EndSessionsAtLogout() {
  EndSessionsOfLogin(true);
}

void EndSessionsAtRefusedLogin() {
  EndSessionsOfLogin(false);
}

void ChangeUserSessions(bool endSessions, std::function<void()> activate) {
  if (endSessions) {
    // Nothing is sent to the earlier user's broker from now on, nothing of it shows, and no sign-in
    // under way keeps what it gets.
    myclass->BrokerConnected = false;
    ++g_sessionCloses;
    clientBroker->ForgetSignIns();
    SetLabelText(myclass->PriceLabel, "");
    EndUserSessionsOnPool();
  }
  concurrency::RunTask([activate = std::move(activate)] {
    {
      // The service socket still logged in as the earlier user is closed before anything of the
      // new user is asked: no request naming the new user's account goes out under that login.
      std::unique_lock lock(g_userEndsMutex);
      g_userEndsDone.wait(lock, [] { return g_userEndsRunning == 0; });
    }
    // The supervisor's next round logs the new user in on a new socket.
    if (!ServerCon->Connected) ServerCon->LastActivityTime = 0;
    ui::Synchronize(activate);
    OpenBrokerSession();
  });
}

namespace {

// Runs the closes side by side, each on a thread of its own, while this thread serves the
// hand-overs they make: a module's close waits (up to a second) for its session thread, whose
// close callback logs through the UI thread, so a close made on the UI thread itself would wait
// out that second, once per session.
void CloseSideBySide(const std::vector<std::function<void()>>& closes) {
  concurrency::Event allClosed;
  std::atomic<std::size_t> left{closes.size()};
  std::vector<std::thread> threads;
  for (const auto& close : closes) {
    threads.emplace_back([&close, &left, &allClosed] {
      close();
      if (--left == 0) allClosed.Set();
    });
  }
  if (!closes.empty()) allClosed.Wait();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

void StopSessionsAtExit() {
  // A round under way may be in a service hand-shake or a Quotex sign-in for seconds; it ends with
  // the process, and the sessions it uses are closed below.
  if (timer) timer->RequestStop();
  // A Quotex sign-in under way drops the socket it opens.
  ++g_sessionCloses;
  // A price proposal round waiting out its delay would otherwise hold the exit below for it.
  EndProposalRounds();
  std::vector<std::function<void()>> closes;
  if (WebCon->Client()) closes.emplace_back([] { WebCon->Close(); });
  if (CloseFunc close = CloseWeb) closes.emplace_back(close);
  if (CloseFunc close = CloseServer) closes.emplace_back(close);
  CloseSideBySide(closes);
  ServerCon->StoreWaitingReports();
  // The modules report their closes through hand-overs to this thread; serve those now.
  if (ui::IsUiThread()) ui::ProcessSynchronous();
  // Tasks still at work (a layout or an order report being stored, a chart load) finish while
  // the windows and the process-wide objects they use are still there. No reply can come now:
  // a request waiting for a broker's ends at once, also one a task sends meanwhile, and a task
  // still waiting for the service's ends at once too, its report kept in the outbox.
  const auto deadline = std::chrono::steady_clock::now() + kExitTaskWait;
  do {
    EndPendingBrokerRequests();
    ServerCon->EndWaitingReplies();
    // A supervisor round still under way may have connected the feed after its close above.
    if (auto client = WebCon->Client(); client && client->Connected()) WebCon->Close();
  } while (!concurrency::WaitForTasksToFinishOrPark(std::chrono::milliseconds(50)) &&
           std::chrono::steady_clock::now() < deadline);
  // The supervisor thread, stopped above, is joined when it ended; one still in a round is left
  // to end with the process, as said above.
  if (timer) timer->JoinIfEnded();
}
