// The reconciliation task: a listed Deriv order that the broker reports closed moves to the
// history once; an open one, or one whose contract lookup fails, stays.
#include "service/order_sync.h"

#include <gtest/gtest.h>

#include "service/service_fixture.h"
#include "text/time_format.h"

namespace {

using nlohmann::json;
using testsupport::RunOffUiThread;

class OrderSyncTest : public testsupport::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    myclass->BrokerType = std::string("Binary");
  }
  void ListOpen(const std::string& id) {
    auto order = std::make_unique<OrdersListView>();
    order->OrderId = id;
    order->OpenPrice = 7;
    order->Amount = 4;
    OrderViewModel->Add(order);
  }
  // The broker answers every contract lookup with this contract object.
  void ContractReplies(json contract) {
    deriv_.SetResponder([contract](const json& request) -> std::optional<std::string> {
      return json{{"msg_type", "proposal_open_contract"},
                  {"req_id", request["req_id"]},
                  {"proposal_open_contract", contract}}
          .dump();
    });
  }
};

TEST_F(OrderSyncTest, ClosedDerivContractMovesToHistoryAndIsReportedOnce) {
  const std::string id = "5000000001";  // above 32 bits
  ListOpen(id);
  ContractReplies({{"status", "won"},
                   {"entry_tick_display_value", "1.08123"},
                   {"date_start", 1700000000},
                   {"date_expiry", 1700000060},
                   {"sell_spot", 1.0813},
                   {"profit", 0.95}});
  RunOffUiThread([&] { service::ReconcileOpenOrder(id, 0); });

  ASSERT_EQ(deriv_.SentCount(), 1u);
  EXPECT_EQ(json::parse(deriv_.Sent()[0])["contract_id"].get<uint64_t>(), 5000000001ull);
  EXPECT_FALSE(OrderViewModel->Get(id).Found);
  const auto closed = OrderViewModelHistory->Get(id);
  ASSERT_TRUE(closed.Found);
  EXPECT_DOUBLE_EQ(closed.OpenPrice, 1.08123);  // the broker writes the entry as text
  EXPECT_EQ(closed.StartEpoch, 1700000000u);
  EXPECT_EQ(closed.EndEpoch, 1700000060u);
  EXPECT_EQ(closed.CloseTime, text::FormatLocalTime(1700000060, "%d-%m-%Y %H:%M:%S"));
  EXPECT_DOUBLE_EQ(closed.ClosePrice, 1.0813);
  EXPECT_DOUBLE_EQ(closed.Profit, 0.95);
  EXPECT_EQ(closed.Amount, 4);
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);

  // A second run finds the order no longer listed and stops without asking the broker.
  RunOffUiThread([&] { service::ReconcileOpenOrder(id, 0); });
  EXPECT_EQ(deriv_.SentCount(), 1u);
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);
}

TEST_F(OrderSyncTest, OpenOrUnansweredContractsStayOpen) {
  struct Case {
    const char* name;
    std::optional<json> contract;  // nothing: the broker does not answer
  };
  const Case cases[] = {
      {"status open", json{{"status", "open"}, {"entry_tick_display_value", 1.2}}},
      {"no status", json{{"entry_tick_display_value", 1.2}}},
      {"no reply", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListOpen("77");
    if (c.contract) {
      ContractReplies(*c.contract);
    } else {
      deriv_.SetResponder(nullptr);
    }
    RunOffUiThread([] { service::ReconcileOpenOrder("77", 0); });
    EXPECT_TRUE(OrderViewModel->Get("77").Found);
    EXPECT_EQ(OrderViewModelHistory->GetOrderCount(), 0);
  }
  EXPECT_TRUE(Module().SentOfType("addhistoryorder").empty());
}

TEST_F(OrderSyncTest, ClosedWithoutEntryKeepsTheServiceValuesAndHistoryHoldsItOnce) {
  ListOpen("88");
  auto already = std::make_unique<OrdersListView>();
  already->OrderId = "99";
  OrderViewModelHistory->Add(already);
  ListOpen("99");
  ContractReplies({{"status", "lost"}, {"sell_spot", 2.0}});

  RunOffUiThread([] { service::ReconcileOpenOrder("88", 0); });
  const auto moved = OrderViewModelHistory->Get("88");
  ASSERT_TRUE(moved.Found);
  EXPECT_EQ(moved.OpenPrice, 7);
  EXPECT_EQ(moved.ClosePrice, 0);

  // The history already holds 99: it is final, so it leaves the open-order list unreported.
  RunOffUiThread([] { service::ReconcileOpenOrder("99", 0); });
  EXPECT_FALSE(OrderViewModel->Get("99").Found);
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);
}

// The trader switches accounts while the broker looks the contract up: the order settles after
// the switch. It goes into neither list of the account now active, and its closed report is its own
// account's: the same account's open-order list, answered after the report went (asked before it,
// on the same login), sends no second one.
TEST_F(OrderSyncTest, AnOrderThatSettlesAcrossASwitchIsReportedUnderItsOwnAccountOnce) {
  std::vector<AccountInfo> accounts(2);
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    accounts[i].AccountId = "acc-" + std::to_string(i + 1);
    accounts[i].Broker = "Binary";
  }
  myclass->Accounts = accounts;
  auto order = std::make_unique<OrdersListView>(testsupport::SampleOrder("4100"));
  OrderViewModel->Add(order);
  const json settled = {
      {"status", "won"}, {"entry_tick_display_value", "1.1"}, {"sell_spot", 1.2}, {"profit", 0.9}};
  bool switched = false;
  deriv_.SetResponder([&](const json& request) -> std::optional<std::string> {
    if (!switched) {
      // As a switch does: the new account first, then its lists.
      switched = true;
      myclass->BrokerAccountId = std::string("acc-2");
      OrderViewModel->Clear();
      OrderViewModelHistory->Clear();
    }
    return json{{"msg_type", "proposal_open_contract"},
                {"req_id", request["req_id"]},
                {"proposal_open_contract", settled}}
        .dump();
  });
  RunOffUiThread([] { service::ReconcileOpenOrder("4100", ServerCon->LoginCount()); });
  ASSERT_TRUE(switched);
  EXPECT_FALSE(OrderViewModelHistory->Get("4100").Found) << "acc-2's History shows an order of acc-1";
  ASSERT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);
  EXPECT_EQ(
      json::parse(Module().SentOfType("addhistoryorder")[0]["message"].get<std::string>())["BrokerAccountId"],
      "acc-1");

  // Back on acc-1, whose open-order list still names the order.
  myclass->BrokerAccountId = std::string("acc-1");
  ServerCon->OnMessage(json{{"Type", "getopenorder"},
                            {"IsSuccess", true},
                            {"Message", R"([{"OrderId":"4100","BrokerAccountId":"acc-1","Amount":1}])"}}
                           .dump());
  ASSERT_TRUE(testsupport::PumpUntil([] { return OrderViewModelHistory->Get("4100").Found; }));
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);
  EXPECT_FALSE(OrderViewModel->Get("4100").Found);
  myclass->Accounts = std::vector<AccountInfo>{};
}

}  // namespace
