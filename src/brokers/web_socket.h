// WebSocket: the Deriv feed (WebCon) over the program's web-socket client, and for an AngelOne
// account its market-data feed. It connects, writes the Deriv requests and dispatches every
// message that arrives to the pending requests, the labels, the charts and the order lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.h"

class BrokerSession;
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
  // Drops the current connection and ends its session; the close handler is not called. A Connect
  // still under way installs nothing: its connection is dropped once its hand-shake ends.
  void Close();
  // One text frame on the current connection; dropped when there is none.
  void Send(const std::string& text);
  // One text frame on the connection of session, only while it is the current one and up: false,
  // nothing sent, otherwise.
  bool SendOn(const BrokerSession& session, const std::string& text);

  // The message handlers, called on the UI thread for each message in arrival order.
  void OnMessage(const std::string& text);
  void OnMessageBinary(const std::vector<uint8_t>& bytes);
  // The close handler of the connection of session: it ends, unless it ended already.
  void OnClose(BrokerSession* session);

  // Replaces the first occurrence of from in text by to; false, text unchanged, when from does
  // not occur.
  static bool replace(std::string& text, const std::string& from, const std::string& to);

  // The current connection, shared with the senders that use it, and its session (begun by
  // Connect, ended by Close, the peer's close or an error, or the next Connect).
  std::shared_ptr<TNetSocketClient> Client() const;
  std::shared_ptr<BrokerSession> Session() const;
  // The live-bar subscriptions of the current connection. The broker keeps them for that
  // connection only, so each new connection starts with an empty table and every chart asks
  // again.
  std::shared_ptr<CandleSubscriptionTable> CandleSubscriptions() const;

  // Which lines the next Connect logs (see Connect).
  std::atomic<bool> FirstConnect{true};
  std::atomic<bool> ReportConnectFailure{true};
  std::atomic<bool> Reconnecting{false};
  // A binary message with exactly this text is the feed's keep-alive answer, not a price.
  const std::string PongText = "pong";

 private:
  void OnError(BrokerSession* session);
  // Whether session is the current connection's and lasts: what a connection's client reports
  // counts only then.
  bool Carries(const BrokerSession* session) const;
  // Whether session is the current connection's, ended or not: its close and errors are told.
  bool Owns(const BrokerSession* session) const;

  mutable std::mutex clientMutex_;
  std::shared_ptr<TNetSocketClient> client_;
  std::shared_ptr<BrokerSession> session_;
  std::shared_ptr<CandleSubscriptionTable> subscriptions_ = std::make_shared<CandleSubscriptionTable>();
};

extern WebSocket* WebCon;

// Sends text on WebCon's connection of session (WebSocket::SendOn): false, nothing sent, when that
// connection is not the current one or not up. The main window installs it as DerivCon's send
// function; the request that finds no connection then ends alone, as not sent.
bool SendMessageWeb(const BrokerSession& session, const std::string& text);

// The "app_id" of a Deriv endpoint's query: the application id the connection's contracts are
// bought under; none when the address names none.
std::optional<int64_t> AppIdOf(const std::string& url);

// The broker start sequence that runs once the Deriv feed has connected, for that connection's
// session (TForm60::InitializeBroker, installed by the main window).
void SetBrokerStartSequence(std::function<void(const std::shared_ptr<BrokerSession>& session)> sequence);

// The connect part of the supervisor's connect-broker callback for a Deriv account: drops the
// current connection, whose session's end ends the requests still waiting on it (an order as not
// answered, for the lookup of the start sequence), connects WebCon to the Deriv endpoint
// (setting SARVELION_DERIV_URL) and, once connected, runs the broker start sequence on the calling thread.
// When closed says the session was closed meanwhile (a close that came before this connection was installed
// cannot reach it), the new connection is dropped and the sequence does not run. Returns whether the feed
// connected. Never called on the UI thread.
bool ConnectDerivFeed(const std::function<bool()>& closed = {});
