// No hidden trade, through the windows against the fake Deriv: a buy the broker has not answered
// says so under the buttons, and every contract the broker bought for it is listed and reported
// open once and closed once, whether its answer comes late, is lost with the connection, or the
// terminal ended before it came. A buy the broker never bought leaves nothing behind.
#include <QLabel>

#include "brokers/deriv_broker.h"
#include "brokers/quotex_waits.h"
#include "core/local_database.h"
#include "db/connection.h"
#include "db/query.h"
#include "e2e_fixture.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/supervisor.h"

namespace testsupport {
namespace {

constexpr char kUnanswered[] = "Up order: no answer from Deriv yet";

class HiddenTradeEndToEnd : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    // A buy's wait ends soon, so the broker's late answer comes after it.
    DerivCon->ReplyTimeout = std::chrono::milliseconds(1500);
  }
  void TearDown() override {
    deriv_->Wake();
    EndToEndTest::TearDown();
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
  }

  // A first start through the login window and a Deriv add, with a stake typed and both sides
  // priced.
  void StartOnDerivPriced() {
    StartOnDerivWithAStake();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Priced());
  }
  static bool Priced() {
    return PumpUntil(
        [] {
          return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $") &&
                 !Form60->RiseFallPanel->Edit2->text().isEmpty();
        },
        std::chrono::seconds(15));
  }
  static bool LoggedContaining(const std::string& text) {
    for (std::size_t i = logMark_; i < GundraLog->Entries.size(); ++i)
      if (GundraLog->Entries[i]->Message.find(text) != std::string::npos) return true;
    return false;
  }
  static QString Said() { return Form60->OrderRefusalLabel->text(); }
  // Up pressed; true once the panel says the broker has not answered.
  static bool UpUnanswered() {
    Click(Form60->RiseButton);
    return PumpUntil([] { return Said() == QString::fromLatin1(kUnanswered); }, std::chrono::seconds(10));
  }
  // The contract is reported open once and closed once, and History holds it.
  static void ReportedOpenAndClosedOnce(const std::string& id) {
    ASSERT_TRUE(PumpUntil([&] { return OrderViewModelHistory->Get(id).Found; },
                          std::chrono::milliseconds(kSettleMs + 20000)))
        << "the contract never reached History";
    ASSERT_TRUE(service_->WaitForSocketMessages("addhistoryorder", 1));
    EXPECT_TRUE(PumpUntil([&] { return !ReportsOf("addhistoryorder", id).empty(); }));
    // Whatever else is still on its way has had time to come.
    PumpFor(std::chrono::seconds(2));
    EXPECT_EQ(ReportsOf("addopenorder", id).size(), 1u);
    EXPECT_EQ(ReportsOf("addhistoryorder", id).size(), 1u);
    EXPECT_FALSE(OrderViewModel->Get(id).Found);
  }
  // The fake Quotex closes its orders: the order reaches History and is reported open and closed
  // once, and its record is gone.
  static void QuotexClosedAndReportedOnce(const std::string& id) {
    quotex_->CloseOrders();
    ASSERT_TRUE(PumpUntil([&] { return OrderViewModelHistory->Get(id).Found; }, std::chrono::seconds(10)));
    ASSERT_TRUE(
        PumpUntil([&] { return ReportsOf("addhistoryorder", id).size() == 1; }, std::chrono::seconds(10)));
    PumpFor(std::chrono::seconds(2));
    EXPECT_EQ(ReportsOf("addopenorder", id).size(), 1u);
    EXPECT_EQ(ReportsOf("addhistoryorder", id).size(), 1u);
    EXPECT_TRUE(PumpUntil([] { return RecordedBuys() == 0; }));
  }
  // The one order listed, open or settled, which is the Deriv account's.
  static void TheOneDerivOrder(OrdersListView& order) {
    ASSERT_TRUE(PumpUntil(
        [] { return OrderViewModel->GetOrderCount() + OrderViewModelHistory->GetOrderCount() == 1; },
        std::chrono::seconds(30)));
    order = OrderViewModel->GetOrderCount() == 1 ? OrderViewModel->GetOrder(0)
                                                 : OrderViewModelHistory->GetOrder(0);
    EXPECT_EQ(order.BrokerAccountId, "VRTC1234567");
  }
  // Up, with the next buy bought but its answer lost; id is the contract's.
  static void BuyUpWithItsAnswerLost(std::string& id) {
    ASSERT_TRUE(deriv_->HoldNextBuyAnswer());
    ASSERT_TRUE(UpUnanswered()) << Said().toStdString();
    const uint64_t contract = deriv_->BoughtUnanswered();
    ASSERT_NE(contract, 0u);
    id = std::to_string(contract);
    EXPECT_EQ(RecordedBuys(), 1);
  }
  // The contract of an unanswered buy is taken as its order, reported open and closed once, and
  // its record is gone.
  static void TakenAndReportedOnce(const std::string& id) {
    ASSERT_TRUE(
        PumpUntil([&] { return OrderViewModel->Get(id).Found || OrderViewModelHistory->Get(id).Found; },
                  std::chrono::seconds(30)));
    ReportedOpenAndClosedOnce(id);
    EXPECT_TRUE(PumpUntil([] { return RecordedBuys() == 0; }));
  }
  // How the session of an unanswered buy goes: its connection dropped, or the terminal ended
  // and started again.
  enum class Next { Reconnect, Restart };
  // Up with its answer lost; with soldFirst its contract settles while nothing lists it. Then the
  // session goes, and the next one takes the contract as the order, reported open and closed
  // once; the words under the buttons no longer say it was not answered.
  void LostAnswerFoundBy(Next next, bool soldFirst) {
    StartOnDerivPriced();
    ASSERT_FALSE(HasFatalFailure());
    std::string id;
    ASSERT_NO_FATAL_FAILURE(BuyUpWithItsAnswerLost(id));
    if (soldFirst) {
      ASSERT_TRUE(PumpUntil([&id] { return deriv_->Settled(std::stoull(id), 20); },
                            std::chrono::milliseconds(kSettleMs + 10000)));
      PumpFor(std::chrono::milliseconds(200));
      EXPECT_EQ(OrderViewModel->GetOrderCount() + OrderViewModelHistory->GetOrderCount(), 0);
    }
    if (next == Next::Reconnect) {
      ASSERT_TRUE(deriv_->DropConnections());
    } else {
      StopTerminal();
      StartTerminal();
    }
    ASSERT_NO_FATAL_FAILURE(TakenAndReportedOnce(id));
    if (next == Next::Reconnect) {
      EXPECT_TRUE(Said().isEmpty()) << Said().toStdString();
    }
  }
  static int RecordedBuys() {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL("SELECT COUNT(*) AS Buys FROM UnansweredBuy");
    query.Open();
    const int buys = static_cast<int>(query.FieldByName("Buys").AsInteger());
    query.Close();
    return buys;
  }
};

