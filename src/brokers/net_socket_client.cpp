// The web-socket client: opening handshake, frame writes under one lock, the reader task and the
// hand-over of messages to the UI thread.
#include "brokers/net_socket_client.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <stdexcept>
#include <thread>

#include "concurrency/pool.h"
#include "net/tcp_client.h"
#include "net/url.h"
#include "net/websocket_frame.h"
#include "sys/settings.h"
#include "ui/dispatch.h"

namespace {

const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:100.0) Gecko/20100101 Firefox/100.0";

std::string Trim(const std::string& text) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  auto begin = std::find_if(text.begin(), text.end(), notSpace);
  auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
  return begin < end ? std::string(begin, end) : std::string();
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The Quotex web site's root address, which every handshake names as its origin.
std::string QuotexOrigin() {
  const std::string site = sys::Setting("SARVELION_QUOTEX_URL");
  auto url = net::ParseUrl(site);
  if (!url) return site;
  std::string root = url->scheme + "://" + url->host;
  if (url->port) root += ":" + std::to_string(*url->port);
  return root;
}

}  // namespace

// One TCP connection and whether this side ended it.
struct TNetSocketClient::Link {
  net::TcpClient tcp;
  std::atomic<bool> closedHere{false};
};

// Messages that the reader took from the stream without waiting, handed to the UI thread in one
// go: their payloads back to back in one buffer. Delivered batches go back to the reader to be
// filled again, so a stream of small messages allocates nothing once it runs.
struct TNetSocketClient::Batch {
  struct Entry {
    bool binary;
    size_t size;
  };
  std::string bytes;
  std::vector<Entry> entries;

  // Payloads from this size on start a batch by a swap of buffers instead of a copy.
  static constexpr size_t kTakeOverBytes = 64 * 1024;

  bool Empty() const { return entries.empty(); }
  // Takes payload's bytes; payload may come back with another buffer.
  void Add(bool binary, std::string& payload) {
    entries.push_back({binary, payload.size()});
    if (entries.size() == 1 && payload.size() >= kTakeOverBytes) {
      bytes.swap(payload);
    } else {
      bytes.append(payload);
    }
  }
  void Clear() {
    bytes.clear();
    entries.clear();
  }
};

// What the UI thread needs after the client may be gone: the listeners and the messages that
// wait for the UI thread.
struct TNetSocketClient::Shared {
  // Delivered batches kept for reuse, up to this many bytes together; a batch that grew past
  // kSpareBatchBytes stays out, so one large message holds no memory after it was delivered.
  static constexpr size_t kSpareBytes = 1024 * 1024;
  static constexpr size_t kSpareBatchBytes = 256 * 1024;
  // What a new batch reserves: the small messages of one full read of the TCP client.
  static constexpr size_t kNewBatchBytes = 64 * 1024;

  std::mutex mutex;
  std::atomic<bool> alive{true};
  TEventListener onMessage;
  TEventListenerBinary onMessageBinary;
  TEventListener onOpen;
  TNotifyEvent onClose;
  TEventListenerError onError;
  TNotifyEvent onHeartBeatTimer;
  TNotifyEvent onUpgrade;
  std::deque<Batch> pending;
  std::vector<Batch> spare;
  size_t spareBytes = 0;

  template <typename T>
  T Get(T Shared::*slot) {
    std::lock_guard lock(mutex);
    return this->*slot;
  }

  // The listener in slot, or null while none is set. A slot once set never changes, so the
  // listener is called in place rather than copied for each message.
  template <typename T>
  const T* Listener(T Shared::*slot) {
    std::lock_guard lock(mutex);
    return this->*slot ? &(this->*slot) : nullptr;
  }

  // Runs on the UI thread: hands over every waiting message in arrival order, each to the
  // listener set at that moment.
  void Deliver() {
    std::deque<Batch> batches;
    {
      std::lock_guard lock(mutex);
      batches.swap(pending);
    }
    const TEventListener* text = nullptr;
    const TEventListenerBinary* binary = nullptr;
    std::string textPayload;
    std::vector<uint8_t> binaryPayload;
    for (Batch& batch : batches) {
      const char* at = batch.bytes.data();
      for (const Batch::Entry& message : batch.entries) {
        if (!alive.load()) return;
        const char* payload = at;
        at += message.size;
        if (message.binary) {
          if (!binary) binary = Listener(&Shared::onMessageBinary);
          if (!binary) continue;
          binaryPayload.assign(payload, payload + message.size);
          (*binary)(binaryPayload);
        } else {
          if (!text) text = Listener(&Shared::onMessage);
          if (!text) continue;
          if (batch.entries.size() == 1) {
            (*text)(batch.bytes);
          } else {
            textPayload.assign(payload, message.size);
            (*text)(textPayload);
          }
        }
      }
    }
    std::lock_guard lock(mutex);
    for (Batch& batch : batches) {
      const size_t bytes = batch.bytes.capacity();
      if (bytes > kSpareBatchBytes || spareBytes + bytes > kSpareBytes) continue;
      batch.Clear();
      spare.push_back(std::move(batch));
      spareBytes += bytes;
    }
  }

