// Stand-ins for the Quotex socket module and the service module in tests of the Quotex road:
// the module's exports record what is sent, and a thread of the "module" delivers the broker's
// messages to OnMessageCallback one at a time, in order, the way the socket module does.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/broker_session.h"
#include "brokers/http_client_broker.h"
#include "brokers/quotex_broker.h"
#include "brokers/quotex_callbacks.h"
#include "brokers/quotex_hooks.h"
#include "brokers/quotex_waits.h"
#include "concurrency/pool.h"
#include "core/closed_order_collection.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "service/server_interface.h"
#include "service/service_waits.h"
#include "support/pump.h"

namespace testsupport {

// The bytes of a binary frame as the module hands them over: two hex digits and a separator each.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
    hex.push_back(' ');
  }
  return hex;
}

// A binary attachment of socket.io over Engine.IO 3: the message-type byte 4, then the JSON.
inline std::string Attachment(const nlohmann::ordered_json& value) {
  return Hex("\x04" + value.dump());
}

// The order reply of the broker: exactly 23 members.
inline nlohmann::ordered_json OrderReply(uint64_t requestId, const std::string& id, const std::string& asset,
                                         int command, double openPrice, int64_t purchaseTime) {
  nlohmann::ordered_json reply = {{"id", id},
                                  {"uid", 700000001},
                                  {"requestId", requestId},
                                  {"asset", asset},
                                  {"command", command},
                                  {"amount", 10},
                                  {"profit", 8.5},
                                  {"purchaseTime", purchaseTime},
                                  {"openPrice", openPrice},
                                  {"closeTimestamp", purchaseTime + 60},
                                  {"isDemo", 1},
                                  {"optionType", 1},
                                  {"tournamentId", 0},
                                  {"currency", "USD"},
                                  {"accountBalance", 10000},
                                  {"percentProfit", 85},
                                  {"percentLoss", 100},
                                  {"openTimestamp", purchaseTime},
                                  {"closeTime", ""},
                                  {"openTime", ""},
                                  {"copyTicket", ""},
                                  {"closePrice", 0},
                                  {"uid2", 0}};
  return reply;
}

// A closed order of the broker's list: exactly 21 members.
inline nlohmann::ordered_json ClosedOrder(const std::string& id, double openPrice, double closePrice,
                                          double profit, int64_t closeTimestamp) {
  nlohmann::ordered_json order = {{"id", id},
                                  {"uid", 1},
                                  {"asset", "EURUSD"},
                                  {"command", 0},
                                  {"amount", 10},
                                  {"openPrice", openPrice},
                                  {"closePrice", closePrice},
                                  {"profit", profit},
                                  {"percentProfit", 85},
                                  {"percentLoss", 100},
                                  {"openTime", ""},
                                  {"closeTime", ""},
                                  {"openTimestamp", closeTimestamp - 60},
                                  {"closeTimestamp", closeTimestamp},
                                  {"isDemo", 1},
                                  {"tournamentId", 0},
                                  {"requestId", 1},
                                  {"currency", "USD"},
                                  {"accountBalance", 1},
                                  {"optionType", 1},
                                  {"copyTicket", ""}};
  return order;
}

// An instrument row of the broker's list (elements 1 code, 2 name, 4 decimals, 12 durations,
// 14 open, 18 and 19 payouts).
inline nlohmann::ordered_json InstrumentRow(const std::string& code, const std::string& name, int digits,
                                            bool open) {
  return {1, code, name, "currency", digits, 80, 60, 30, 3, 1, 0, 0, {{60}, {120}, {180}, {300}},
          0, open, 0,    0,          0,      85, 80, 0};
}

// 26 or more rows, so the list is recognised by its length.
inline nlohmann::ordered_json InstrumentList(std::vector<nlohmann::ordered_json> rows) {
  for (int i = static_cast<int>(rows.size()); i < 26; ++i)
    rows.push_back(InstrumentRow("SYM" + std::to_string(i), "SYM/" + std::to_string(i), 4, true));
  return nlohmann::ordered_json(rows);
}

class FakeQuotexModule {
 public:
  using Responder = std::function<void(const std::string& text)>;