TEST_F(HiddenTradeEndToEnd, AFrozenBrokersLateAnswerIsListedAndReportedOpenAndClosedOnce) {
  StartOnDerivPriced();
  deriv_->Freeze();
  ASSERT_TRUE(UpUnanswered()) << Said().toStdString();
  EXPECT_TRUE(Logged(kUnanswered));
  EXPECT_FALSE(Logged("Up order failed: SendOrder request timed out"));
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
  // The peer wakes and executes the buy it holds: its answer is taken.
  deriv_->Wake();
  OrdersListView order;
  ASSERT_NO_FATAL_FAILURE(TheOneDerivOrder(order));
  EXPECT_EQ(order.Amount, 10);
  // The words under the buttons no longer say the order was not answered.
  EXPECT_TRUE(PumpUntil([] { return Said().isEmpty(); })) << Said().toStdString();
  ReportedOpenAndClosedOnce(order.OrderId);
  EXPECT_TRUE(PumpUntil([] { return RecordedBuys() == 0; }));
}

// The contract is sold while its buy's answer is still on its way: the sale, told while nothing
// lists the order, is kept; the late answer lists the order, which closes at once with the
// broker's figures, reported open and closed once. Prices go on coming for the instrument, and
// the contract is asked about only while its order is open.
TEST_F(HiddenTradeEndToEnd, AnOrderSoldBeforeItsLateAnswerIsClosedAndReportedOnce) {
  StartOnDerivPriced();
  ASSERT_FALSE(HasFatalFailure());
  std::string id;
  ASSERT_NO_FATAL_FAILURE(BuyUpWithItsAnswerLost(id));
  ASSERT_TRUE(PumpUntil([&id] { return deriv_->Settled(std::stoull(id), 20); },
                        std::chrono::milliseconds(kSettleMs + 10000)));
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(OrderViewModel->GetOrderCount() + OrderViewModelHistory->GetOrderCount(), 0);

  ASSERT_TRUE(deriv_->SendHeldAnswers());
  ASSERT_NO_FATAL_FAILURE(ReportedOpenAndClosedOnce(id));
  const OrdersListView closed = OrderViewModelHistory->Get(id);
  EXPECT_NE(closed.ClosePrice, 0);
  EXPECT_NE(closed.Profit, 0);
  EXPECT_TRUE(PumpUntil([] { return RecordedBuys() == 0; }));
  // The late listing and the kept sale each ask once at most; the closed order is asked about no
  // more, however many prices come.
  EXPECT_LE(deriv_->CountRequests(R"({"proposal_open_contract":1,"contract_id":)" + id + ",", 3000), 2);
}

