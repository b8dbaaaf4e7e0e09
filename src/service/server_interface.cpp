// ServerInterface: requests to the service, replies matched to their waits, the outbox path.
#include "service/server_interface.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "brokers/unanswered_buys.h"
#include "concurrency/pool.h"
#include "core/crash_points.h"
#include "core/database_statements.h"
#include "core/json_read.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "db/connection.h"
#include "db/query.h"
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
// An element that names another broker account is left out: the list came for the account
// active before a switch. One that names none is the account's the list was asked for.
std::vector<OrdersListView> ListedOrders(const service::Json& message) {
  const auto list = service::Json::parse(message.at("Message").get<std::string>());
  const std::string account = myclass->BrokerAccountId.Get();
  std::vector<OrdersListView> orders;
  for (const auto& element : list) {
    auto order = service::OrderFromList(element);
    if (!order || (!order->BrokerAccountId.empty() && order->BrokerAccountId != account)) continue;
    order->BrokerAccountId = account;
    orders.push_back(std::move(*order));
  }
  return orders;
}

// The broker of one of the user's accounts: the active one's, else the stored account's of that
// id (the active broker when no account of the user has that id).
std::string BrokerOf(const std::string& account) {
  if (account == myclass->BrokerAccountId.Get()) return myclass->BrokerType.Get();
  for (const AccountInfo& info : myclass->Accounts.Get())
    if (info.AccountId == account && !info.Broker.empty()) return info.Broker;
  return myclass->BrokerType.Get();
}

// The user's broker accounts as {broker, account}: the active one first, then the others stored
// for the user, each once. Raises db::Error when they cannot be read.
std::vector<std::pair<std::string, std::string>> UserAccounts(db::Connection& connection) {
  std::vector<std::pair<std::string, std::string>> accounts{
      {myclass->BrokerType.Get(), myclass->BrokerAccountId.Get()}};
  db::Query query(connection);
  query.SetSQL(statements::kAccountSelectByUser);
  query.BindText("useremail", myclass->UserId.Get());
  for (query.Open(); !query.Eof(); query.Next()) {
    std::pair<std::string, std::string> account{query.FieldByName("broker").AsString(),
                                                query.FieldByName("accountid").AsString()};
    if (std::find(accounts.begin(), accounts.end(), account) == accounts.end())
      accounts.push_back(std::move(account));
  }
  query.Close();
  return accounts;
}

bool IsClosedReport(const std::string& message) {
  return outbox::KindOf(false, message) == outbox::Kind::ClosedReport;
}

}  // namespace

