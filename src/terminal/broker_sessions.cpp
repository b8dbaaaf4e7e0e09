// Closing and stopping the broker and service sessions.
#include "terminal/broker_sessions.h"

#include <chrono>

#include "brokers/pending_requests.h"
#include "brokers/quotex_broker.h"
#include "brokers/web_socket.h"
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

void StopSessionsAtExit() {
  if (timer) timer->Stop();
  if (WebCon->Client()) WebCon->Close();
  if (CloseWeb) CloseWeb();
  if (CloseServer) CloseServer();
  // The modules report their closes through hand-overs to this thread; serve those now.
  if (ui::IsUiThread()) ui::ProcessSynchronous();
  // Tasks still at work (a layout or an order report being stored, a chart load) finish while
  // the windows and the process-wide objects they use are still there. No broker reply can
  // come now, so a request waiting for one ends at once, also one a task sends meanwhile; a
  // report waiting for the service's answer waits it out, so that it is stored if none comes.
  const auto deadline = std::chrono::steady_clock::now() + kExitTaskWait;
  do {
    EndPendingBrokerRequests();
  } while (!concurrency::WaitForTasks(std::chrono::milliseconds(50)) &&
           std::chrono::steady_clock::now() < deadline);
}