  // Queues batch for the UI thread and gives it an empty one to fill next; true when the UI
  // thread has no hand-over waiting yet.
  bool Hand(Batch& batch) {
    std::lock_guard lock(mutex);
    const bool first = pending.empty();
    pending.push_back(std::move(batch));
    if (spare.empty()) {
      batch = Batch();
      batch.bytes.reserve(kNewBatchBytes);
    } else {
      batch = std::move(spare.back());
      spare.pop_back();
      spareBytes -= batch.bytes.capacity();
    }
    return first;
  }
};

TNetSocketClient* TNetSocketClient::New(const std::string& AURL) {
  return new TNetSocketClient(AURL);
}

TNetSocketClient::TNetSocketClient(std::string AURL)
    : FURL(std::move(AURL)), shared_(std::make_shared<Shared>()) {}

TNetSocketClient::~TNetSocketClient() {
  shared_->alive = false;
  FreeConnectionMonitorThread();
  {
    std::lock_guard lock(heartBeatMutex_);
    stopping_ = true;
  }
  heartBeatWake_.notify_all();
  if (auto link = CurrentLink()) {
    link->closedHere = true;
    link->tcp.Shutdown();
  }
  // The tasks use this object until they end.
  std::vector<std::shared_ptr<concurrency::Event>> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task->Wait();
  std::lock_guard lock(monitorMutex_);
  retiredMonitors_.clear();
}

std::shared_ptr<concurrency::Event> TNetSocketClient::TrackTask() {
  auto done = std::make_shared<concurrency::Event>();
  std::lock_guard lock(tasksMutex_);
  std::erase_if(tasks_, [](const auto& task) { return task->IsSet(); });
  tasks_.push_back(done);
  return done;
}

std::shared_ptr<TNetSocketClient::Link> TNetSocketClient::CurrentLink() {
  std::lock_guard lock(linkMutex_);
  return link_;
}

bool TNetSocketClient::Connected() {
  auto link = CurrentLink();
  return link && link->tcp.IsOpen();
}

void TNetSocketClient::Connect() {
  if (Connected()) throw std::runtime_error("The websocket is already connected!");
  auto url = net::ParseUrl(FURL);
  if (!url) throw std::runtime_error("Invalid websocket URL");
  FClosingEventLocalHandshake = false;
  readerMetClose_ = false;

  std::string scheme = Lower(url->scheme);
  if (size_t at = scheme.find("wss"); at != std::string::npos) {
    scheme.replace(at, 3, "https");
  } else if (size_t ws = scheme.find("ws"); ws != std::string::npos) {
    scheme.replace(ws, 2, "http");
  }
  const bool secure = scheme == "https";
  const uint16_t port = url->port ? *url->port : (secure ? 443 : 80);
  if (secure && !FAutoCreateHandler) {
    throw std::runtime_error(
        "To use a secure connection you need to assign a TIdSSLIOHandlerSocketOpenSSL descendant");
  }
  std::string hostHeader = url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
  if (url->port) hostHeader += ":" + std::to_string(*url->port);
  const std::string request =
      HandshakeRequest((url->path.empty() ? "/" : url->path) + "?" + url->query, hostHeader);

  // A reader of an earlier connection holds its own link, so it never touches this one. The link
  // is current before its connect starts: a Disconnect meanwhile ends the connect.
  auto link = std::make_shared<Link>();
  {
    std::lock_guard lock(linkMutex_);
    link_ = link;
  }
  net::TcpOptions options;
  options.connectTimeout = kConnectTimeout;
  options.readTimeout = kHandshakeReadTimeout;
  if (auto error = link->tcp.Connect(url->host, port, secure, options)) throw std::runtime_error(*error);
  std::string error;
  if (!link->tcp.Write(request, &error)) throw std::runtime_error(error);
  ReadFromWebSocket();
  if (FAutoReconnect) StartConnectionMonitor();
}

