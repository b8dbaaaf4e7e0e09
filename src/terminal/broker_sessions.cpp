// Closing and stopping the broker and service sessions.
#include "terminal/broker_sessions.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "brokers/pending_requests.h"
#include "brokers/quotex_broker.h"
#include "brokers/web_socket.h"
#include "concurrency/event.h"
#include "concurrency/pool.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "sys/clock.h"
#include "terminal/main_window.h"
#include "terminal/supervisor.h"
#include "ui/dispatch.h"

std::mutex& DerivFeedUse() {
  static std::mutex use;
  return use;
}

void CloseBrokerSessions() {
  if (WebCon->Client()) WebCon->Close();
  if (CloseWeb) CloseWeb();
  myclass->BrokerConnected = false;
}

void OpenBrokerSession() {
  const std::string broker = myclass->BrokerType.Get();
  // Stamped first, so that the supervisor's round does not start a second attempt meanwhile.
  myclass->LastBrokerMessageTime = static_cast<int64_t>(sys::UnixMilliseconds());
  if (broker == "Binary") {
    ConnectBroker1();
  } else if (broker == "Quotex") {
    QuotexCon->Login(myclass->BrokerEmail.Get(), myclass->BrokerPassword.Get(), true);
  }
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
  if (timer) timer->Stop();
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
  // still waiting for the service's (its report kept in the outbox) is not waited for.
  const auto deadline = std::chrono::steady_clock::now() + kExitTaskWait;
  do {
    EndPendingBrokerRequests();
  } while (!concurrency::WaitForTasksToFinishOrPark(std::chrono::milliseconds(50)) &&
           std::chrono::steady_clock::now() < deadline);
}