TEST_F(HiddenTradeEndToEnd, ABuyWhoseAnswerWasLostWithTheConnectionIsFoundAfterTheReconnect) {
  LostAnswerFoundBy(Next::Reconnect, false);
}

// The contract of a buy whose answer was lost is sold before the next session looks it up: the
// broker's profit table names it by its short code alone, and it is taken all the same, listed
// in History and reported open and closed once.
TEST_F(HiddenTradeEndToEnd, AContractSoldBeforeTheReconnectsLookupIsFoundInTheProfitTable) {
  LostAnswerFoundBy(Next::Reconnect, true);
}

TEST_F(HiddenTradeEndToEnd, AContractSoldBeforeTheNextStartIsFoundInTheProfitTable) {
  LostAnswerFoundBy(Next::Restart, true);
}

TEST_F(HiddenTradeEndToEnd, ABuyTheBrokerNeverGotIsForgottenAfterTheReconnect) {
  StartOnDerivPriced();
  ASSERT_TRUE(deriv_->DropNextBuy());
  ASSERT_TRUE(UpUnanswered()) << Said().toStdString();
  ASSERT_TRUE(deriv_->DropConnections());
  ASSERT_TRUE(
      PumpUntil([] { return LoggedContaining("Deriv holds no contract of it"); }, std::chrono::seconds(20)));
  EXPECT_TRUE(PumpUntil([] {
    return Said() == QStringLiteral("Up order not bought: Deriv holds no contract of it");
  })) << Said().toStdString();
  EXPECT_TRUE(PumpUntil([] { return RecordedBuys() == 0; }));
  EXPECT_EQ(OrderViewModel->GetOrderCount() + OrderViewModelHistory->GetOrderCount(), 0);
  PumpFor(std::chrono::seconds(1));
  EXPECT_TRUE(service_->SocketMessages("addopenorder").empty());
}

// Presses into a link whose answers are lost while the broker still carries out what it reads: the
// link falls silent and is dropped, and a new connection asks Deriv what it holds. Up pressed early
// (its wait ended before the drop) and late (its wait still runs at the drop and the reconnect's
// lookup): each contract is shown and reported open once and closed once. Down, lost on its way in,
// bought nothing: forgotten with its log line.
TEST_F(HiddenTradeEndToEnd, PressesEarlyAndLateIntoASilenceWhoseAnswersAreLostAreEachFound) {
  // The program's own rounds: the silence is dropped 15 s after the last message, room for the
  // three presses before it on a loaded machine.
  supervisor::SetWaitDivisorForTests(1);
  StartOnDerivPriced();
  ASSERT_TRUE(PumpUntil([] { return Form60->FallButton->isEnabled(); }));
  ASSERT_TRUE(deriv_->LoseAnswers());
  ASSERT_TRUE(UpUnanswered()) << Said().toStdString();
  const uint64_t early = deriv_->BoughtUnanswered();
  ASSERT_NE(early, 0u);
  // The late presses wait far beyond the drop.
  DerivCon->ReplyTimeout = std::chrono::seconds(60);
  ASSERT_TRUE(deriv_->DropNextBuy());
  Click(Form60->FallButton);
  ASSERT_NE(deriv_->LostBuy(), 0u);
  Click(Form60->RiseButton);
  const uint64_t late = deriv_->BoughtUnanswered();
  ASSERT_NE(late, 0u);
  EXPECT_TRUE(myclass->BrokerConnected) << "the presses came after the drop";

  ASSERT_TRUE(
      PumpUntil([] { return LoggedContaining("Deriv holds no contract of it"); }, std::chrono::seconds(40)));
  for (const uint64_t contract : {early, late}) {
    SCOPED_TRACE(contract);
    const std::string id = std::to_string(contract);
    ASSERT_TRUE(
        PumpUntil([&] { return OrderViewModel->Get(id).Found || OrderViewModelHistory->Get(id).Found; },
                  std::chrono::seconds(30)))
        << "never shown";
    ReportedOpenAndClosedOnce(id);
  }
  EXPECT_TRUE(PumpUntil([] { return RecordedBuys() == 0; }));
}

