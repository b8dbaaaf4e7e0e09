// One web-socket session of an outside module: connect, handshake and reading on a thread of its
// own, every callback from that thread, one message at a time in arrival order.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "concurrency/event.h"
#include "modules/socket_module.h"
#include "net/tcp_client.h"

namespace modules {

struct Callbacks {
  OnOpenFunc onOpen = nullptr;
  OnMessageFunc onMessage = nullptr;
  OnErrorFunc onError = nullptr;
  OnCloseFunc onClose = nullptr;
};

// Each byte as two upper-case hexadecimal digits followed by "-".
std::string HexText(std::string_view bytes);

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  // How long Close waits for the session's thread to end after the connection was shut.
  static constexpr std::chrono::milliseconds kCloseWait{1000};
  static constexpr std::chrono::milliseconds kConnectTimeout{10000};
  static constexpr std::chrono::milliseconds kHandshakeTimeout{10000};

  WebSocketSession(std::string url, std::string origin, Callbacks callbacks);
  ~WebSocketSession();
  WebSocketSession(const WebSocketSession&) = delete;
  WebSocketSession& operator=(const WebSocketSession&) = delete;

  // Starts the session's thread; it first ends previous (reporting its close) when given.
  void Start(std::shared_ptr<WebSocketSession> previous = nullptr);
  // One text frame; false when the session is not open or the write failed.
  bool Send(std::string_view text);
  // The close frame, then the end of the connection at once, without waiting for the server's
  // answer; the session's thread is joined once it has ended (up to kCloseWait).
  void Close();
  // Ends the connection at once and waits for the thread. Silent: no callback from now on.
  void Stop(bool silent);
  // Like Stop, but gives up waiting for the thread after timeout and leaves it to finish alone.
  void StopWithin(bool silent, std::chrono::milliseconds timeout);

 private:
  void Run();
  // Empty on success, else why the handshake failed.
  std::string Handshake(const std::string& host, const std::string& hostHeader, const std::string& target);
  void ReadMessages();
  void Finish(const std::string& error);
  void JoinThread();
  bool OnSessionThread() const { return std::this_thread::get_id() == threadId_.load(); }

  const std::string url_;
  const std::string origin_;
  const Callbacks callbacks_;
  net::TcpClient tcp_;
  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
  std::mutex threadMutex_;
  std::atomic<bool> open_{false};
  std::atomic<bool> closingHere_{false};
  std::atomic<bool> silent_{false};
  concurrency::Event ended_;
};

}  // namespace modules