void ServerInterface::Connect(const std::string&) {
  try {
    Connected = false;
    loggedInEvent_.Reset();
    LoggedIn = false;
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
  loggedInEvent_.Reset();
  LoggedIn = false;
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
      if (success && ListIsCurrent()) {
        // The login this list came on: a closed report that went on an earlier one died with it.
        const uint64_t login = login_;
        for (auto& listed : ListedOrders(*message)) {
          NoteHeld(listed);
          listed.ExpectedProfit = 0;
          listed.StartEpoch = 0;
          listed.EndEpoch = 0;
          const std::string orderId = listed.OrderId;
          // An order that History holds is final: it never goes back into Orders.
          if (OrdersListView closed = OrderViewModelHistory->Get(orderId); closed.Found) {
            OrderViewModel->Remove(orderId);
            ReportClosedAgain(closed, login);
            continue;
          }
          auto owned = std::make_unique<OrdersListView>(std::move(listed));
          OrderViewModel->Add(owned);
          concurrency::RunTask([orderId, login] { service::ReconcileOpenOrder(orderId, login); });
        }
      }
    } else if (type == "gethistoryorder") {
      if (success && ListIsCurrent()) {
        for (auto& listed : ListedOrders(*message)) {
          NoteHeld(listed);
          const std::string orderId = listed.OrderId;
          auto owned = std::make_unique<OrdersListView>(std::move(listed));
          OrderViewModelHistory->Add(owned);
          OrderViewModel->Remove(orderId);
        }
      }
      myclass->ServiceReplySuccess = success;
    } else if (type == "sendmessagepublisher") {
      concurrency::RunTask([message] { service::RunSignalTask(*message); });
    } else if (type == "getallcopyorders") {
      concurrency::RunTask([message] { service::RunCopyListTask(*message); });
    } else if (type == "ping") {
      LastActivityTime = static_cast<int64_t>(sys::UnixMilliseconds());
      ++PingReplies;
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
                                                    bool& success, std::optional<OutboxEntry> report,
                                                    const std::function<void()>& afterSend) {
  auto reply = std::make_shared<PendingReply>();
  reply->Type = replyType;
  reply->Report = std::move(report);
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
  if (afterSend) afterSend();
  if (!reply->Done.WaitFor(service::Scaled(service::kReplyTimeout)) && DropReply(reply)) {
    myclass->ServiceReplySuccess = false;
    return Outcome::TimedOut;
  }
  std::lock_guard lock(pendingMutex_);
  if (reply->Ended) return Outcome::Ended;
  success = reply->Success;
  return Outcome::Replied;
}

void ServerInterface::EndWaitingReplies() {
  std::lock_guard lock(pendingMutex_);
  for (const auto& reply : pending_) {
    reply->Ended = true;
    reply->Done.Set();
  }
  pending_.clear();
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

ServerInterface::OutboxEntry ServerInterface::Entry(const std::string& orderId, bool isPublisher,
                                                    const std::string& message) {
  return {orderId, isPublisher, myclass->BrokerAccountId.Get(), myclass->BrokerType.Get(), message};
}

ServerInterface::OutboxEntry ServerInterface::ReportEntry(const OrdersListView& order,
                                                          const std::string& message) {
  // An order that names no account is the active account's (its records all name one).
  const std::string account =
      order.BrokerAccountId.empty() ? myclass->BrokerAccountId.Get() : order.BrokerAccountId;
  return {order.OrderId, false, account, BrokerOf(account), message};
}

bool ServerInterface::OutboxEntry::SameReport(const OutboxEntry& other) const {
  return OrderId == other.OrderId && IsPublisher == other.IsPublisher && Account == other.Account &&
         Broker == other.Broker && IsClosedReport(Message) == IsClosedReport(other.Message);
}

std::optional<std::string> ServerInterface::StoreInOutbox(const OutboxEntry& entry) {
  const auto store = [&entry](db::Connection& connection) {
    outbox::Store(connection, entry.OrderId, entry.IsPublisher, entry.Account, entry.Broker, entry.Message);
  };
  try {
    // A bought order's report and the removal of its buy's row: one transaction, so that a kill
    // leaves the buy to look up or the report to send, never neither.
    std::optional<std::string> failure;
    if (entry.AnsweredBuy != 0) {
      failure = unanswered::ForgetWith(entry.Broker, entry.AnsweredBuy, store);
    } else {
      MainDatabaseSession session;
      store(session.Connection());
    }
    if (!failure && !entry.IsPublisher && !IsClosedReport(entry.Message)) {
      std::lock_guard lock(roadMutex_);
      storedThisRun_.insert({entry.Account, entry.OrderId});
    }
    return failure;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string("unknown error");
  }
}

bool ServerInterface::StoreOffline(const OutboxEntry& entry) {
  const auto failure = StoreInOutbox(entry);
  if (!failure) return true;
  // A signal that could not be stored is lost: sent late it would open late copies. A report is
  // held in memory until the disk or the service allows; it is logged once.
  bool held = false;
  if (!entry.IsPublisher) {
    std::lock_guard lock(roadMutex_);
    held = std::any_of(held_.begin(), held_.end(), [&](const OutboxEntry& e) { return e.SameReport(entry); });
    if (!held) held_.push_back(entry);
  }
  if (!held) Log("Failed to store local order " + entry.OrderId + ": " + *failure);
  return false;
}

void ServerInterface::Unhold(const OutboxEntry& entry) {
  std::lock_guard lock(roadMutex_);
  held_.erase(
      std::remove_if(held_.begin(), held_.end(), [&](const OutboxEntry& e) { return e.SameReport(entry); }),
      held_.end());
}

void ServerInterface::StoreHeld() {
  std::vector<OutboxEntry> held;
  {
    std::lock_guard lock(roadMutex_);
    held = held_;
  }
  for (const auto& entry : held) {
    if (StoreInOutbox(entry)) return;
    Unhold(entry);
  }
}

bool ServerInterface::SendHeld(bool closedReports, const std::set<std::string>& openStays,
                               const std::set<std::pair<std::string, std::string>>& accounts) {
  std::vector<OutboxEntry> held;
  {
    std::lock_guard lock(roadMutex_);
    for (const auto& entry : held_)
      if (accounts.count({entry.Broker, entry.Account}) && IsClosedReport(entry.Message) == closedReports)
        held.push_back(entry);
  }
  bool confirmed = false;
  for (const auto& entry : held) {
    bool sent = false;
    if (!closedReports) {
      if (ServiceHolds(entry.Account, entry.OrderId)) {
        Confirmed(entry.OrderId);
        sent = true;
      } else {
        sent = DeliverOpenReport(entry.OrderId, entry.Message);
      }
      confirmed = confirmed || sent;
      // Never kept, but delivered: its buy needs no lookup any more.
      if (sent && entry.AnsweredBuy != 0) unanswered::Forget(entry.Broker, entry.AnsweredBuy);
    } else {
      sent = !openStays.count(entry.OrderId) && !Unconfirmed(entry.OrderId) && Ready() &&
             SendClosedReport(entry);
    }
    if (sent) Unhold(entry);
  }
  return confirmed;
}

std::size_t ServerInterface::HeldReportCount() {
  std::lock_guard lock(roadMutex_);
  return held_.size();
}

bool ServerInterface::ReportRoadIdle() {
  std::lock_guard lock(roadMutex_);
  return !draining_ && !uploading_;
}

void ServerInterface::ForgetReportsForTests() {
  std::lock_guard lock(roadMutex_);
  queued_.clear();
  held_.clear();
  unconfirmed_.clear();
  unsent_.clear();
  waitingUpdates_.clear();
  storedThisRun_.clear();
  closedReports_.Clear();
  std::lock_guard lists(listMutex_);
  listAccount_.reset();
  serviceHolds_.clear();
  listsReadOn_.clear();
}

bool ServerInterface::Unconfirmed(const std::string& orderId) {
  std::lock_guard lock(roadMutex_);
  return unconfirmed_.count(orderId) > 0;
}

void ServerInterface::OnSocket(const std::string& orderId) {
  std::string update;
  {
    std::lock_guard lock(roadMutex_);
    unsent_.erase(orderId);
    auto it = waitingUpdates_.find(orderId);
    if (it == waitingUpdates_.end()) return;
    update = std::move(it->second);
    waitingUpdates_.erase(it);
  }
  try {
    Send(update);
  } catch (...) {
  }
}

bool ServerInterface::DeliverOpenReport(const std::string& orderId, const std::string& message) {
  bool success = false;
  switch (RoundTrip("addopenorder", message, success, std::nullopt, [&] { OnSocket(orderId); })) {
    case Outcome::Replied: {
      std::lock_guard lock(roadMutex_);
      unconfirmed_.erase(orderId);
      return true;
    }
    case Outcome::TimedOut:
      Log("AddOpenOrder timed out. Check your internet connection");
      return false;
    case Outcome::SendFailed:
    case Outcome::Ended:
      return false;
  }
  return false;
}

void ServerInterface::Enqueue(OutboxEntry entry) {
  {
    std::lock_guard lock(roadMutex_);
    queued_.push_back(std::move(entry));
    if (draining_) return;
    draining_ = true;
  }
  concurrency::RunTask([this] { DrainQueued(); });
}

void ServerInterface::DrainQueued() {
  for (;;) {
    std::deque<OutboxEntry> batch;
    {
      std::lock_guard lock(roadMutex_);
      if (queued_.empty()) {
        draining_ = false;
        return;
      }
      batch.swap(queued_);
    }
    for (const auto& entry : batch) {
      if (!Ready() && !IsClosedReport(entry.Message))
        Log("AddOpenOrder failed. Check your internet connection");
      StoreOffline(entry);
    }
    RequestUpload();
  }
}

void ServerInterface::RequestUpload() {
  {
    std::lock_guard lock(roadMutex_);
    uploadWanted_ = true;
    if (uploading_) return;
    uploading_ = true;
  }
  concurrency::RunTask([this] {
    for (;;) {
      {
        std::lock_guard lock(roadMutex_);
        if (!uploadWanted_) {
          uploading_ = false;
          return;
        }
        uploadWanted_ = false;
      }
      UploadLocalOpenOrder();
    }
  });
}

void ServerInterface::QueueOpenOrder(const OrdersListView& order, uint64_t answeredBuy) {
  std::string text;
  try {
    text = service::AddOpenOrderMessage(order);
  } catch (...) {
    return;
  }
  {
    // Marked before the report is stored, so that a closed report or an update made meanwhile
    // waits behind it.
    std::lock_guard lock(roadMutex_);
    unconfirmed_.insert(order.OrderId);
    unsent_.insert(order.OrderId);
  }
  OutboxEntry entry = ReportEntry(order, text);
  entry.AnsweredBuy = answeredBuy;
  Enqueue(std::move(entry));
}

void ServerInterface::QueueHistoryOrder(const OrdersListView& order) {
  std::string text;
  try {
    text = service::AddHistoryOrderMessage(order);
  } catch (...) {
    return;
  }
  OutboxEntry entry = ReportEntry(order, text);
  if (!closedReports_.Claim(KeyOf(entry))) return;
  Enqueue(std::move(entry));
}

void ServerInterface::Keep(const OutboxEntry& entry) {
  StoreOffline(entry);
  if (Ready()) RequestUpload();
}

bool ServerInterface::WaitsInOutbox(const OutboxEntry& entry) {
  try {
    MainDatabaseSession session;
    return outbox::HoldsReport(session.Connection(), entry.OrderId, entry.Broker, entry.Account);
  } catch (const std::exception&) {
    return false;
  }
}

void ServerInterface::StoreWaitingReports() {
  std::vector<OutboxEntry> waiting;
  {
    std::lock_guard lock(pendingMutex_);
    for (const auto& reply : pending_)
      if (reply->Report) waiting.push_back(*reply->Report);
  }
  {
    // Queued reports not stored yet, and those memory holds: the disk may take them now.
    std::lock_guard lock(roadMutex_);
    waiting.insert(waiting.end(), queued_.begin(), queued_.end());
    waiting.insert(waiting.end(), held_.begin(), held_.end());
  }
  for (const auto& entry : waiting)
    if (StoreOffline(entry)) Unhold(entry);
}

void ServerInterface::ReportClosedAgain(const OrdersListView& closed, uint64_t listLogin) {
  // Off the module's callback thread: the report may read the outbox or start an upload.
  // Nothing goes when the order's closed report is on its way or went on this login.
  concurrency::RunTask([closed, listLogin] { ServerCon->ReportListedClosed(closed, listLogin); });
}

service::ClosedReports::Key ServerInterface::KeyOf(const OutboxEntry& entry) {
  return {entry.Broker, entry.Account, entry.OrderId};
}

bool ServerInterface::SendClosedReport(const OutboxEntry& entry) {
  const auto key = KeyOf(entry);
  if (!closedReports_.BeginSend(key, login_)) return true;
  bool sent = false;
  try {
    sent = Send(entry.Message);
  } catch (...) {
    sent = false;
  }
  if (!sent) closedReports_.SendFailed(key);
  return sent;
}

bool ServerInterface::Authorize() {
  if (!myclass->MaySendServiceLogin()) return false;
  const std::string userId = myclass->UserId.Get();
  const std::string password = myclass->UserPassword.Get();
  Log("Logging in Sarvelion account id: " + userId);
  bool success = false;
  switch (RoundTrip("authorize", service::LoginMessage(userId, password), success)) {
    case Outcome::Replied:
      LoginRefused = !success;
      if (success) {
        ++login_;
        Authorized = true;
        LoggedIn = true;
        loggedInEvent_.Set();
        // Whatever waited while the service was away goes now, not only at the next broker sign-in;
        // the order lists of a broker session that is up are asked for behind it, so that the
        // open-order list names the orders whose open reports the outbox held (a start after a
        // kill finds them settled only through that list).
        concurrency::RunTask([this] {
          UploadLocalOpenOrder();
          if (!myclass->BrokerConnected) return;
          GetHistoryOrder();
          GetOpenOrder();
          GetAllCopyOrders();
        });
      } else {
        loggedInEvent_.Reset();
        LoggedIn = false;
        if (Static::LoginRefusedHook refused = myclass->OnServiceLoginRefused)
          refused(userId, password, "Sarvelion invalid login");
      }
      return success;
    case Outcome::TimedOut:
      Log("Authorize timed out. Check your internet connection");
      return false;
    case Outcome::SendFailed:
    case Outcome::Ended:
      return false;
  }
  return false;
}

ServerInterface::Outcome ServerInterface::PublishSignal(const std::string& signalText, uint64_t orderId,
                                                        const std::string& isPublisherText,
                                                        bool storeOffline) {
  if (storeOffline && !Ready()) {
    Log("SendMessagePublisher failed. Check your internet connection");
    Keep(Entry(std::to_string(orderId), isPublisherText == "1", signalText));
    return Outcome::SendFailed;
  }
  bool success = false;
  const Outcome outcome = RoundTrip("sendmessagepublisher", service::SignalMessage(signalText), success);
  if (outcome == Outcome::TimedOut) {
    // The service most likely has it: sent again later, it would make every copier open a
    // second, late trade. So only a signal that could not be sent waits in the outbox.
    Log("SendMessagePublisher timed out. Check your internet connection");
  } else if (outcome == Outcome::SendFailed && storeOffline) {
    Log("SendMessagePublisher failed. Check your internet connection");
    StoreOffline(Entry(std::to_string(orderId), isPublisherText == "1", signalText));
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
  std::optional<OutboxEntry> entry;
  if (storeOffline && order) entry = ReportEntry(*order, text);
  if (entry && !Ready()) {
    Log("AddOpenOrder failed. Check your internet connection");
    Keep(*entry);
    return false;
  }
  bool success = false;
  switch (RoundTrip("addopenorder", text, success, entry)) {
    case Outcome::Replied:
      return true;
    case Outcome::TimedOut:
      // Kept all the same: the service keys reports by order id, so a second one does no harm.
      Log("AddOpenOrder timed out. Check your internet connection");
      break;
    case Outcome::SendFailed:
      if (storeOffline) Log("AddOpenOrder failed. Check your internet connection");
      break;
    case Outcome::Ended:
      break;
  }
  if (entry) StoreOffline(*entry);
  return false;
}

bool ServerInterface::AddHistoryOrder(const OrdersListView* order) {
  if (!order) return false;
  std::string text;
  try {
    text = service::AddHistoryOrderMessage(*order);
  } catch (...) {
    return false;
  }
  const OutboxEntry entry = ReportEntry(*order, text);
  // One closed report per order: a second one (the reconciliation's, say, while the first waits
  // in the outbox or went a moment ago) would reach the service twice.
  if (!closedReports_.Claim(KeyOf(entry))) return false;
  return SendOrKeepClosed(entry);
}

bool ServerInterface::ReportListedClosed(const OrdersListView& order, uint64_t listLogin) {
  std::string text;
  try {
    text = service::AddHistoryOrderMessage(order);
  } catch (...) {
    return false;
  }
  const OutboxEntry entry = ReportEntry(order, text);
  const auto key = KeyOf(entry);
  if (!closedReports_.Claim(key) && !closedReports_.ClaimAgain(key, listLogin)) return false;
  return SendOrKeepClosed(entry);
}

bool ServerInterface::SendOrKeepClosed(const OutboxEntry& entry) {
  bool sent = false;
  if (Ready() && !Unconfirmed(entry.OrderId) && !WaitsInOutbox(entry)) sent = SendClosedReport(entry);
  if (!sent) Keep(entry);
  return sent;
}

void ServerInterface::UpdateOpenOrder(const std::string& orderId, double openPrice, uint64_t endTime) {
  try {
    std::string text = service::UpdateOpenOrderMessage(orderId, openPrice, endTime);
    {
      // The service cannot place an update of an order it has not been told of yet.
      std::lock_guard lock(roadMutex_);
      if (unsent_.count(orderId)) {
        waitingUpdates_[orderId] = std::move(text);
        return;
      }
    }
    Send(text);
  } catch (...) {
  }
}

void ServerInterface::NoteListRequest(const std::string& account) {
  std::lock_guard lock(listMutex_);
  listAccount_ = account;
}

bool ServerInterface::ListIsCurrent() {
  std::lock_guard lock(listMutex_);
  return !listAccount_ || *listAccount_ == myclass->BrokerAccountId.Get();
}

void ServerInterface::GetHistoryOrder() {
  try {
    const std::string account = myclass->BrokerAccountId.Get();
    NoteListRequest(account);
    Send(service::HistoryListRequest(account));
  } catch (...) {
  }
}

void ServerInterface::GetOpenOrder() {
  try {
    const std::string account = myclass->BrokerAccountId.Get();
    NoteListRequest(account);
    Send(service::OpenListRequest(account));
  } catch (...) {
  }
}

bool ServerInterface::LoginHeld() {
  return !myclass->UserId.Get().empty() && myclass->MaySendServiceLogin();
}

bool ServerInterface::RefreshOrderLists(const std::function<bool()>& goOn) {
  // A login that is coming (the start's, or the one after an outage) is waited for: without the
  // service's lists, what it holds would be taken for new.
  while (!Ready()) {
    if (!LoginHeld() || (goOn && !goOn())) return false;
    // In slices, so that goOn is asked again while the service stays away.
    loggedInEvent_.WaitFor(service::Scaled(service::kLoginWaitSlice));
  }
  return ReadOrderLists();
}

bool ServerInterface::ReadOrderLists() {
  if (!Ready()) return false;
  const std::string account = myclass->BrokerAccountId.Get();
  const uint64_t login = login_;
  // Each list is in Orders or History before its wait ends: the handler takes it in first.
  const auto refresh = [this, &account](const char* type, std::string (*request)(const std::string&)) {
    bool success = false;
    try {
      NoteListRequest(account);
      return RoundTrip(type, request(account), success) == Outcome::Replied && success;
    } catch (...) {
      return false;
    }
  };
  if (!refresh("gethistoryorder", service::HistoryListRequest) ||
      !refresh("getopenorder", service::OpenListRequest))
    return false;
  std::lock_guard lock(listMutex_);
  listsReadOn_[account] = login;
  return true;
}

void ServerInterface::NoteHeld(const OrdersListView& listed) {
  std::lock_guard lock(listMutex_);
  serviceHolds_.insert({listed.BrokerAccountId, listed.OrderId});
}

bool ServerInterface::ServiceHolds(const std::string& account, const std::string& orderId) {
  std::lock_guard lock(listMutex_);
  return serviceHolds_.count({account, orderId}) > 0;
}

bool ServerInterface::StoredThisRun(const std::string& account, const std::string& orderId) {
  std::lock_guard lock(roadMutex_);
  return storedThisRun_.count({account, orderId}) > 0;
}

bool ServerInterface::ListsReadOnThisLogin(const std::string& account) {
  std::lock_guard lock(listMutex_);
  const auto it = listsReadOn_.find(account);
  return it != listsReadOn_.end() && it->second == login_;
}

void ServerInterface::Confirmed(const std::string& orderId) {
  {
    std::lock_guard lock(roadMutex_);
    unconfirmed_.erase(orderId);
  }
  OnSocket(orderId);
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
  // What memory holds goes into the outbox first, whenever the disk allows it now.
  StoreHeld();
  // A service that is not logged in would refuse every row; the next login uploads.
  if (!Ready()) return;
  // Orders whose open report stays: their closed report must not overtake it.
  std::set<std::string> openStays;
  // The accounts whose rows this run went through (the active one, should the rest fail).
  std::set<std::pair<std::string, std::string>> accounts{
      {myclass->BrokerType.Get(), myclass->BrokerAccountId.Get()}};
  try {
    auto connection = MakeOwnConnection();
    connection->Open();
    const auto userAccounts = UserAccounts(*connection);
    accounts.insert(userAccounts.begin(), userAccounts.end());
    for (const auto& [broker, account] : userAccounts) {
      const bool active = std::pair(broker, account) == userAccounts.front();
      // Whether the active account's lists were read on this login: asked for at the first open
      // report an earlier run left, which the service may have answered just before a kill.
      std::optional<bool> listsRead;
      for (const auto& row : outbox::Rows(*connection, broker, account)) {
        bool sent = false;
        const bool unsure =
            row.Type == outbox::Kind::OpenReport && active && !StoredThisRun(account, row.OrderId);
        if (unsure && !listsRead) listsRead = ListsReadOnThisLogin(account) || ReadOrderLists();
        switch (row.Type) {
          case outbox::Kind::Signal:
            // A signal goes only while its account is active: its publisher id is that account's.
            // One that reached the socket goes, answered or not (see PublishSignal).
            sent = active && PublishSignal(row.Message, 0, "1", false) != Outcome::SendFailed;
            break;
          case outbox::Kind::OpenReport:
            // An order the service lists has its report: the row goes unsent. A row an earlier run
            // left for the active account waits for its lists; other accounts' lists are not asked
            // for, and their rows go as they are.
            if (ServiceHolds(account, row.OrderId)) {
              Confirmed(row.OrderId);
              sent = true;
              break;
            }
            // A report stays until the service answered it.
            sent = (!unsure || *listsRead) && DeliverOpenReport(row.OrderId, row.Message);
            if (sent) crashpoints::Reached(crashpoints::Point::OpenReportAnswered);
            if (!sent) openStays.insert(row.OrderId);
            break;
          case outbox::Kind::ClosedReport:
            // The service does not answer closed reports: one sent on a logged-in socket went. One
            // whose open report, queued in this run, is not answered yet waits behind it.
            sent = !openStays.count(row.OrderId) && !Unconfirmed(row.OrderId) && Ready() &&
                   SendClosedReport({row.OrderId, false, account, broker, row.Message});
            break;
        }
        // Deleted at once, so a failure later in the run neither loses nor repeats this row.
        if (sent) outbox::Delete(*connection, row.RowId);
      }
    }
    connection->Close();
  } catch (const std::exception&) {
    Log("Failed to upload local orders");
  }
  // Reports the disk would not take go straight from memory; a closed report stored meanwhile
  // behind an open one answered here goes in one more run.
  if (SendHeld(false, openStays, accounts)) RequestUpload();
  SendHeld(true, openStays, accounts);
}

bool replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}