  static FakeQuotexModule& Instance() {
    static FakeQuotexModule* module = new FakeQuotexModule;
    return *module;
  }

  // Installs the exports on QuotexCon and forgets what was sent.
  void Install() {
    std::lock_guard lock(mutex_);
    sent_.clear();
    responder_ = nullptr;
    connects_ = 0;
    onConnect_ = nullptr;
    QuotexCon->Send = &SendExport;
    QuotexCon->Connect = &ConnectExport;
  }

  // Called for every sent text on the sending thread; typically Deliver()s replies.
  void SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  void SetOnConnect(std::function<void()> onConnect) {
    std::lock_guard lock(mutex_);
    onConnect_ = std::move(onConnect);
  }

  // Queues one message of the broker for the module's thread.
  void Deliver(std::string data, bool binary) {
    {
      std::lock_guard lock(mutex_);
      inbox_.emplace_back(std::move(data), binary);
    }
    changed_.notify_all();
  }
  // Waits until the module's thread has handed over every queued message, pumping the UI thread.
  void Drain() {
    PumpUntil([this] {
      std::lock_guard lock(mutex_);
      return inbox_.empty() && !busy_;
    });
  }

  std::vector<std::string> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  int Connects() const {
    std::lock_guard lock(mutex_);
    return connects_;
  }

 private:
  FakeQuotexModule() : thread_([this] { Run(); }) { thread_.detach(); }

  static bool SendExport(const char* text) {
    FakeQuotexModule& self = Instance();
    Responder responder;
    {
      std::lock_guard lock(self.mutex_);
      self.sent_.emplace_back(text);
      responder = self.responder_;
    }
    if (responder) responder(text);
    return true;
  }
  static void ConnectExport() {
    FakeQuotexModule& self = Instance();
    std::function<void()> onConnect;
    {
      std::lock_guard lock(self.mutex_);
      ++self.connects_;
      onConnect = self.onConnect_;
    }
    if (onConnect) onConnect();
  }

  void Run() {
    for (;;) {
      std::pair<std::string, bool> message;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !inbox_.empty(); });
        message = std::move(inbox_.front());
        inbox_.pop_front();
        busy_ = true;
      }
      OnMessageCallback(message.first.c_str(), message.second);
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::string, bool>> inbox_;
  bool busy_ = false;
  std::vector<std::string> sent_;
  Responder responder_;
  std::function<void()> onConnect_;
  int connects_ = 0;
  std::thread thread_;
};

// The service module: opens at once, records every text, and answers the login and the order
// report as the service does.
class FakeServiceModule {
 public:
  static void Install(bool open = true) {
    std::lock_guard lock(Mutex());
    Sent().clear();
    State().connects = 0;
    State().acceptLogin = true;
    State().answerPings = true;
    ServerCon->SendFunction = &SendExport;
    ServerCon->ConnectFunction = &ConnectExport;
    ServerCon->Connected = open;
    // An open session counts as logged in; reports go out only on a logged-in socket.
    ServerCon->LoggedIn = open;
  }
  static void AcceptLogin(bool accept) {
    std::lock_guard lock(Mutex());
    State().acceptLogin = accept;
  }
  // false: pings go unanswered, as from a service that stopped reading and writing.
  static void AnswerPings(bool answer) {
    std::lock_guard lock(Mutex());
    State().answerPings = answer;
  }
  static int Connects() {
    std::lock_guard lock(Mutex());
    return State().connects;
  }
  static std::vector<nlohmann::json> Received(const std::string& type) {
    std::lock_guard lock(Mutex());
    std::vector<nlohmann::json> found;
    for (const auto& text : Sent()) {
      auto message = nlohmann::json::parse(text);
      if (message.value("Type", message.value("type", "")) == type) found.push_back(message);
    }
    return found;
  }

