// A module's web-socket session: strict opening handshake, the frame reader shared with the
// program's own client, pong answers, and the close handshake in both directions.
#include "modules/websocket_session.h"

#include <algorithm>
#include <cctype>

#include "net/url.h"
#include "net/websocket_frame.h"

namespace modules {
namespace {

constexpr size_t kMaxHandshakeReply = 16 * 1024;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// The close frame's status code, for the close text; empty when it has none.
std::string CloseCode(const std::string& payload) {
  if (payload.size() < 2) return std::string();
  const unsigned code = (static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]);
  return " (" + std::to_string(code) + ")";
}

}  // namespace

std::string HexText(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(bytes.size() * 3, '-');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    text[3 * i] = kDigits[b >> 4];
    text[3 * i + 1] = kDigits[b & 0x0F];
  }
  return text;
}

WebSocketSession::WebSocketSession(std::string url, std::string origin, Callbacks callbacks)
    : url_(std::move(url)), origin_(std::move(origin)), callbacks_(callbacks) {}

WebSocketSession::~WebSocketSession() {
  tcp_.Shutdown();
  JoinThread();
}

void WebSocketSession::JoinThread() {
  std::lock_guard lock(threadMutex_);
  if (!thread_.joinable()) return;
  // A callback that ends its own session cannot wait for itself; the thread holds the session.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void WebSocketSession::Start(std::shared_ptr<WebSocketSession> previous) {
  std::lock_guard lock(threadMutex_);
  // The thread keeps the session alive until it ends, even when the module drops it first.
  thread_ = std::thread([self = shared_from_this(), previous = std::move(previous)]() mutable {
    self->threadId_ = std::this_thread::get_id();
    if (previous) {
      previous->Stop(false);
      previous.reset();
    }
    if (self->closingHere_) {
      self->ended_.Set();
      return;
    }
    self->Run();
    self->ended_.Set();
  });
}

void WebSocketSession::Run() {
  auto url = net::ParseUrl(url_);
  if (!url) return Finish("Invalid socket URL");
  const std::string scheme = Lower(url->scheme);
  const bool secure = scheme == "wss" || scheme == "https";
  const uint16_t port = url->port ? *url->port : (secure ? 443 : 80);
  std::string hostHeader = url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
  if (url->port) hostHeader += ":" + std::to_string(*url->port);
  std::string target = url->path.empty() ? "/" : url->path;
  if (!url->query.empty()) target += "?" + url->query;

  net::TcpOptions options;
  options.connectTimeout = kConnectTimeout;
  options.readTimeout = kHandshakeTimeout;
  if (auto error = tcp_.Connect(url->host, port, secure, options)) return Finish(*error);
  if (std::string error = Handshake(url->host, hostHeader, target); !error.empty()) return Finish(error);
  tcp_.SetReadTimeout(std::chrono::milliseconds(0));
  open_ = true;
  if (!silent_ && callbacks_.onOpen) callbacks_.onOpen();
  ReadMessages();
}

std::string WebSocketSession::Handshake(const std::string& host, const std::string& hostHeader,
                                        const std::string& target) {
  const std::string key = net::websocket::NewKey();
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                        "\r\nSec-WebSocket-Version: 13\r\n";
  if (!origin_.empty()) request += "Origin: " + origin_ + "\r\n";
  request += "\r\n";
  // A line break in the URL or the origin would add lines of its own to the request.
  const std::string breaks("\r\n\0", 3);
  if (target.find_first_of(breaks + " ") != std::string::npos ||
      hostHeader.find_first_of(breaks) != std::string::npos ||
      origin_.find_first_of(breaks) != std::string::npos) {
    return "Invalid character in the socket URL or origin";
  }
  std::string error;
  if (!tcp_.Write(request, &error)) return error;

  std::string reply;
  while (reply.size() < 4 || reply.compare(reply.size() - 4, 4, "\r\n\r\n") != 0) {
    if (reply.size() >= kMaxHandshakeReply) return "Handshake reply from " + host + " too long";
    uint8_t byte = 0;
    if (!tcp_.ReadByte(byte)) return "Handshake with " + host + " failed: " + tcp_.ReadError();
    reply.push_back(static_cast<char>(byte));
  }
  const size_t statusEnd = reply.find("\r\n");
  const std::string status = reply.substr(0, statusEnd);
  if (status.rfind("HTTP/1.1 101", 0) != 0) return "Handshake refused by " + host + ": " + status;

  std::string upgrade, connection, accept;
  size_t at = statusEnd + 2;
  while (at < reply.size()) {
    const size_t end = reply.find("\r\n", at);
    const std::string line = reply.substr(at, end - at);
    at = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "upgrade") upgrade = Lower(value);
    if (name == "connection") connection = Lower(value);
    if (name == "sec-websocket-accept") accept = value;
  }
  if (upgrade != "websocket" || connection.find("upgrade") == std::string::npos) {
    return "Handshake refused by " + host + ": not a web-socket reply";
  }
  if (accept != net::websocket::AcceptFor(key))
    return "Handshake refused by " + host + ": wrong Sec-WebSocket-Accept";
  return std::string();
}

