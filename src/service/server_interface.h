// ServerInterface: the link to the makers' service over the service socket module (ServerCon):
// login, order reports, order lists, signals, pings, and the outbox of unsent reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

  // The service login; waits for the "authorize" reply.
  bool Authorize();
  // Sends a signal and waits for the "sendmessagepublisher" reply. With storeOffline, a signal
  // that could not be sent is kept in the outbox; one whose reply did not come is not, since
  // the service most likely received it.
  bool SendMessagePublisher(const std::string& signalText, uint64_t orderId,
                            const std::string& isPublisherText, bool storeOffline);
  // Reports an opened order (built from order, or storedText as it stands) and waits for the
  // "addopenorder" reply. With storeOffline, a report that could not be sent or got no reply is
  // kept in the outbox.
  bool AddOpenOrder(const OrdersListView* order, const std::string& storedText, bool storeOffline,
                    bool buildFromOrder);
  // Sent without waiting; false when it could not be built or sent.
  bool AddHistoryOrder(const OrdersListView* order);
  void UpdateOpenOrder(const std::string& orderId, double openPrice, uint64_t endTime);
  void GetHistoryOrder();
  void GetOpenOrder();
  // Asks for the copy orders and waits for the "getallcopyorders" reply.
  void GetAllCopyOrders();
  void Ping();
  void Logout();
  // Sends the outbox rows of the active broker account again, deleting a report once the service
  // answered it and a signal once it was sent.
  void UploadLocalOpenOrder();

 private:
  struct PendingReply {
    std::string Type;
    concurrency::Event Done;
    bool Success = false;
  };
  enum class Outcome { Replied, TimedOut, SendFailed };

  // Sends text and waits for the next reply of replyType; success is that reply's "IsSuccess".
  Outcome RoundTrip(const std::string& replyType, const std::string& text, bool& success);
  // Hands text to the module; false when there is no module or it could not send.
  bool Send(const std::string& text);
  // Ends the oldest wait for a reply of that type.
  void CompleteReply(const std::string& type, bool success);
  bool DropReply(const std::shared_ptr<PendingReply>& reply);
  void StoreOffline(const std::string& orderId, bool isPublisher, const std::string& message);
  // SendMessagePublisher with the outcome told apart, for the outbox upload.
  Outcome PublishSignal(const std::string& signalText, uint64_t orderId, const std::string& isPublisherText,
                        bool storeOffline);

  std::mutex pendingMutex_;
  std::deque<std::shared_ptr<PendingReply>> pending_;
  // One outbox upload at a time, so two runs never send the same row twice.
  std::mutex uploadMutex_;
};

extern ServerInterface* ServerCon;

// Replaces the first occurrence of from in text by to; false (text unchanged) when from does
// not occur. An empty from inserts to at the start.
bool replace(std::string& text, const std::string& from, const std::string& to);
