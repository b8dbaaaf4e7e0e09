// ServerInterface: requests to the service, replies matched to their waits, the outbox path.
#include "service/server_interface.h"

#include <algorithm>
#include <exception>

#include "concurrency/pool.h"
#include "core/json_read.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "db/connection.h"
#include "service/copy_trading.h"
#include "service/order_sync.h"
#include "service/outbox.h"
#include "service/service_messages.h"
#include "service/service_waits.h"
#include "sys/clock.h"

namespace {

const char* const kSource = "Sarvelion";

void Log(const std::string& message) {
  GundraLog->WriteLine(kSource, message);
}

bool IsSuccess(const service::Json& message) {
  return jsonread::ReadBool(message, "IsSuccess").value_or(false);
}

// Orders of a "getopenorder" or "gethistoryorder" reply; a malformed list raises. An element with
// a number its field cannot hold is left out.
std::vector<OrdersListView> ListedOrders(const service::Json& message) {
  const auto list = service::Json::parse(message.at("Message").get<std::string>());
  std::vector<OrdersListView> orders;
  for (const auto& element : list) {
    if (auto order = service::OrderFromList(element)) orders.push_back(std::move(*order));
  }
  return orders;
}

}  // namespace

void ServerInterface::Connect(const std::string&) {
  try {
    Connected = false;
    if (FirstConnect.exchange(false)) Log("Connecting to Sarvelion...");
    if (Reconnecting.exchange(false)) Log("Reconnecting to Sarvelion...");
    ConnectedEvent.Reset();
    ConnectFunctionType connect = ConnectFunction;
    if (!connect) return;
    connect();
    if (!ConnectedEvent.WaitFor(service::Scaled(service::kConnectTimeout))) {
      Log("Sarvelion connect failed. Check your internet connection");
    }
  } catch (...) {
    // A failed connect is seen by the supervisor through Connected; nothing to report here.
  }
}

void ServerInterface::OnOpen() {
  Connected = true;
  Reconnecting = true;
  Log("Connected with Sarvelion successfully");
  LastActivityTime = static_cast<int64_t>(sys::UnixMilliseconds());
  ConnectedEvent.Set();
}

void ServerInterface::OnClose() {
  Log("Connection failed with Sarvelion");
  Connected = false;
  Reconnecting = true;
}

void ServerInterface::OnMessage(const std::string& text) {
  auto message = std::make_shared<service::Json>();
  std::string type;
  try {
    *message = service::Json::parse(text);
    if (!message->is_object()) return;
    auto it = message->find("Type");
    if (it == message->end() || !it->is_string()) return;
    type = it->get<std::string>();
  } catch (const std::exception&) {
    return;
  }

  const bool success = IsSuccess(*message);
  try {
    if (type == "authorize") {
      if (success) {
        Log("Sarvelion logged in successfully account id: " + myclass->UserId.Get());
      } else {
        Log("Sarvelion invalid login");
      }
      myclass->ServiceReplySuccess = success;
    } else if (type == "addopenorder") {
      myclass->ServiceReplySuccess = success;
    } else if (type == "getopenorder") {
      if (success) {
        for (auto& listed : ListedOrders(*message)) {
          listed.ExpectedProfit = 0;
          listed.StartEpoch = 0;
          listed.EndEpoch = 0;
          const std::string orderId = listed.OrderId;
          auto owned = std::make_unique<OrdersListView>(std::move(listed));
          OrderViewModel->Add(owned);
          concurrency::RunTask([orderId] { service::ReconcileOpenOrder(orderId); });
        }
      }
    } else if (type == "gethistoryorder") {
      if (success) {
        for (auto& listed : ListedOrders(*message)) {
          auto owned = std::make_unique<OrdersListView>(std::move(listed));
          OrderViewModelHistory->Add(owned);
        }
      }
      myclass->ServiceReplySuccess = success;
    } else if (type == "sendmessagepublisher") {
      concurrency::RunTask([message] { service::RunSignalTask(*message); });
    } else if (type == "getallcopyorders") {
      concurrency::RunTask([message] { service::RunCopyListTask(*message); });
    } else if (type == "ping") {
      LastActivityTime = static_cast<int64_t>(sys::UnixMilliseconds());
    }
  } catch (const std::exception&) {
    // A malformed message ends its own handling and counts as no reply.
    return;
  }
  CompleteReply(type, success);
  myclass->ServiceReplyEvent.Set();
}

bool ServerInterface::Send(const std::string& text) {
  SendFunctionType send = SendFunction;
  return send && send(text.c_str());
}

ServerInterface::Outcome ServerInterface::RoundTrip(const std::string& replyType, const std::string& text,
                                                    bool& success) {
  auto reply = std::make_shared<PendingReply>();
  reply->Type = replyType;
  myclass->ServiceReplySuccess = false;
  myclass->ServiceReplyEvent.Reset();
  {
    // Registered before sending, so a reply that comes at once finds its wait.
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(reply);
  }
  bool sent = false;
  try {
    sent = Send(text);
  } catch (...) {
    sent = false;
  }
  if (!sent) {
    DropReply(reply);
    return Outcome::SendFailed;
  }
  if (!reply->Done.WaitFor(service::Scaled(service::kReplyTimeout)) && DropReply(reply)) {
    myclass->ServiceReplySuccess = false;
    return Outcome::TimedOut;
  }
  std::lock_guard lock(pendingMutex_);
  success = reply->Success;
  return Outcome::Replied;
}

