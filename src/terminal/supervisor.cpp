// The connection supervisor: every round keeps the service session, then the broker session of
// the active account, and sleeps.
#include "terminal/supervisor.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "brokers/quotex_broker.h"
#include "concurrency/pool.h"
#include "core/static.h"
#include "core/wait_seam.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "sys/clock.h"
#include "sys/settings.h"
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

}  // namespace supervisor

namespace {

void AskForTheOrderLists() {
  ServerCon->GetHistoryOrder();
  ServerCon->GetOpenOrder();
  ServerCon->GetAllCopyOrders();
}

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
  Rounds();
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
}

void TimerClass::Rounds() {
  for (;;) {
    if (StopRequested) return;
    if (!Paused) {
      try {
        Round(sys::UnixMilliseconds());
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
  using supervisor::Elapsed;
  // The broker first: trading never waits for the service, whose connect and login may each
  // take their whole time-out.
  if (myclass->ServiceLoggedIn && myclass->BrokerAccountFound) {
    const std::string broker = myclass->BrokerType.Get();
    if (broker == "Quotex") {
      QuotexRound(now);
    } else if (broker == "Binary") {
      DerivRound(now);
    }
  }
  if (!myclass->ServiceLoggedIn || StopRequested) return;
  if (Elapsed(now, ServerCon->LastActivityTime, supervisor::kServiceReconnectAfter) &&
      !ServerCon->Connected) {
    ServerCon->LastActivityTime = static_cast<int64_t>(now);
    ServerCon->Connect(sys::Setting("SARVELION_SERVICE_SOCKET_URL"));
    if (ServerCon->Connected && !StopRequested) {
      lastLoginAttempt_ = static_cast<int64_t>(now);
      // A broker session that came up first asked the service for nothing (it was not logged in):
      // its order lists are asked for now. A refused login ends the sessions and is not sent again
      // (StoredLoginRefused, told by Authorize).
      if (ServerCon->Authorize() && myclass->BrokerConnected) concurrency::RunTask(AskForTheOrderLists);
    }
  } else if (ServerCon->Connected && !ServerCon->LoggedIn &&
             Elapsed(now, lastLoginAttempt_, supervisor::kServiceReconnectAfter)) {
    // A login the service did not answer on a socket it keeps open is tried again as often as a
    // reconnect would be; the reports waiting in the outbox go once it is accepted.
    lastLoginAttempt_ = static_cast<int64_t>(now);
    ServerCon->Authorize();
  }
  if (Elapsed(now, ServerCon->LastActivityTime, supervisor::kPingAfter) && ServerCon->Connected)
    ServerCon->Ping();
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
  if (!OpenBrokerSessionIfDue(now)) return;
  // The service's account query, once the service is there to answer it.
  if (ServerCon->Authorized && !StopRequested) QueryServiceAccount();
}
