// The connection supervisor: the broker session of the active account and the service session,
// each kept by rounds of its own, a round and then the pause.
#include "terminal/supervisor.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "brokers/deriv_broker.h"
#include "brokers/quotex_broker.h"
#include "core/static.h"
#include "core/wait_seam.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "sys/clock.h"
#include "sys/settings.h"
#include "terminal/broker_sessions.h"
#include "terminal/main_window.h"
#include "ui/dispatch.h"

TimerClass* timer = new TimerClass(true);

namespace supervisor {
namespace {
WaitSeam g_seam;
}  // namespace

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  return g_seam.Scaled(wait);
}

void SetWaitDivisorForTests(int divisor) {
  g_seam.SetDivisor(divisor);
}

bool Elapsed(uint64_t now, int64_t stamp, std::chrono::milliseconds threshold) {
  return now - static_cast<uint64_t>(stamp) >= static_cast<uint64_t>(Scaled(threshold).count());
}

bool Silent(uint64_t now, int64_t lastMessage) {
  const int64_t since = static_cast<int64_t>(now) - lastMessage;
  const int64_t limit = Scaled(kBrokerSilenceLimit).count();
  // A message stamped after the round took its time came while the round ran; one stamped far
  // after it comes from a clock set back since, and tells nothing.
  return since >= limit || since <= -limit;
}

}  // namespace supervisor

namespace {

void SendToQuotex(const char* text) {
  if (QuotexBroker::SendFunctionType send = QuotexCon->Send.load()) send(text);
}

}  // namespace

TimerClass::TimerClass(bool createSuspended) {
  if (!createSuspended) Resume();
}

TimerClass::~TimerClass() {
  Stop();
}

void TimerClass::Resume() {
  std::lock_guard lock(mutex_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { Execute(); });
}

void TimerClass::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    StopRequested = true;
  }
  wake_.notify_all();
}

void TimerClass::Stop() {
  {
    std::lock_guard lock(mutex_);
    StopRequested = true;
  }
  wake_.notify_all();
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  // A round may be handing work to the UI thread (a log line, the trade panel) or waiting for a
  // broker reply that the UI thread dispatches; the UI thread serves both while it waits.
  if (ui::IsUiThread()) {
    std::unique_lock lock(mutex_);
    while (!finished_) {
      lock.unlock();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      ui::ProcessSynchronous();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return finished_; });
    }
  }
  thread_.join();
}

void TimerClass::JoinIfEnded() {
  // Under the lock Resume starts the thread with; a thread that set finished_ no longer needs it.
  std::lock_guard lock(mutex_);
  if (finished_ && thread_.joinable()) thread_.join();
}

void TimerClass::Execute() {
  // A broker sign-in may wait for the broker and for the trader's PIN: the service's pings and
  // reconnects go on meanwhile, on time.
  std::thread broker([this] { Rounds(&TimerClass::BrokerRound); });
  Rounds(&TimerClass::ServiceRound);
  broker.join();
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
}

void TimerClass::Rounds(void (TimerClass::*step)(uint64_t)) {
  for (;;) {
    if (StopRequested) return;
    if (!Paused) {
      try {
        (this->*step)(sys::UnixMilliseconds());
      } catch (...) {
        // A round that failed is tried again after the pause; the sessions report their own failures.
      }
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, supervisor::Scaled(supervisor::kRoundPause),
                   [this] { return StopRequested.load(); });
  }
}

void TimerClass::Round(uint64_t now) {
  // The broker first: trading never waits for the service, whose connect and login may each
  // take their whole time-out.
  BrokerRound(now);
  if (!StopRequested) ServiceRound(now);
}

