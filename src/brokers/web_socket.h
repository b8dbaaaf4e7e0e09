// WebSocket: the Deriv feed (WebCon) over the program's web-socket client, and for an AngelOne
// account its market-data feed. It connects, writes the Deriv requests and dispatches every
// message that arrives to the pending requests, the labels, the charts and the order lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/guarded.h"

class TNetSocketClient;

// The live-bar streams asked for on one connection, by instrument code and time frame in seconds.
using CandleSubscriptionTable = LockedMap<std::string, int32_t>;

class WebSocket {
 public:
  WebSocket() = default;
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // Connects the feed to url on the calling thread (never the UI thread: the hand-shake blocks).
  // Failures reach only the log, the connection label and Static.BrokerConnected.
  void Connect(const std::string& url);
  // Drops the current connection; the close handler is not called. A Connect still under way
  // installs nothing: its connection is dropped once its hand-shake ends.
  void Close();
  // One text frame on the current connection; dropped when there is none.
  void Send(const std::string& text);

  // The message handlers, called on the UI thread for each message in arrival order.
  void OnMessage(const std::string& text);
  void OnMessageBinary(const std::vector<uint8_t>& bytes);
  // The close handler of the connection sender.
  void OnClose(TNetSocketClient* sender);

  // Replaces the first occurrence of from in text by to; false, text unchanged, when from does
  // not occur.
  static bool replace(std::string& text, const std::string& from, const std::string& to);

  // The current connection, shared with the senders that use it.
  std::shared_ptr<TNetSocketClient> Client() const;
  // The live-bar subscriptions of the current connection. The broker keeps them for that
  // connection only, so each new connection starts with an empty table and every chart asks
  // again.
  std::shared_ptr<CandleSubscriptionTable> CandleSubscriptions() const;

  // Which lines the next Connect logs (see Connect).
  std::atomic<bool> FirstConnect{true};
  std::atomic<bool> ReportConnectFailure{true};
  std::atomic<bool> Reconnecting{false};
  // Unix milliseconds at which the current connection began to open: a request sent before it
  // went on an earlier connection, whose replies can no longer come.
  std::atomic<int64_t> ConnectedAt{0};
  // A binary message with exactly this text is the feed's keep-alive answer, not a price.
  const std::string PongText = "pong";

 private:
  void OnError(TNetSocketClient* sender);
  bool IsCurrent(const TNetSocketClient* sender) const;
  // The connection that opened at ConnectedAt has ended: the buys sent on it keep that end.
  void NoteConnectionEnd();

  mutable std::mutex clientMutex_;
  std::shared_ptr<TNetSocketClient> client_;
  std::shared_ptr<CandleSubscriptionTable> subscriptions_ = std::make_shared<CandleSubscriptionTable>();
  // Counts the Close calls; a Connect that sees it move while it connects installs nothing.
  uint64_t closes_ = 0;
  // The ConnectedAt whose end was noted; a connection ends once.
  std::atomic<int64_t> endNotedFor_{0};
};

extern WebSocket* WebCon;

// Sends text on WebCon's current connection; dropped when there is none or it is not connected.
// The main window installs it as DerivCon's send function. With no connection up, the requests
// waiting for a reply (this one too: a request is registered before it is sent) end at once, as
// at a close: every link they went on is closed, so no reply can come for them. An order ends as
// not answered and its record stays for the next session's lookup (EndPendingBrokerRequestsAtClose).
void SendMessageWeb(const std::string& text);

// The broker start sequence that runs once the Deriv feed has connected (TForm60::InitializeBroker,
// installed by the main window).
void SetBrokerStartSequence(std::function<void()> sequence);

// The connect part of the supervisor's connect-broker callback for a Deriv account: drops the
// current connection and ends the requests still waiting on it (EndPendingBrokerRequestsAtClose:
// an order as not answered, for the lookup of the start sequence), connects WebCon to the Deriv endpoint
// (setting SARVELION_DERIV_URL) and, once connected, runs the broker start sequence on the calling thread.
// When closed says the session was closed meanwhile (a close that came before this connection was installed
// cannot reach it), the new connection is dropped and the sequence does not run. Returns whether the feed
// connected. Never called on the UI thread.
bool ConnectDerivFeed(const std::function<bool()>& closed = {});