TEST_F(HiddenTradeEndToEnd, ABuyStillUnansweredWhenTheTerminalEndedIsFoundByTheNextStart) {
  // The terminal ends with the buy unanswered, as a kill would leave it: recorded in data.db.
  LostAnswerFoundBy(Next::Restart, false);
}

// A switch to another account while the broker holds a buy back: the order never shows as the new
// account's, and whatever the broker bought is the order of the account it was bought on, listed
// there and reported under it once.
TEST_F(HiddenTradeEndToEnd, ABuyHeldBackAcrossASwitchStaysWithTheAccountItWasBoughtOn) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  ASSERT_FALSE(HasFatalFailure());
  const std::string quotexAccount = myclass->BrokerAccountId.Get();
  AddDerivAccount("good-token");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(PumpUntil([] { return Form60->RiseFallPanel->isVisible(); }));
  TypeInto(Form60->RiseFallPanel->Edit1, QStringLiteral("10"));
  ASSERT_TRUE(Priced());
  deriv_->Freeze();
  ASSERT_TRUE(UpUnanswered()) << Said().toStdString();
  LoginOn(quotexAccount);
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerConnected && myclass->BrokerType.Get() == "Quotex"; },
                        std::chrono::seconds(30)));
  // The peer wakes and reads the buy it held while the switch closed the connection it came on.
  deriv_->Wake();
  const bool bought = !deriv_->NextRequest(R"({"buy")", 5000).is_null();
  RecordProperty("bought", bought ? "yes" : "no");
  PumpFor(std::chrono::seconds(1));
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0) << "listed as the Quotex account's order";
  for (const auto& report : service_->SocketMessages("addopenorder"))
    EXPECT_NE(Record(report).value("BrokerAccountId", ""), quotexAccount);

  LoginOn("VRTC1234567");
  if (!bought) {
    ASSERT_TRUE(PumpUntil([] { return LoggedContaining("Deriv holds no contract of it"); },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(service_->SocketMessages("addopenorder").empty());
    return;
  }
  OrdersListView order;
  ASSERT_NO_FATAL_FAILURE(TheOneDerivOrder(order));
  ReportedOpenAndClosedOnce(order.OrderId);
  const auto opened = ReportsOf("addopenorder", order.OrderId);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(Record(opened[0]).value("BrokerAccountId", ""), "VRTC1234567");
}

TEST_F(HiddenTradeEndToEnd, AFrozenQuotexSocketsLateAnswerIsListedAndReportedOpenAndClosedOnce) {
  StartReadyForAQuotexOrder(QStringLiteral("5"));
  ASSERT_FALSE(HasFatalFailure());
  // An order's wait ends after 2 s.
  quotex::SetWaitDivisorForTests(5);
  struct Restore {
    ~Restore() {
      quotex_->Wake();
      quotex::SetWaitDivisorForTests(1);
    }
  } restore;
  quotex_->Freeze();
  Click(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return Said() == QStringLiteral("Up order: no answer from Quotex yet"); },
                        std::chrono::seconds(10)))
      << Said().toStdString();
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
  quotex_->Wake();
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(PumpUntil([] { return Said().isEmpty(); })) << Said().toStdString();
  const std::string id = OrderViewModel->GetOrder(0).OrderId;
  ASSERT_TRUE(PumpUntil([&] { return ReportsOf("addopenorder", id).size() == 1; }, std::chrono::seconds(10)));
  QuotexClosedAndReportedOnce(id);
}

TEST_F(HiddenTradeEndToEnd, AQuotexOrderWhoseAnswerWasLostIsTakenFromTheClosedOrderList) {
  StartReadyForAQuotexOrder(QStringLiteral("5"));
  ASSERT_FALSE(HasFatalFailure());
  quotex::SetWaitDivisorForTests(5);
  struct Restore {
    ~Restore() { quotex::SetWaitDivisorForTests(1); }
  } restore;
  quotex_->Configure({{"loseNextAnswer", true}});
  Click(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return Said() == QStringLiteral("Up order: no answer from Quotex yet"); },
                        std::chrono::seconds(10)))
      << Said().toStdString();
  const std::string id = quotex_->Next("SOCKET unanswered ");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
  // The order closes; the socket's closed-order list names it by its request.
  QuotexClosedAndReportedOnce(id);
  EXPECT_EQ(OrderViewModelHistory->Get(id).BrokerAccountId, myclass->BrokerAccountId.Get());
}

}  // namespace
}  // namespace testsupport