void ServerInterface::CompleteReply(const std::string& type, bool success) {
  std::lock_guard lock(pendingMutex_);
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p->Type == type; });
  if (it == pending_.end()) return;
  (*it)->Success = success;
  (*it)->Done.Set();
  pending_.erase(it);
}

bool ServerInterface::DropReply(const std::shared_ptr<PendingReply>& reply) {
  std::lock_guard lock(pendingMutex_);
  auto it = std::find(pending_.begin(), pending_.end(), reply);
  if (it == pending_.end()) return false;  // its reply came meanwhile
  pending_.erase(it);
  return true;
}

void ServerInterface::StoreOffline(const std::string& orderId, bool isPublisher, const std::string& message) {
  try {
    MainDatabaseSession session;
    outbox::Store(session.Connection(), orderId, isPublisher, myclass->BrokerAccountId.Get(),
                  myclass->BrokerType.Get(), message);
  } catch (const std::exception&) {
    // The caller already reports the failure of the send; nothing more can be done here.
  }
}

bool ServerInterface::Authorize() {
  Log("Logging in Sarvelion account id: " + myclass->UserId.Get());
  bool success = false;
  switch (RoundTrip("authorize", service::LoginMessage(myclass->UserId.Get(), myclass->UserPassword.Get()),
                    success)) {
    case Outcome::Replied:
      if (success) Authorized = true;
      return success;
    case Outcome::TimedOut:
      Log("Authorize timed out. Check your internet connection");
      return false;
    case Outcome::SendFailed:
      return false;
  }
  return false;
}

ServerInterface::Outcome ServerInterface::PublishSignal(const std::string& signalText, uint64_t orderId,
                                                        const std::string& isPublisherText,
                                                        bool storeOffline) {
  bool success = false;
  const Outcome outcome = RoundTrip("sendmessagepublisher", service::SignalMessage(signalText), success);
  if (outcome == Outcome::TimedOut) {
    // The service most likely has it: sent again later, it would make every copier open a
    // second, late trade. So only a signal that could not be sent waits in the outbox.
    Log("SendMessagePublisher timed out. Check your internet connection");
  } else if (outcome == Outcome::SendFailed && storeOffline) {
    Log("SendMessagePublisher failed. Check your internet connection");
    StoreOffline(std::to_string(orderId), isPublisherText == "1", signalText);
  }
  return outcome;
}

bool ServerInterface::SendMessagePublisher(const std::string& signalText, uint64_t orderId,
                                           const std::string& isPublisherText, bool storeOffline) {
  return PublishSignal(signalText, orderId, isPublisherText, storeOffline) == Outcome::Replied;
}

bool ServerInterface::AddOpenOrder(const OrdersListView* order, const std::string& storedText,
                                   bool storeOffline, bool buildFromOrder) {
  if (buildFromOrder && !order) return false;
  const std::string text = buildFromOrder ? service::AddOpenOrderMessage(*order) : storedText;
  bool success = false;
  switch (RoundTrip("addopenorder", text, success)) {
    case Outcome::Replied:
      return true;
    case Outcome::TimedOut:
      // Kept all the same: the service keys reports by order id, so a second one does no harm.
      Log("AddOpenOrder timed out. Check your internet connection");
      break;
    case Outcome::SendFailed:
      if (storeOffline) Log("AddOpenOrder failed. Check your internet connection");
      break;
  }
  if (storeOffline && order) StoreOffline(order->OrderId, false, text);
  return false;
}

bool ServerInterface::AddHistoryOrder(const OrdersListView* order) {
  if (!order) return false;
  try {
    return Send(service::AddHistoryOrderMessage(*order));
  } catch (...) {
    return false;
  }
}

void ServerInterface::UpdateOpenOrder(const std::string& orderId, double openPrice, uint64_t endTime) {
  try {
    Send(service::UpdateOpenOrderMessage(orderId, openPrice, endTime));
  } catch (...) {
  }
}

void ServerInterface::GetHistoryOrder() {
  try {
    Send(service::HistoryListRequest(myclass->BrokerAccountId.Get()));
  } catch (...) {
  }
}

void ServerInterface::GetOpenOrder() {
  try {
    Send(service::OpenListRequest(myclass->BrokerAccountId.Get()));
  } catch (...) {
  }
}

void ServerInterface::GetAllCopyOrders() {
  try {
    bool success = false;
    RoundTrip("getallcopyorders",
              service::CopyListRequest(myclass->BrokerAccountId.Get(), myclass->BrokerType.Get()), success);
  } catch (...) {
  }
}

void ServerInterface::Ping() {
  try {
    Send(service::PingMessage());
  } catch (...) {
  }
}

void ServerInterface::Logout() {
  CloseFunctionType close = CloseFunction;
  if (close) close();
}

void ServerInterface::UploadLocalOpenOrder() {
  std::lock_guard upload(uploadMutex_);
  try {
    auto connection = MakeOwnConnection();
    connection->Open();
    const std::string broker = myclass->BrokerType.Get();
    const std::string account = myclass->BrokerAccountId.Get();
    for (const auto& row : outbox::Rows(*connection, broker, account)) {
      // A signal that reached the socket goes, answered or not (see PublishSignal); a report
      // stays until the service answered it.
      const bool sent = row.IsPublisher ? PublishSignal(row.Message, 0, "1", false) != Outcome::SendFailed
                                        : AddOpenOrder(nullptr, row.Message, false, false);
      // Deleted at once, so a failure later in the run neither loses nor repeats this row.
      if (sent) outbox::Delete(*connection, row.OrderId, row.IsPublisher, account, broker);
    }
    connection->Close();
  } catch (const std::exception&) {
    Log("Failed to upload local orders");
  }
}

bool replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}
