// TNetSocketClient: the program's own web-socket client over the platform's TCP/TLS client. It
// opens with an HTTP upgrade, sends masked frames, reads frames on one pool task per connection
// and queues every message to the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "brokers/net_socket_client_connection_monitor.h"
#include "brokers/net_socket_client_connection_monitor_interfaces.h"
#include "brokers/net_socket_client_types.h"
#include "concurrency/event.h"

namespace net {
class TcpClient;
}

class TNetSocketClient : public INetSocketClientConnectionMonitorParams {
 public:
  // Time a close frame that this side sends gets to be answered before the connection drops.
  static constexpr std::chrono::milliseconds kCloseHandshakeWait{200};
  // The TCP and TLS connect, and then the wait for the handshake reply.
  static constexpr std::chrono::milliseconds kConnectTimeout{10000};
  static constexpr std::chrono::milliseconds kHandshakeReadTimeout{10000};
  static constexpr std::chrono::milliseconds kHeartBeatTick{500};
  // The longest handshake reply read; a real one is a few hundred bytes, so a server that goes on
  // sending header bytes is refused instead of growing memory. The socket modules use the same cap.
  static constexpr size_t kMaxHandshakeReply = 16 * 1024;

  // A client for a "ws" or "wss" URL; the caller owns it.
  static TNetSocketClient* New(const std::string& AURL);
  explicit TNetSocketClient(std::string AURL);
  virtual ~TNetSocketClient();
  TNetSocketClient(const TNetSocketClient&) = delete;
  TNetSocketClient& operator=(const TNetSocketClient&) = delete;

  // The TCP connection is up.
  virtual bool Connected();
  // Opens the connection, runs the handshake and starts the reader; blocks until the handshake
  // reply was read. Raises std::runtime_error for a connection that cannot be opened; a refused
  // handshake goes to the error listener instead.
  virtual void Connect();

  // One text frame (UTF-8); nothing is sent when not connected.
  void Send(const std::string& AMessage);
  void Send(const char* AMessage) { Send(std::string(AMessage)); }
  // The JSON text of the object as one text frame.
  void Send(const nlohmann::ordered_json& AJSONObject);
  // One binary frame with these bytes.
  void Send(const std::vector<uint8_t>& AMessage);

  // Close handshake, disconnect, then the close listener.
  void Close();
  // Drops the connection without a close frame and stops the reconnect monitor; no close listener.
  void Disconnect();

  void AddEventListener(TEventType AType, TEventListener AListener);
  void AddEventListenerBinary(TEventType AType, TEventListenerBinary AListener);
  void AddEventListener(TEventType AType, TEventListenerError AListener);
  void AddEventListener(TEventType AType, TNotifyEvent AListener);

  // Called on the reader's thread for every frame read (messages, pings, pongs), before its message
  // waits for the UI thread: what the peer says is seen even while the UI thread is busy. Set it
  // before Connect.
  void SetReadListener(std::function<void()> AListener) { FOnRead = std::move(AListener); }

  // Adds or replaces an extra handshake header.
  void SetHeader(const std::string& AKey, const std::string& AValue);
  void SetSubProtocol(const std::string& AValue);

  // The reconnect monitor's settings, which are the client itself.
  INetSocketClientConnectionMonitorParams& AutoReconnect() { return *this; }
  INetSocketClientConnectionMonitorParams& Active(bool AValue) override;
  INetSocketClientConnectionMonitorParams& Interval(int32_t AValue) override;

  // Calls the heart-beat listener every HeartBeatInterval ms on a pool task while connected.
  void StartHeartBeat();

  uint32_t HeartBeatInterval() const { return FHeartBeatInterval.load(); }
  void SetHeartBeatInterval(uint32_t AValue) { FHeartBeatInterval = AValue; }
  bool AutoCreateHandler() const { return FAutoCreateHandler; }
  void SetAutoCreateHandler(bool AValue) { FAutoCreateHandler = AValue; }

  // Add the AngelOne headers to the handshake, with these values.
  bool angelone = false;
  std::string BrokerAccountToken;
  std::string BrokerAPIKey;
  std::string BrokerAccountId;
  std::string BrokerFeedToken;
  // Add "Authorization" with Bearer to the handshake.
  bool Order = false;
  std::string Bearer;

 protected:
  // Reads the handshake reply; on a valid one starts the reader and calls the upgrade listener.
  virtual void ReadFromWebSocket();

 private:
  struct Link;
  struct Batch;
  struct Shared;

  std::shared_ptr<Link> CurrentLink();
  bool IsValidWebSocket(const std::shared_ptr<Link>& link);
  // Empty when the reply is accepted, else the failure's text.
  std::string IsValidHeaders(const std::vector<std::string>& lines) const;
  std::string HandshakeRequest(const std::string& path, const std::string& hostHeader);
  void SetSecWebSocketAcceptExpectedResponse(const std::string& key);
  void Reader(std::shared_ptr<Link> link);
  void HandleException(const std::shared_ptr<Link>& link, const std::string& failure);
  void CloseLink(const std::shared_ptr<Link>& link);
  bool WriteFrame(const std::shared_ptr<Link>& link, uint8_t opcode, const std::string& payload);
  // Queues the batch's messages to the UI thread without waiting; batch is left empty.
  void TriggerOnMessage(Batch& batch);
  void StartConnectionMonitor();
  void FreeConnectionMonitorThread();
  void Reconnect() { Connect(); }
  std::shared_ptr<concurrency::Event> TrackTask();

  std::recursive_mutex FInternalLock;
  std::map<std::string, std::string> FHeader;
  std::string FURL;
  std::string FSecWebSocketAcceptExpectedResponse;
  std::atomic<uint32_t> FHeartBeatInterval{10000};
  bool FAutoCreateHandler = true;
  std::atomic<bool> FUpgraded{false};
  std::atomic<bool> FClosingEventLocalHandshake{false};
  std::function<void()> FOnRead;
  std::shared_ptr<Shared> shared_;  // the listeners and the queue of messages for the UI thread
  std::string FSubProtocol;
  std::shared_ptr<concurrency::Event> FTaskReadFromWebSocket;  // set when the latest reader ended
  std::shared_ptr<concurrency::Event> FTaskHeartBeat;          // set when the latest heart-beat task ended
  bool FAutoReconnect = false;
  int32_t FAutoReconnectInterval = 30000;
  std::unique_ptr<TNetSocketClientConnectionMonitor> FConnectionMonitor;
  // Monitors stopped from inside their own reconnect call; joined once they ended.
  std::vector<std::unique_ptr<TNetSocketClientConnectionMonitor>> retiredMonitors_;
  std::mutex monitorMutex_;

  std::mutex linkMutex_;
  std::shared_ptr<Link> link_;
  std::atomic<bool> readerMetClose_{false};
  std::atomic<bool> stopping_{false};
  std::mutex tasksMutex_;
  std::vector<std::shared_ptr<concurrency::Event>> tasks_;  // every task that may still use this object
  std::mutex heartBeatMutex_;
  std::condition_variable heartBeatWake_;
};
