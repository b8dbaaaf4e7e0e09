// Shared set-up of the service link's tests: a fresh data.db, a fake service module behind
// ServerCon, a fake Deriv feed behind DerivCon, empty order lists and log, short waits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "brokers/deriv_broker.h"
#include "brokers/fake_deriv_feed.h"
#include "concurrency/pool.h"
#include "core/closed_order_collection.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "db/connection.h"
#include "db/query.h"
#include "service/server_interface.h"
#include "service/service_waits.h"
#include "support/data_home.h"
#include "support/pump.h"
#include "sys/settings.h"

namespace testsupport {

// Stands in for the service module's exports. Each sent text is recorded; the responder's
// replies reach ServerCon->OnMessage from a pool thread, as the module calls back on its own.
struct FakeServiceModule {
  using Responder = std::function<std::vector<std::string>(const nlohmann::json& request)>;

  static FakeServiceModule& Get() {
    static FakeServiceModule module;
    return module;
  }
  void Reset(Responder r = nullptr) {
    std::lock_guard lock(mutex);
    sent.clear();
    responder = std::move(r);
    connects = 0;
    closes = 0;
    openOnConnect = false;
  }
  std::vector<std::string> Sent() {
    std::lock_guard lock(mutex);
    return sent;
  }
  // The sent messages whose "Type" (or "type") is type.
  std::vector<nlohmann::ordered_json> SentOfType(const std::string& type) {
    std::vector<nlohmann::ordered_json> found;
    for (const auto& text : Sent()) {
      auto m = nlohmann::ordered_json::parse(text);
      if (m.value("Type", m.value("type", "")) == type) found.push_back(m);
    }
    return found;
  }

  // Like the module, refuses to send while no session is open.
  static bool Send(const char* text) {
    if (!ServerCon->Connected) return false;
    auto& self = Get();
    Responder r;
    {
      std::lock_guard lock(self.mutex);
      self.sent.emplace_back(text);
      r = self.responder;
    }
    if (!r) return true;
    auto replies = r(nlohmann::json::parse(text));
    if (replies.empty()) return true;
    concurrency::RunTask([replies] {
      for (const auto& reply : replies) ServerCon->OnMessage(reply);
    });
    return true;
  }
  static void Connect() {
    std::lock_guard lock(Get().mutex);
    ++Get().connects;
    if (Get().openOnConnect) concurrency::RunTask([] { ServerCon->OnOpen(); });
  }
  static void Close() {
    std::lock_guard lock(Get().mutex);
    ++Get().closes;
  }

  std::mutex mutex;
  std::vector<std::string> sent;
  Responder responder;
  int connects = 0;
  int closes = 0;
  bool openOnConnect = false;
};

// An open Quotex order of the fixture's account.
inline OrdersListView SampleOrder(const std::string& id) {
  OrdersListView o;
  o.OrderId = id;
  o.BrokerAccountId = "acc-1";
  o.Symbol = "EUR/USD";
  o.SymbolValue = "EURUSD";
  o.Type = "Up";
  o.Amount = 1;
  o.StartEpoch = o.EndEpoch = 1700000000;
  return o;
}

// A reply of the service as text.
inline std::string Reply(const std::string& type, bool success) {
  return nlohmann::ordered_json{{"Type", type}, {"IsSuccess", success}}.dump();
}

// Whether the log holds that entry (UI thread).
inline bool Logged(const std::string& source, const std::string& message) {
  for (const auto& e : GundraLog->Entries)
    if (e->Source == source && e->Message == message) return true;
  return false;
}
inline int CountLogged(const std::string& message) {
  int n = 0;
  for (const auto& e : GundraLog->Entries) n += e->Message == message ? 1 : 0;
  return n;
}

inline int64_t CountRows(db::Connection& connection, const std::string& sql) {
  db::Query q(connection);
  q.SetSQL(sql);
  int64_t rows = 0;
  for (q.Open(); !q.Eof(); q.Next()) ++rows;
  return rows;
}

class ServiceTest : public ::testing::Test {
 protected:
  // Waits are divided by this: 10 s become 500 ms.
  static constexpr int kWaitDivisor = 20;

  void SetUp() override {
    home_.emplace("sarvelion-service-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_TRUE(home_->Ready()) << home_->Error();

    service::SetWaitDivisorForTests(kWaitDivisor);
    FakeServiceModule::Get().Reset();
    ServerCon->SendFunction = &FakeServiceModule::Send;
    ServerCon->ConnectFunction = &FakeServiceModule::Connect;
    ServerCon->CloseFunction = &FakeServiceModule::Close;
    ServerCon->Connected = true;
    ServerCon->Authorized = false;
    // A logged-in service unless a test says otherwise.
    ServerCon->LoggedIn = true;
    ServerCon->ForgetReportsForTests();

    DerivCon->SendFunction = deriv_.Sender();
    DerivCon->ReplyTimeout = std::chrono::milliseconds(10000 / kWaitDivisor);
    // The Deriv connection that copied buys and contract requests go on.
    derivSession_ = BrokerSession::Begin("Binary", "CR900001", "Demo", 1089);

    myclass->UserId = std::string("trader@example.com");
    myclass->UserPassword = std::string("pa'ss");
    myclass->BrokerType = std::string("Quotex");
    myclass->BrokerAccountId = std::string("acc-1");
    myclass->IsPublisher = false;
    // No broker session: a login asks for no order lists unless a test says so.
    myclass->BrokerConnected = false;
    myclass->CopierCol = std::vector<std::string>{};
    myclass->CopyTradingEnabled = true;
    myclass->SourcePublisher = true;
    myclass->FixedAmountEnabled = true;
    myclass->FixedAmount = 10;
    myclass->PercentageAmount = 2;
    myclass->Balance = 0;
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
    ClosedOrderModel->Clear();
    GundraLog->Entries.clear();
  }

  void TearDown() override {
    // The reports the test queued reach the fake, and the tasks it started (those the replies
    // started too: a copied buy still storing its order, say) finish, before the next test changes
    // the session and before the database they use goes.
    PumpUntil([] { return ServerCon->ReportRoadIdle(); }, std::chrono::seconds(5));
    EXPECT_TRUE(FinishBackgroundTasks());
    myclass->Database = nullptr;
    ServerCon->SendFunction = nullptr;
    ServerCon->ConnectFunction = nullptr;
    ServerCon->CloseFunction = nullptr;
    ServerCon->Connected = false;
    ServerCon->LoggedIn = false;
    derivSession_->End();
    DerivCon->SendFunction = nullptr;
    FakeServiceModule::Get().Reset();
    service::SetWaitDivisorForTests(1);
    home_.reset();
  }

  FakeServiceModule& Module() { return FakeServiceModule::Get(); }
  int64_t OutboxRows() {
    MainDatabaseSession session;
    return CountRows(session.Connection(), "SELECT * FROM LocalOrder");
  }

  std::optional<PreparedDataHome> home_;
  FakeDerivFeed deriv_;
  std::shared_ptr<BrokerSession> derivSession_;
};

}  // namespace testsupport
