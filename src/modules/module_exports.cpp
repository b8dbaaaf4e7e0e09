// The C exports of an outside socket module: one session at a time, replaced by each Connect.
#include <memory>
#include <mutex>
#include <string>

#include "modules/socket_module.h"
#include "modules/websocket_session.h"

namespace {

struct ModuleState {
  std::mutex mutex;
  std::mutex connectMutex;  // one Connect at a time, so sessions never overlap
  std::string url;
  std::string origin;
  modules::Callbacks callbacks;
  std::shared_ptr<modules::WebSocketSession> session;

  std::shared_ptr<modules::WebSocketSession> Current() {
    std::lock_guard lock(mutex);
    return session;
  }

  // Unloading the module ends its session first: no thread may run code that is gone. A
  // callback still in flight at process exit (waiting for an event loop that has ended) is not
  // waited for beyond a short grace time.
  ~ModuleState() {
    if (session) session->StopWithin(true, kUnloadGrace);
  }
  static constexpr std::chrono::milliseconds kUnloadGrace{2000};
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

#define SOCKET_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

SOCKET_MODULE_EXPORT void Ini(const char* url, const char* origin, OnOpenFunc onOpen, OnMessageFunc onMessage,
                              OnErrorFunc onError, OnCloseFunc onClose) {
  ModuleState& state = State();
  std::lock_guard lock(state.mutex);
  state.url = url ? url : "";
  state.origin = origin ? origin : "";
  state.callbacks = modules::Callbacks{onOpen, onMessage, onError, onClose};
}

SOCKET_MODULE_EXPORT void Connect(void) {
  ModuleState& state = State();
  std::lock_guard connectLock(state.connectMutex);
  std::shared_ptr<modules::WebSocketSession> previous;
  {
    std::lock_guard lock(state.mutex);
    previous = std::move(state.session);
  }
  std::shared_ptr<modules::WebSocketSession> next;
  {
    std::lock_guard lock(state.mutex);
    next = std::make_shared<modules::WebSocketSession>(state.url, state.origin, state.callbacks);
    state.session = next;
  }
  // The new session's thread ends the previous one first, so its close is reported before the
  // new open; the caller never waits for it. A caller on the program's UI thread would otherwise
  // wait for a session thread that is itself waiting for the UI thread inside a callback.
  next->Start(std::move(previous));
}

SOCKET_MODULE_EXPORT void Close(void) {
  if (auto session = State().Current()) session->Close();
}

SOCKET_MODULE_EXPORT bool SendMessage(const char* text) {
  auto session = State().Current();
  return session && text && session->Send(text);
}