void WebSocketSession::ReadMessages() {
  net::websocket::MessageReader reader(tcp_);
  net::websocket::Message message;
  std::string error;
  for (;;) {
    if (!reader.Next(message, error)) return Finish(error);
    switch (message.opcode) {
      case net::websocket::kText:
        if (!silent_ && callbacks_.onMessage) callbacks_.onMessage(message.payload.c_str(), false);
        break;
      case net::websocket::kBinary:
        if (!silent_ && callbacks_.onMessage) callbacks_.onMessage(HexText(message.payload).c_str(), true);
        break;
      case net::websocket::kPing:
        tcp_.Write(net::websocket::EncodeClientFrame(net::websocket::kPong, message.payload));
        break;
      case net::websocket::kClose: {
        open_ = false;
        if (!closingHere_) {
          // Answer with the same status code, as the closing handshake asks.
          tcp_.Write(net::websocket::EncodeClientFrame(net::websocket::kClose, message.payload.substr(0, 2)));
        }
        const std::string text = closingHere_
                                     ? "Connection closed"
                                     : "Connection closed by the server" + CloseCode(message.payload);
        tcp_.Shutdown();
        if (!silent_ && callbacks_.onClose) callbacks_.onClose(text.c_str());
        return;
      }
      default:
        break;
    }
  }
}

void WebSocketSession::Finish(const std::string& error) {
  const bool wasOpen = open_.exchange(false);
  tcp_.Shutdown();
  if (silent_) return;
  // Close is called back only for a connection that opened: a caller counts it as the end of an
  // open session. A connection that never opened reports its failure once, as an error.
  if (closingHere_) {
    if (wasOpen && callbacks_.onClose) callbacks_.onClose("Connection closed");
    return;
  }
  if (callbacks_.onError) callbacks_.onError(error.c_str());
  if (wasOpen && callbacks_.onClose) callbacks_.onClose(error.c_str());
}

bool WebSocketSession::Send(std::string_view text) {
  if (!open_ || closingHere_) return false;
  return tcp_.Write(net::websocket::EncodeClientFrame(net::websocket::kText, text));
}

void WebSocketSession::Close() {
  if (closingHere_.exchange(true)) return;
  // 1000: normal closure. The server's answer is not waited for: a server whose bytes come late
  // would hold the caller (the exit among them) for as long as it takes, and nothing it could
  // still send is read any more.
  if (open_)
    tcp_.Write(net::websocket::EncodeClientFrame(net::websocket::kClose, std::string("\x03\xE8", 2)));
  // The reader ends at once and reports the close; on the session thread itself that comes once
  // the callback that closed it has returned.
  tcp_.Shutdown();
  if (OnSessionThread()) return;
  // The thread is joined once it has ended: what it did, its close callback among it, is then
  // seen by the caller, and no thread of this session is left to the process. The callback may
  // hand work to the caller's UI thread; a caller that cannot serve it meanwhile (a close made
  // on the UI thread itself) waits no longer than this.
  if (ended_.WaitFor(kCloseWait)) JoinThread();
}

void WebSocketSession::Stop(bool silent) {
  if (silent) silent_ = true;
  closingHere_ = true;
  tcp_.Shutdown();
  JoinThread();
}

void WebSocketSession::StopWithin(bool silent, std::chrono::milliseconds timeout) {
  if (silent) silent_ = true;
  closingHere_ = true;
  tcp_.Shutdown();
  if (OnSessionThread() || ended_.WaitFor(timeout)) {
    JoinThread();
    return;
  }
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) thread_.detach();
}

}  // namespace modules
