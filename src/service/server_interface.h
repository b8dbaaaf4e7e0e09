// ServerInterface: the link to the makers' service over the service socket module (ServerCon):
// login, order reports, order lists, signals, pings, and the outbox of unsent reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "concurrency/event.h"
#include "core/records.h"

class ServerInterface {
 public:
  using ConnectFunctionType = void (*)();
  using CloseFunctionType = void (*)();
  // The module's SendMessage: false when no session is open or the write failed.
  using SendFunctionType = bool (*)(const char* text);

  ServerInterface() = default;
  ServerInterface(const ServerInterface&) = delete;
  ServerInterface& operator=(const ServerInterface&) = delete;

  // A service login succeeded; never cleared.
  std::atomic<bool> Authorized{false};
  // The login of the open socket succeeded: set by Authorize, cleared by Connect and OnClose.
  // Reports and signals go out only while it and Connected are set; otherwise they wait in the
  // outbox, since the service refuses (and drops) what comes before a login.
  std::atomic<bool> LoggedIn{false};
  // The service socket is open (between OnOpen and OnClose).
  std::atomic<bool> Connected{false};
  // The module's exports, set by the main window at start-up (tests set fakes).
  std::atomic<ConnectFunctionType> ConnectFunction{nullptr};
  std::atomic<CloseFunctionType> CloseFunction{nullptr};
  std::atomic<SendFunctionType> SendFunction{nullptr};
  // Unix ms of the last socket open, ping reply or connect attempt of the supervisor.
  std::atomic<int64_t> LastActivityTime{0};
  concurrency::Event ConnectedEvent;
  std::atomic<bool> FirstConnect{true};
  std::atomic<bool> Reconnecting{false};

  // Asks the module to open the socket and waits for OnOpen. url is not used: the module holds
  // its endpoint since start-up.
  void Connect(const std::string& url);
  void OnOpen();
  void OnClose();
  // Handles one message of the service; runs on the module's callback thread.
  void OnMessage(const std::string& text);

  // The service login; waits for the "authorize" reply. A login accepted starts an outbox upload
  // on the pool.
  bool Authorize();
  // Sends a signal and waits for the "sendmessagepublisher" reply. With storeOffline, a signal
  // that could not be sent, or was made while the service is not logged in, is kept in the
  // outbox; one whose reply did not come is not, since the service most likely received it.
  bool SendMessagePublisher(const std::string& signalText, uint64_t orderId,
                            const std::string& isPublisherText, bool storeOffline);
  // Reports an opened order (built from order, or storedText as it stands) and waits for the
  // "addopenorder" reply. With storeOffline, a report made while the service is not logged in,
  // or that could not be sent or got no reply, is kept in the outbox.
  bool AddOpenOrder(const OrdersListView* order, const std::string& storedText, bool storeOffline,
                    bool buildFromOrder);
  // Reports a closed order without waiting; true when it went out on a logged-in socket. One that
  // could not, or whose order still has a report waiting in the outbox (it must not overtake
  // it), is kept in the outbox.
  bool AddHistoryOrder(const OrdersListView* order);
  void UpdateOpenOrder(const std::string& orderId, double openPrice, uint64_t endTime);
  void GetHistoryOrder();
  void GetOpenOrder();
  // Asks for the copy orders and waits for the "getallcopyorders" reply.
  void GetAllCopyOrders();
  void Ping();
  void Logout();
  // Sends the outbox rows of the active broker account again while the service is logged in,
  // deleting an open report once the service answered it, a signal or a closed report once it
  // was sent. An order's closed report waits while its open report stays.
  void UploadLocalOpenOrder();
  // Stores in the outbox every open-order report still waiting for the service's answer, without
  // waiting for it: the exit path calls this, so a report never depends on the program staying up.
  void StoreWaitingReports();

 private:
  // A message that waits in the outbox, with the account it was made for.
  struct OutboxEntry {
    std::string OrderId;
    bool IsPublisher = false;
    std::string Account;
    std::string Broker;
    std::string Message;
  };
  struct PendingReply {
    std::string Type;
    concurrency::Event Done;
    bool Success = false;
    // The report this reply answers, stored should the program end first.
    std::optional<OutboxEntry> Report;
  };
  enum class Outcome { Replied, TimedOut, SendFailed };

  // Sends text and waits for the next reply of replyType; success is that reply's "IsSuccess".
  Outcome RoundTrip(const std::string& replyType, const std::string& text, bool& success,
                    std::optional<OutboxEntry> report = std::nullopt);
  // The socket is open and logged in.
  bool Ready() const { return Connected && LoggedIn; }
  // An entry of the active broker account.
  static OutboxEntry Entry(const std::string& orderId, bool isPublisher, const std::string& message);
  // Hands text to the module; false when there is no module or it could not send.
  bool Send(const std::string& text);
  // Ends the oldest wait for a reply of that type.
  void CompleteReply(const std::string& type, bool success);
  bool DropReply(const std::shared_ptr<PendingReply>& reply);
  // Sends the closed report of an order that History holds again, once per run: the service
  // still lists it as open.
  void ReportClosedAgain(const OrdersListView& closed);
  // Stores the entry; a failure is logged with its reason.
  void StoreOffline(const OutboxEntry& entry);
  // Stores an entry that did not go because the service was not logged in; a login that came
  // meanwhile may have uploaded already, so it starts another upload.
  void Keep(const OutboxEntry& entry);
  // Whether a report of that entry's order waits in the outbox (read failures count as no).
  bool WaitsInOutbox(const OutboxEntry& entry);
  // SendMessagePublisher with the outcome told apart, for the outbox upload.
  Outcome PublishSignal(const std::string& signalText, uint64_t orderId, const std::string& isPublisherText,
                        bool storeOffline);

  std::mutex pendingMutex_;
  std::deque<std::shared_ptr<PendingReply>> pending_;
  // One outbox upload at a time, so two runs never send the same row twice.
  std::mutex uploadMutex_;
  // Orders whose closed report was sent again because the service listed them as open.
  std::mutex reportedAgainMutex_;
  std::set<std::string> reportedAgain_;
};

extern ServerInterface* ServerCon;

// Replaces the first occurrence of from in text by to; false (text unchanged) when from does
// not occur. An empty from inserts to at the start.
bool replace(std::string& text, const std::string& from, const std::string& to);