std::string TNetSocketClient::HandshakeRequest(const std::string& pathAndQuery,
                                               const std::string& hostHeader) {
  const std::string key = net::websocket::NewKey();
  SetSecWebSocketAcceptExpectedResponse(key);
  std::vector<std::string> lines;
  lines.push_back("GET " + pathAndQuery + " HTTP/1.1");
  lines.push_back("Host: " + hostHeader);
  lines.push_back("Origin: " + QuotexOrigin());
  if (angelone) {
    lines.push_back("Authorization: " + BrokerAccountToken);
    lines.push_back("x-api-key: " + BrokerAPIKey);
    lines.push_back("x-client-code: " + BrokerAccountId);
    lines.push_back("x-feed-token: " + BrokerFeedToken);
  }
  if (Order) lines.push_back("Authorization: " + Bearer);
  lines.push_back("Upgrade: websocket");
  lines.push_back("Connection: Upgrade");
  lines.push_back("Sec-WebSocket-Key: " + key);
  lines.push_back("Sec-WebSocket-Version: 13");
  if (!Trim(FSubProtocol).empty()) lines.push_back("Sec-WebSocket-Protocol: " + FSubProtocol);
  lines.push_back(std::string("User-Agent: ") + kUserAgent);
  for (const auto& [name, value] : FHeader) lines.push_back(name + ": " + value);

  std::string request;
  for (const std::string& line : lines) {
    // A line break inside a value (a token, a URL) would smuggle in headers of its own.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      throw std::runtime_error("Invalid character in the websocket handshake request");
    }
    request += line + "\r\n";
  }
  request += "\r\n";
  return request;
}

void TNetSocketClient::SetSecWebSocketAcceptExpectedResponse(const std::string& key) {
  FSecWebSocketAcceptExpectedResponse = net::websocket::AcceptFor(key);
}

void TNetSocketClient::ReadFromWebSocket() {
  auto link = CurrentLink();
  if (!link) return;
  if (!IsValidWebSocket(link) || !link->tcp.IsOpen()) return;

  link->tcp.SetReadTimeout(std::chrono::milliseconds(0));
  auto done = TrackTask();
  FTaskReadFromWebSocket = done;
  concurrency::RunTask([this, link, done] {
    Reader(link);
    done->Set();
  });
  if ((Connected() && FUpgraded) || readerMetClose_ || FClosingEventLocalHandshake) {
    if (auto onUpgrade = shared_->Get(&Shared::onUpgrade)) onUpgrade(this);
  } else {
    throw std::runtime_error("Websocket not connected or timeout ''");
  }
}

bool TNetSocketClient::IsValidWebSocket(const std::shared_ptr<Link>& link) {
  FUpgraded = false;
  std::vector<std::string> kept;
  std::string line;
  size_t replyBytes = 0;
  while (link->tcp.IsOpen() && !FUpgraded) {
    if (++replyBytes > kMaxHandshakeReply) {
      HandleException(link, "Handshake reply longer than " + std::to_string(kMaxHandshakeReply) + " bytes");
      return false;
    }
    uint8_t byte = 0;
    if (!link->tcp.ReadByte(byte)) {
      // A connection this side dropped meanwhile has not failed.
      if (!link->closedHere) HandleException(link, link->tcp.ReadError());
      return false;
    }
    line.push_back(static_cast<char>(byte));
    // A line ends at CR; the LF after it starts the next line, so the blank line reads as LF CR.
    if (byte != '\r') continue;
    if (line != "\n\r") {
      if (auto onOpen = shared_->Get(&Shared::onOpen)) onOpen(line);
      kept.push_back(Trim(line));
      line.clear();
      continue;
    }
    line.clear();
    if (std::string failure = IsValidHeaders(kept); !failure.empty()) {
      HandleException(link, failure);
      return false;
    }
    // The LF that ends the blank line belongs to the reply, not to the first frame.
    if (!link->tcp.ReadByte(byte)) {
      HandleException(link, link->tcp.ReadError());
      return false;
    }
    FUpgraded = true;
  }
  return FUpgraded;
}

std::string TNetSocketClient::IsValidHeaders(const std::vector<std::string>& lines) const {
  const std::string first = lines.empty() ? std::string() : lines.front();
  if (first.find("HTTP/1.1 101") == std::string::npos && first.find("HTTP/1.1") != std::string::npos) {
    return first.size() > 9 ? first.substr(9) : std::string();
  }
  std::map<std::string, std::string> headers;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    headers[Lower(Trim(lines[i].substr(0, colon)))] = lines[i].substr(colon + 1);
  }
  auto value = [&](const char* name) {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : Trim(it->second);
  };
  const bool upgrade = Lower(value("connection")).find("upgrade") != std::string::npos &&
                       Lower(value("upgrade")) == "websocket";
  const std::string accept = value("sec-websocket-accept");
  // A reply without the key answered is not proof that the server read this request (RFC 6455,
  // 4.1): a missing key is refused like a wrong one.
  if (upgrade && accept == FSecWebSocketAcceptExpectedResponse) return std::string();
  if (upgrade) return "Unexpected return key on Sec-WebSocket-Accept in handshake!";
  return "URL is not from an valid websocket server, not a valid response header found";
}