 private:
  struct Flags {
    int connects = 0;
    bool acceptLogin = true;
    bool answerPings = true;
  };
  // Never destroyed: pool tasks of the last test may still send while the program exits.
  static std::mutex& Mutex() {
    static auto* m = new std::mutex;
    return *m;
  }
  static std::vector<std::string>& Sent() {
    static auto* sent = new std::vector<std::string>;
    return *sent;
  }
  static Flags& State() {
    static auto* flags = new Flags;
    return *flags;
  }
  static void ConnectExport() {
    {
      std::lock_guard lock(Mutex());
      ++State().connects;
    }
    ServerCon->OnOpen();
  }
  static bool SendExport(const char* text) {
    bool accept = false;
    bool answerPings = false;
    {
      std::lock_guard lock(Mutex());
      Sent().emplace_back(text);
      accept = State().acceptLogin;
      answerPings = State().answerPings;
    }
    const auto message = nlohmann::json::parse(text);
    const std::string type = message.value("Type", message.value("type", ""));
    if (type == "addopenorder") ServerCon->OnMessage(R"({"Type":"addopenorder","IsSuccess":true})");
    if (type == "ping" && answerPings) ServerCon->OnMessage(R"({"Type":"ping"})");
    if (type == "authorize")
      ServerCon->OnMessage(accept ? R"({"Type":"authorize","IsSuccess":true})"
                                  : R"({"Type":"authorize","IsSuccess":false})");
    return true;
  }
};

// Resets the session state, the collections and the handler's flags for each test, and shortens
// the waits of the Quotex road and the service link.
class QuotexRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quotex::SetWaitDivisorForTests(20);
    service::SetWaitDivisorForTests(20);
    module_.Install();
    FakeServiceModule::Install();
    ServerCon->ForgetReportsForTests();
    myclass->BrokerConnected = true;
    myclass->AccountType = "Demo";
    myclass->BrokerType = "Quotex";
    myclass->BrokerAccountId = "qx-1";
    myclass->BrokerAccountType = "None";
    // The socket's connection, which its requests go on.
    session_ = BrokerSession::Begin("Quotex", "qx-1", "Demo");
    // The active account is signed in; its sign-in's session authorizes the socket.
    myclass->BrokerEmail = "trader@example.com";
    clientBroker->ForgetSignIns();
    clientBroker->Adopt({"31415926", "USD", "session-1", "trader@example.com"});
    myclass->IsPublisher = false;
    myclass->CurrentSymbol = "";
    myclass->CurrentSymbolValue = "";
    myclass->PriceLabel = nullptr;
    myclass->Charts = std::vector<ChartEx*>();
    myclass->PendingRequests.Clear();
    myclass->PendingHistory.Clear();
    myclass->QuotexReadyEvent.Reset();
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
    ClosedOrderModel->Clear();
    SymbolCollection->Clear();
    orderclose = false;
    balanceupdate = false;
    getchart = false;
    balance = 0;
    QuotexWindowHooks = QuotexHooks();
    // The broker's instruments, as the handler lists them.
    module_.Deliver(Attachment(InstrumentList({InstrumentRow("EURUSD", "EUR/USD", 5, true),
                                               InstrumentRow("EURUSD_otc", "EUR/USD (OTC)", 5, true),
                                               InstrumentRow("GBPJPY", "GBP/JPY", 3, false)})),
                    true);
    module_.Drain();
  }
  void TearDown() override {
    module_.Drain();
    // The reports a test queued go out before the next test looks at what the service got.
    concurrency::WaitForTasks(std::chrono::seconds(5));
    BrokerSession::EndCurrent("Quotex");
    QuotexWindowHooks = QuotexHooks();
    clientBroker->ForgetSignIns();
    quotex::SetWaitDivisorForTests(1);
    service::SetWaitDivisorForTests(1);
  }

  // Whether the test wrote this line (entries of earlier tests do not count).
  bool Logged(const std::string& source, const std::string& message) const {
    for (size_t i = logStart_; i < GundraLog->Entries.size(); ++i)
      if (GundraLog->Entries[i]->Source == source && GundraLog->Entries[i]->Message == message) return true;
    return false;
  }

  size_t logStart_ = GundraLog->Entries.size();
  std::shared_ptr<BrokerSession> session_;

  FakeQuotexModule& module_ = FakeQuotexModule::Instance();
};

}  // namespace testsupport
