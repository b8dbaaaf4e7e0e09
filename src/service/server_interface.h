// ServerInterface: the link to the makers' service over the service socket module (ServerCon):
// login, order reports, order lists, signals, pings, and the outbox of unsent reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "concurrency/event.h"
#include "core/records.h"
#include "service/closed_reports.h"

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
  // The service answered the last login with a refusal (not a time-out or a failed send); cleared
  // by an accepted login.
  std::atomic<bool> LoginRefused{false};
  // The service socket is open (between OnOpen and OnClose).
  std::atomic<bool> Connected{false};
  // The module's exports, set by the main window at start-up (tests set fakes).
  std::atomic<ConnectFunctionType> ConnectFunction{nullptr};
  std::atomic<CloseFunctionType> CloseFunction{nullptr};
  std::atomic<SendFunctionType> SendFunction{nullptr};
  // Unix ms of the last socket open, ping reply or connect attempt of the supervisor.
  std::atomic<int64_t> LastActivityTime{0};
  // Counts the ping replies; the supervisor tells an unanswered ping by it.
  std::atomic<uint64_t> PingReplies{0};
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

  // The service login; waits for the "authorize" reply. A login accepted starts, on the pool, an
  // outbox upload and after it, while the broker session is up, the order-list requests: a list
  // asked before the open reports of the outbox went would not name their orders. One refused is
  // told to myclass->OnServiceLoginRefused. Sends nothing while the session's login is refused
  // (myclass->MaySendServiceLogin).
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
  // it), is kept in the outbox. Nothing goes when this run made that order's closed report
  // already: it waits in the outbox or in memory, or went. Every report, row and key of an order
  // is its own account's (BrokerAccountId), whichever account is active.
  bool AddHistoryOrder(const OrdersListView* order);
  // The closed report of an order that the open-order list of the login `listLogin` still names:
  // made as by AddHistoryOrder, and made again when it went on an earlier login only, since the
  // service would not list the order had it got that report.
  bool ReportListedClosed(const OrdersListView& order, uint64_t listLogin);
  // The accepted service logins of this run; each one counts as a login of its own.
  uint64_t LoginCount() const { return login_; }
  // Sends an order's open price and end time; while that order's open report queued by
  // QueueOpenOrder is not on the socket yet, the update is kept and goes right behind it.
  void UpdateOpenOrder(const std::string& orderId, double openPrice, uint64_t endTime);
  // The reports of the broker handlers, which run on threads others wait on (the UI thread, the
  // Quotex socket thread): each returns at once. In the order queued, a pool task stores the
  // report in the outbox (in memory when it cannot be stored) and an upload sends it; an open
  // report stays until the service answered it.
  // answeredBuy is the request id of the buy that bought the order, if any: its UnansweredBuy row
  // goes in the transaction that keeps the report in the outbox.
  void QueueOpenOrder(const OrdersListView& order, uint64_t answeredBuy = 0);
  void QueueHistoryOrder(const OrdersListView& order);
  void GetHistoryOrder();
  void GetOpenOrder();
  // Asks for the active account's open and closed orders again and waits, up to the service's
  // reply wait, until both lists came and Orders and History hold what they name. While the
  // session holds a service login (LoginHeld) that the socket does not have yet, it first waits
  // for it, as long as goOn says so. False when the lists were not read: no login is held, goOn
  // ended the wait, or a list did not come in time.
  bool RefreshOrderLists(const std::function<bool()>& goOn = {});
  // The session has a service login to send that the service has not refused: one is coming, at
  // the start or after an outage.
  static bool LoginHeld();
  // Asks for the copy orders and waits for the "getallcopyorders" reply.
  void GetAllCopyOrders();
  void Ping();
  void Logout();
  // Sends the outbox rows again while the service is logged in, deleting an open report once the
  // service answered it, a signal or a closed report once it was sent: the rows of the active
  // broker account, then the reports of the user's other accounts (each report names its account,
  // and the service login is the user's). An order's closed report waits while its open report
  // stays.
  void UploadLocalOpenOrder();
  // Stores in the outbox every open-order report still waiting for the service's answer, without
  // waiting for it: the exit path calls this, so a report never depends on the program staying up.
  void StoreWaitingReports();
  // Ends at once every request still waiting for the service's reply, and any sent meanwhile: at
  // exit the socket is closed and no reply can come. A report among them is kept in the outbox
  // (StoreWaitingReports); nothing is logged as timed out.
  void EndWaitingReplies();

  // Reports kept in memory because the outbox could not store them (tests read this).
  std::size_t HeldReportCount();
  // No queued report is being stored and no upload of the report road runs (tests wait for it
  // before they take the database away).
  bool ReportRoadIdle();
  // Tests only: forgets the queued and held reports, the unanswered open reports, the kept
  // updates, the closed reports made or sent and the account of the latest list request, as a new
  // process starts.
  void ForgetReportsForTests();

 private:
  // A message that waits in the outbox, with the account it was made for.
  struct OutboxEntry {
    std::string OrderId;
    bool IsPublisher = false;
    std::string Account;
    std::string Broker;
    std::string Message;
    // An open report of a bought order: the request id of its buy, whose UnansweredBuy row goes
    // when the report is kept (0: none).
    uint64_t AnsweredBuy = 0;
    // The same order, account and kind: the outbox keeps one of these.
    bool SameReport(const OutboxEntry& other) const;
  };
  struct PendingReply {
    std::string Type;
    concurrency::Event Done;
    bool Success = false;
    // No reply came: the wait was ended (EndWaitingReplies).
    bool Ended = false;
    // The report this reply answers, stored should the program end first.
    std::optional<OutboxEntry> Report;
  };
  enum class Outcome { Replied, TimedOut, SendFailed, Ended };

  // Sends text and waits for the next reply of replyType; success is that reply's "IsSuccess".
  // afterSend runs once the text is on the socket, before the wait.
  Outcome RoundTrip(const std::string& replyType, const std::string& text, bool& success,
                    std::optional<OutboxEntry> report = std::nullopt,
                    const std::function<void()>& afterSend = {});
  // The socket is open and logged in.
  bool Ready() const { return Connected && LoggedIn; }
  // An entry of the active broker account (a signal).
  static OutboxEntry Entry(const std::string& orderId, bool isPublisher, const std::string& message);
  // A report of that order: its own account's entry, whichever account is active.
  static OutboxEntry ReportEntry(const OrdersListView& order, const std::string& message);
  // Sends a closed report made now, or keeps it (see AddHistoryOrder).
  bool SendOrKeepClosed(const OutboxEntry& entry);
  // Hands text to the module; false when there is no module or it could not send.
  bool Send(const std::string& text);
  // Ends the oldest wait for a reply of that type.
  void CompleteReply(const std::string& type, bool success);
  bool DropReply(const std::shared_ptr<PendingReply>& reply);
  // Sends the closed report of an order that History holds, which the service still lists as open,
  // unless its closed report is on its way or went in this run.
  void ReportClosedAgain(const OrdersListView& closed, uint64_t listLogin);
  static service::ClosedReports::Key KeyOf(const OutboxEntry& entry);
  // Sends a closed report unless it went already in this run; true when it is (or was) sent.
  bool SendClosedReport(const OutboxEntry& entry);
  // Stores the entry in the outbox (an open report with the removal of its buy's row); the reason
  // when it could not.
  std::optional<std::string> StoreInOutbox(const OutboxEntry& entry);
  // An open report of that order and account was stored by this run: the service has not answered
  // it yet, or its row would be gone. One left by an earlier run may have been answered just before
  // the program ended.
  bool StoredThisRun(const std::string& account, const std::string& orderId);
  // Stores the entry; false when it could not. A failure is logged with its reason, and a report
  // that failed is held in memory until a later try stores or sends it.
  bool StoreOffline(const OutboxEntry& entry);
  void Unhold(const OutboxEntry& entry);
  // Stores what memory holds; the disk may allow it now.
  void StoreHeld();
  // Sends the held open (or closed) reports of the accounts given straight from memory, a closed
  // one only when no open report of its order stays; true when an open one was answered.
  bool SendHeld(bool closedReports, const std::set<std::string>& openStays,
                const std::set<std::pair<std::string, std::string>>& accounts);
  // An open report of that order, queued in this run, has not been answered yet.
  bool Unconfirmed(const std::string& orderId);
  // That order's open report is on the socket: the update kept for it goes right behind it.
  void OnSocket(const std::string& orderId);
  // Sends an open report of the outbox or of memory and waits for its answer; true when answered.
  bool DeliverOpenReport(const std::string& orderId, const std::string& message);
  // Queues an entry for the pool task that stores queued reports in their order, then uploads.
  void Enqueue(OutboxEntry entry);
  void DrainQueued();
  // An upload soon, on the pool; requests that meet a running upload make one more run after it.
  void RequestUpload();
  // Stores an entry that did not go because the service was not logged in; a login that came
  // meanwhile may have uploaded already, so it starts another upload.
  void Keep(const OutboxEntry& entry);
  // Whether a report of that entry's order waits in the outbox (read failures count as no).
  bool WaitsInOutbox(const OutboxEntry& entry);
  // Asks for the active account's lists and waits for both; true when both came on this login.
  bool ReadOrderLists();
  // Notes an order of the service's lists: it holds that order's open report.
  void NoteHeld(const OrdersListView& listed);
  // The service's lists named that order of that account: it holds the order's open report.
  bool ServiceHolds(const std::string& account, const std::string& orderId);
  // The active account's lists were read in full on the login the socket holds.
  bool ListsReadOnThisLogin(const std::string& account);
  // That order's open report needs no sending: the update kept for it goes now.
  void Confirmed(const std::string& orderId);
  // SendMessagePublisher with the outcome told apart, for the outbox upload.
  Outcome PublishSignal(const std::string& signalText, uint64_t orderId, const std::string& isPublisherText,
                        bool storeOffline);

  std::mutex pendingMutex_;
  std::deque<std::shared_ptr<PendingReply>> pending_;
  // One outbox upload at a time, so two runs never send the same row twice.
  std::mutex uploadMutex_;
  // The closed reports this run made or sent: each order's goes once per login.
  service::ClosedReports closedReports_;
  // Accepted logins so far: the login the socket holds now.
  std::atomic<uint64_t> login_{0};
  // The report road: reports queued by the broker handlers, those held in memory, the queued open
  // reports not answered and not sent yet, the update kept for each, and the upload requests.
  std::mutex roadMutex_;
  std::deque<OutboxEntry> queued_;
  bool draining_ = false;
  std::vector<OutboxEntry> held_;
  std::set<std::string> unconfirmed_;
  std::set<std::string> unsent_;
  std::map<std::string, std::string> waitingUpdates_;
  std::set<std::pair<std::string, std::string>> storedThisRun_;
  bool uploadWanted_ = false;
  bool uploading_ = false;
  // The account of the latest open-list and history-list request: a list that comes after a
  // switch to another account is not this account's.
  void NoteListRequest(const std::string& account);
  // No list was asked for, or the latest was asked for the account active now.
  bool ListIsCurrent();
  std::mutex listMutex_;
  std::optional<std::string> listAccount_;
  // The orders the service's lists named in this run, as {account, order id}: the service holds
  // their open reports, so an outbox row of one is not sent again.
  std::set<std::pair<std::string, std::string>> serviceHolds_;
  // By account, the login on which both its lists were last read in full.
  std::map<std::string, uint64_t> listsReadOn_;
  // Set while the socket holds an accepted login (RefreshOrderLists waits on it).
  concurrency::Event loggedInEvent_;
};

extern ServerInterface* ServerCon;

// Replaces the first occurrence of from in text by to; false (text unchanged) when from does
// not occur. An empty from inserts to at the start.
bool replace(std::string& text, const std::string& from, const std::string& to);