void TNetSocketClient::Reader(std::shared_ptr<Link> link) {
  net::websocket::MessageReader reader(link->tcp);
  net::websocket::Message message;
  std::string error;
  Batch batch;
  while (link->tcp.IsOpen()) {
    // Messages wait in the batch only while the next frame is already here; before a read that
    // may wait, they go to the UI thread.
    if (!batch.Empty() && !net::websocket::StartsWithWholeFinalFrame(link->tcp.Buffered())) {
      TriggerOnMessage(batch);
    }
    if (!reader.Next(message, error)) {
      if (!batch.Empty()) TriggerOnMessage(batch);
      // The end of a connection that this side closed is no failure.
      if (!link->closedHere) HandleException(link, error);
      return;
    }
    if (FOnRead) FOnRead();
    switch (message.opcode) {
      case net::websocket::kPing:
      case net::websocket::kPong: {
        std::lock_guard lock(FInternalLock);
        WriteFrame(link, net::websocket::kPong, message.payload);
        break;
      }
      case net::websocket::kClose:
        if (!batch.Empty()) TriggerOnMessage(batch);
        readerMetClose_ = true;
        if (!FClosingEventLocalHandshake) CloseLink(link);
        return;
      case net::websocket::kText:
      case net::websocket::kBinary:
        batch.Add(message.opcode == net::websocket::kBinary, message.payload);
        // The read buffer keeps its size for the next message, unless a rare large one grew it.
        if (message.payload.capacity() > Shared::kSpareBatchBytes) std::string().swap(message.payload);
        break;
      default:
        break;
    }
  }
  if (!batch.Empty()) TriggerOnMessage(batch);
}

void TNetSocketClient::TriggerOnMessage(Batch& batch) {
  // One hand-over serves every batch that queues up before the UI thread gets to it.
  if (shared_->Hand(batch)) ui::Queue([shared = shared_] { shared->Deliver(); });
}

void TNetSocketClient::HandleException(const std::shared_ptr<Link>& link, const std::string& failure) {
  bool close = true;
  if (auto onError = shared_->Get(&Shared::onError)) onError(std::runtime_error(failure), close);
  if (close) CloseLink(link);
}

bool TNetSocketClient::WriteFrame(const std::shared_ptr<Link>& link, uint8_t opcode,
                                  const std::string& payload) {
  if (!link || !link->tcp.IsOpen()) return false;
  return link->tcp.Write(net::websocket::EncodeClientFrame(opcode, payload));
}

void TNetSocketClient::Send(const std::string& AMessage) {
  std::lock_guard lock(FInternalLock);
  WriteFrame(CurrentLink(), net::websocket::kText, AMessage);
}

void TNetSocketClient::Send(const nlohmann::ordered_json& AJSONObject) {
  Send(AJSONObject.dump());
}

void TNetSocketClient::Send(const std::vector<uint8_t>& AMessage) {
  std::lock_guard lock(FInternalLock);
  WriteFrame(CurrentLink(), net::websocket::kBinary, std::string(AMessage.begin(), AMessage.end()));
}

void TNetSocketClient::Close() {
  CloseLink(CurrentLink());
}

void TNetSocketClient::CloseLink(const std::shared_ptr<Link>& link) {
  {
    std::lock_guard lock(FInternalLock);
    if (!link || !link->tcp.IsOpen()) return;
    FClosingEventLocalHandshake = true;
    WriteFrame(link, net::websocket::kClose, std::string());
    std::this_thread::sleep_for(kCloseHandshakeWait);
    link->closedHere = true;
    link->tcp.Shutdown();
  }
  // Disconnect's monitor stop waits for the monitor thread, so no lock is held for it.
  if (link == CurrentLink()) Disconnect();
  if (auto onClose = shared_->Get(&Shared::onClose)) onClose(this);
}

void TNetSocketClient::Disconnect() {
  if (auto link = CurrentLink()) {
    link->closedHere = true;
    link->tcp.Shutdown();
  }
  FreeConnectionMonitorThread();
}