void TimerClass::BrokerRound(uint64_t now) {
  if (!myclass->ServiceLoggedIn || !myclass->BrokerAccountFound) return;
  const std::string broker = myclass->BrokerType.Get();
  if (broker != "Quotex" && broker != "Binary") return;
  // A link that stays open but says nothing is a dropped link: shown down and closed as after a
  // close, and opened again below; only the session found silent, never one opened since.
  const auto session = ActiveBrokerSession();
  if (myclass->BrokerConnected && supervisor::Silent(now, myclass->LastBrokerMessageTime))
    DropSilentBrokerSession(session, now);
  if (StopRequested) return;
  if (broker == "Quotex") {
    QuotexRound(now);
  } else {
    DerivRound(now);
  }
}

bool TimerClass::PingsUnanswered() {
  if (!pingOut_ || ServerCon->PingReplies != repliesAtPing_) {
    unansweredPings_ = 0;
    return false;
  }
  return ++unansweredPings_ >= supervisor::kUnansweredPingsLimit;
}

void TimerClass::ServiceRound(uint64_t now) {
  using supervisor::Elapsed;
  if (!myclass->ServiceLoggedIn || StopRequested) return;
  bool connect =
      Elapsed(now, ServerCon->LastActivityTime, supervisor::kServiceReconnectAfter) && !ServerCon->Connected;
  if (ServerCon->Connected && Elapsed(now, ServerCon->LastActivityTime, supervisor::kPingAfter) &&
      PingsUnanswered()) {
    // A socket that stays open but answers no ping is a dropped socket: closed and connected
    // again at once. The module reports the close.
    if (ServerInterface::CloseFunctionType close = ServerCon->CloseFunction) close();
    connect = true;
  }
  if (connect) {
    pingOut_ = false;
    unansweredPings_ = 0;
    ServerCon->LastActivityTime = static_cast<int64_t>(now);
    ServerCon->Connect(sys::Setting("SARVELION_SERVICE_SOCKET_URL"));
    if (ServerCon->Connected && !StopRequested) {
      lastLoginAttempt_ = static_cast<int64_t>(now);
      // A broker session that came up first asked the service for nothing (it was not logged in):
      // the accepted login asks for its order lists, behind the outbox upload. A refused login
      // ends the sessions and is not sent again (StoredLoginRefused, told by Authorize).
      ServerCon->Authorize();
    }
  } else if (ServerCon->Connected && !ServerCon->LoggedIn &&
             Elapsed(now, lastLoginAttempt_, supervisor::kServiceReconnectAfter)) {
    // A login the service did not answer on a socket it keeps open is tried again as often as a
    // reconnect would be; the reports waiting in the outbox go once it is accepted.
    lastLoginAttempt_ = static_cast<int64_t>(now);
    ServerCon->Authorize();
  }
  if (Elapsed(now, ServerCon->LastActivityTime, supervisor::kPingAfter) && ServerCon->Connected) {
    repliesAtPing_ = ServerCon->PingReplies.load();
    pingOut_ = true;
    ServerCon->Ping();
  }
}

bool TimerClass::OpenBrokerSessionIfDue(uint64_t now) {
  if (myclass->BrokerConnected ||
      !supervisor::Elapsed(now, myclass->LastBrokerMessageTime, supervisor::kBrokerRetryAfter))
    return false;
  myclass->LastBrokerMessageTime = static_cast<int64_t>(now);
  if (CallbackType callback = Callback.load()) callback();
  return true;
}

void TimerClass::QuotexRound(uint64_t now) {
  OpenBrokerSessionIfDue(now);
  if (!myclass->BrokerConnected || StopRequested) return;
  SendToQuotex("2");
  if (supervisor::Elapsed(now, myclass->QuotexLoginTime, supervisor::kTickKeepAliveAfter))
    SendToQuotex(R"(42["tick"])");
}

void TimerClass::DerivRound(uint64_t now) {
  // The API's ping keeps the feed alive; its answer, like every message, stamps the feed's time.
  if (myclass->BrokerConnected) DerivCon->Ping();
  if (!OpenBrokerSessionIfDue(now)) return;
  // The service's account query, once the service is there to answer it.
  if (ServerCon->Authorized && !StopRequested) QueryServiceAccount();
}
