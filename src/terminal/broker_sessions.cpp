// Closing and stopping the broker and service sessions.
#include "terminal/broker_sessions.h"

#include "brokers/web_socket.h"
#include "core/static.h"
#include "service/server_interface.h"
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

void StopSessionsAtExit() {
  if (timer) timer->Stop();
  if (WebCon->Client()) WebCon->Close();
  if (CloseWeb) CloseWeb();
  if (CloseServer) CloseServer();
  // The modules report their closes through hand-overs to this thread; serve those now.
  if (ui::IsUiThread()) ui::ProcessSynchronous();
}