void TNetSocketClient::AddEventListener(TEventType AType, TEventListener AListener) {
  std::lock_guard lock(shared_->mutex);
  if (AType == TEventType::OPEN) {
    if (shared_->onOpen) throw std::runtime_error("The open event listener is already assigned!");
    shared_->onOpen = std::move(AListener);
  } else if (AType == TEventType::MESSAGE1) {
    if (shared_->onMessage) throw std::runtime_error("The message event listener is already assigned!");
    shared_->onMessage = std::move(AListener);
  } else {
    throw std::runtime_error("This is not an valid event!");
  }
}

void TNetSocketClient::AddEventListenerBinary(TEventType, TEventListenerBinary AListener) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->onMessageBinary)
    throw std::runtime_error("The message binary event listener is already assigned!");
  shared_->onMessageBinary = std::move(AListener);
}

void TNetSocketClient::AddEventListener(TEventType AType, TEventListenerError AListener) {
  std::lock_guard lock(shared_->mutex);
  if (AType != TEventType::ERROR1) throw std::runtime_error("This is not an valid event!");
  if (shared_->onError) throw std::runtime_error("The error event listener is already assigned!");
  shared_->onError = std::move(AListener);
}

void TNetSocketClient::AddEventListener(TEventType AType, TNotifyEvent AListener) {
  std::lock_guard lock(shared_->mutex);
  TNotifyEvent* slot = nullptr;
  const char* taken = nullptr;
  switch (AType) {
    case TEventType::CLOSE:
      slot = &shared_->onClose;
      taken = "The close event listener is already assigned!";
      break;
    case TEventType::UPGRADE:
      slot = &shared_->onUpgrade;
      taken = "The upgrade event listener is already assigned!";
      break;
    case TEventType::HEART_BEAT_TIMER:
      slot = &shared_->onHeartBeatTimer;
      taken = "The heart beat timer event listener is already assigned!";
      break;
    default:
      throw std::runtime_error("This is not an valid event!");
  }
  if (*slot) throw std::runtime_error(taken);
  *slot = std::move(AListener);
}

void TNetSocketClient::SetHeader(const std::string& AKey, const std::string& AValue) {
  FHeader[AKey] = AValue;
}

void TNetSocketClient::SetSubProtocol(const std::string& AValue) {
  FSubProtocol = AValue;
}

INetSocketClientConnectionMonitorParams& TNetSocketClient::Active(bool AValue) {
  FAutoReconnect = AValue;
  return *this;
}

INetSocketClientConnectionMonitorParams& TNetSocketClient::Interval(int32_t AValue) {
  FAutoReconnectInterval = AValue;
  return *this;
}

void TNetSocketClient::StartConnectionMonitor() {
  if (!FAutoReconnect) return;
  auto monitor = std::make_unique<TNetSocketClientConnectionMonitor>(
      FAutoReconnectInterval, [this] { return Connected(); }, [this] { Reconnect(); });
  std::lock_guard lock(monitorMutex_);
  if (FConnectionMonitor) return;
  std::erase_if(retiredMonitors_, [](const auto& retired) { return retired->Finished(); });
  FConnectionMonitor = std::move(monitor);
  FConnectionMonitor->Start();
}

void TNetSocketClient::FreeConnectionMonitorThread() {
  std::unique_ptr<TNetSocketClientConnectionMonitor> monitor;
  {
    std::lock_guard lock(monitorMutex_);
    monitor = std::move(FConnectionMonitor);
  }
  if (!monitor) return;
  monitor->Terminate();
  if (monitor->InReconnect() && ui::IsUiThread()) {
    // Called from inside the monitor's own reconnect, which the monitor thread waits for.
    std::lock_guard lock(monitorMutex_);
    retiredMonitors_.push_back(std::move(monitor));
    return;
  }
  monitor.reset();
}

void TNetSocketClient::StartHeartBeat() {
  auto done = TrackTask();
  FTaskHeartBeat = done;
  concurrency::RunTask([this, done] {
    auto last = std::chrono::steady_clock::now();
    std::unique_lock lock(heartBeatMutex_);
    while (!stopping_ && Connected() && FHeartBeatInterval != 0) {
      heartBeatWake_.wait_for(lock, kHeartBeatTick, [this] { return stopping_.load(); });
      if (stopping_) break;
      const auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::milliseconds(FHeartBeatInterval.load())) continue;
      lock.unlock();
      if (auto onBeat = shared_->Get(&Shared::onHeartBeatTimer)) onBeat(this);
      last = now;
      lock.lock();
    }
    lock.unlock();
    done->Set();
  });
}
