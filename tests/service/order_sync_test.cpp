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
  RunOffUiThread([&] { service::ReconcileOpenOrder(id); });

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
  RunOffUiThread([&] { service::ReconcileOpenOrder(id); });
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
    RunOffUiThread([] { service::ReconcileOpenOrder("77"); });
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

  RunOffUiThread([] { service::ReconcileOpenOrder("88"); });
  const auto moved = OrderViewModelHistory->Get("88");
  ASSERT_TRUE(moved.Found);
  EXPECT_EQ(moved.OpenPrice, 7);
  EXPECT_EQ(moved.ClosePrice, 0);

  // The history already holds 99: it is final, so it leaves the open-order list unreported.
  RunOffUiThread([] { service::ReconcileOpenOrder("99"); });
  EXPECT_FALSE(OrderViewModel->Get("99").Found);
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);
}

}  // namespace
