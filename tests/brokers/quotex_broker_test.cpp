// QuotexBroker against a fake socket module: the expiry, the order text and its rules, orders
// completed by the broker's reply, refused and timed out, history requests, and the sign-in.
#include "brokers/quotex_broker.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "brokers/fake_quotex.h"
#include "brokers/http_client_broker.h"
#include "brokers/pending_requests.h"
#include "brokers/quotex_fixture.h"
#include "sys/clock.h"

using nlohmann::json;
using nlohmann::ordered_json;
using testsupport::Attachment;
using testsupport::OrderReply;

namespace {

// The argument object of a sent event text 42["name",{...}].
json Argument(const std::string& text) {
  // substr(2) drops the two-character 42 prefix, which leaves a JSON array of the event name and
  // then its argument, so at(1) is the argument. For example, 42["orders/open",{"asset":"EURUSD"}]
  // yields {"asset":"EURUSD"}. at throws if the array has fewer than two elements.
  return json::parse(text.substr(2)).at(1);
}

// Runs fn on another thread while this thread keeps pumping through testsupport::PumpUntil for up
// to 30 seconds. A call that blocks on a reply delivered here can then finish. get() returns fn's
// value or rethrows its exception.
template <class Fn>
auto OffUiThread(Fn fn) {
  auto done = std::async(std::launch::async, std::move(fn));
  // A zero-second wait_for only polls the future, so each pump round checks without blocking.
  testsupport::PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                         std::chrono::seconds(30));
  return done.get();
}

class QuotexBrokerTest : public testsupport::QuotexRoadTest {
 protected:
  // Answers every order with the broker's reply, opened at openPrice.
  void AnswerOrders(double openPrice = 1.1) {
    // The responder sees every sent text. rfind at position 0 is a prefix test, so only
    // orders/open texts are answered and history texts go unanswered.
    module_.SetResponder([this, openPrice](const std::string& text) {
      if (text.rfind(R"(42["orders/open")", 0) != 0) return;
      const json order = Argument(text);
      const uint64_t requestId = order["requestId"];
      // The reply takes its request id and asset from the order just sent, so it carries the id
      // the waiting request expects. Direction is 0 for call and 1 for anything else. The order id
      // is "order-" plus the request id, so request 5 becomes "order-5".
      module_.Deliver(Attachment(OrderReply(requestId, "order-" + std::to_string(requestId), order["asset"],
                                            order["action"] == "call" ? 0 : 1, openPrice, 1700000000)),
                      true);
    });
  }

  std::shared_ptr<Result> Order(const std::string& symbol, const std::string& action = "call",
                                QuotexBroker::ExpiryEnum seconds = QuotexBroker::Seconds60) {
    // Fixed amount 10, source UserOrder, step 1, no strategy, publisher id 0, logged under
    // "Sarvelion", the name the later Logged checks use.
    return OffUiThread([=] {
      return QuotexCon->SendOrder(symbol, action, 10, seconds, "", UserOrder, 0, 1, "", 0, "Sarvelion");
    });
  }
};

TEST(QuotexExpiryTest, SecondHalfOfAMinuteRunsIntoTheMinuteAfter) {
  // 1700000040 is 28333334 × 60, so minute + 29 and minute + 30 fall on either side of the half
  // minute.
  const int64_t minute = 1700000040;  // a whole minute
  // at29 is the expected expiry offset for a request 29 seconds into the minute; at30 is for 30
  // and also for 59 seconds.
  struct Case {
    int32_t seconds;
    int64_t at29;
    int64_t at30;
  };
  // For 60 seconds, :29 gives minute+60 and :30 gives minute+120, so the second half of a minute
  // adds one more minute. The 90 case is not one of the listed lengths and expects minute+0.
  for (const Case& c : {Case{60, 60, 120}, Case{120, 120, 180}, Case{180, 180, 240}, Case{240, 240, 300},
                        Case{300, 300, 360}, Case{90, 0, 0}}) {
    const auto seconds = static_cast<QuotexBroker::ExpiryEnum>(c.seconds);
    EXPECT_EQ(QuotexBroker::CalculateExpiryAt(minute + 29, seconds), minute + c.at29) << c.seconds;
    EXPECT_EQ(QuotexBroker::CalculateExpiryAt(minute + 30, seconds), minute + c.at30) << c.seconds;
    EXPECT_EQ(QuotexBroker::CalculateExpiryAt(minute + 59, seconds), minute + c.at30) << c.seconds;
  }
  // CalculateExpiry reads the real clock, so only bounds are checked: a whole minute, later than
  // now, and at most 121 seconds ahead.
  const int64_t now = sys::UnixSeconds();
  const int64_t expiry = QuotexBroker::CalculateExpiry(QuotexBroker::Seconds60);
  EXPECT_EQ(expiry % 60, 0);
  EXPECT_GT(expiry, now);
  EXPECT_LE(expiry, now + 121);
}

TEST_F(QuotexBrokerTest, OrderTextFollowsTheOtcRuleAndTheAccountType) {
  AnswerOrders();
  struct Case {
    std::string symbol;
    std::string accountType;
    std::string code;
    int isDemo;
    bool otc;
  };
  for (const Case& c :
       {Case{"EURUSD", "Demo", "EURUSD", 1, false}, Case{"EURUSD", "Real", "EURUSD", 0, false},
        Case{"EURUSD (OTC)", "Other", "EURUSD_otc", 1, true},
        Case{"EURUSD (OTC)", "Real", "EURUSD_otc", 0, true}}) {
    SCOPED_TRACE(c.symbol + " " + c.accountType);
    // The "Other" case expects isDemo 1 like "Demo", so these cases treat only "Real" as a live
    // account.
    myclass->AccountType = c.accountType;
    // Counting earlier texts lets at(before) pick this case's order even after the previous cases'
    // orders.
    const size_t before = module_.Sent().size();
    auto result = Order(c.symbol, "put", QuotexBroker::Seconds120);
    EXPECT_TRUE(result->Success) << result->Error;
    const std::string text = module_.Sent().at(before);
    EXPECT_EQ(text, result->Request);
    const json order = Argument(text);
    const int64_t time = order["time"];
    const uint64_t requestId = order["requestId"];
    // The whole text is compared, so key order matters as well as values. time and requestId are
    // taken from the text because they vary per run.
    const std::string expected = R"(42["orders/open",{"asset":")" + c.code + R"(","amount":10,"time":)" +
                                 std::to_string(time) + R"(,"action":"put","isDemo":)" +
                                 std::to_string(c.isDemo) + R"(,"requestId":)" + std::to_string(requestId) +
                                 R"(,"optionType":)" + (c.otc ? "100" : "1") + R"(,"tournamentId":0}])";
    EXPECT_EQ(text, expected);
    // OTC orders carry the length itself, 120 for Seconds120. Other orders carry a future absolute
    // expiry on a minute boundary.
    if (c.otc) {
      EXPECT_EQ(time, 120);
    } else {
      EXPECT_EQ(time % 60, 0);
      EXPECT_GT(time, sys::UnixSeconds());
    }
  }
}

TEST_F(QuotexBrokerTest, RepliedOrderIsListedReportedAndCompleted) {
  // 1.08123 must reach both the listed order's OpenPrice and the update report.
  AnswerOrders(1.08123);
  auto result = OffUiThread([] {
    return QuotexCon->SendOrder("EURUSD", "call", 10, QuotexBroker::Seconds60, "", CopiedOrder, 0, 3, "sig-7",
                                99887766, "Kelm Copy Trader");
  });

  ASSERT_TRUE(result->Success) << result->Error;
  EXPECT_EQ(result->Message, "Order opened successfully");
  EXPECT_EQ(result->OrderNumber, 700000001u);
  EXPECT_TRUE(Logged("Kelm Copy Trader", "Order opened successfully Id: 700000001"));
  // The reply removes its entry from PendingRequests once it completes the request.
  EXPECT_EQ(myclass->PendingRequests.Size(), 0u);

  const uint64_t requestId = Argument(result->Request)["requestId"];
  // The listing key is the order id AnswerOrders built from the request id.
  const OrdersListView listed = OrderViewModel->Get("order-" + std::to_string(requestId));
  ASSERT_TRUE(listed.Found);
  EXPECT_EQ(listed.Symbol, "EURUSD");
  EXPECT_EQ(listed.SymbolValue, "EURUSD");
  EXPECT_EQ(listed.Type, "Up");
  EXPECT_EQ(listed.Amount, 10);
  EXPECT_EQ(listed.OpenPrice, 1.08123);
  EXPECT_EQ(listed.StartEpoch, 1700000000u);
  // EndEpoch is the reply's 1700000000 plus the 60-second expiry, giving 1700000060.
  EXPECT_EQ(listed.EndEpoch, 1700000060u);
  EXPECT_EQ(listed.BrokerAccountId, "qx-1");
  EXPECT_EQ(listed.Source, CopiedOrder);
  EXPECT_EQ(listed.Step, 3);
  EXPECT_EQ(listed.StrategyId, "sig-7");
  // The numeric publisher id 99887766 passed to SendOrder is kept as text.
  EXPECT_EQ(listed.PublisherOrderId, "99887766");
  EXPECT_EQ(listed.InitialBalance, 10000);

  // The report goes from the pool, the update right behind it.
  ASSERT_TRUE(testsupport::PumpUntil(
      [] { return !testsupport::FakeServiceModule::Received("updateopenorder").empty(); }));
  // Once the update is seen, exactly one add report and one update report are expected; a
  // duplicate from either path would fail here.
  const auto reports = testsupport::FakeServiceModule::Received("addopenorder");
  ASSERT_EQ(reports.size(), 1u);
  const auto updates = testsupport::FakeServiceModule::Received("updateopenorder");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["OpenPrice"], 1.08123);
  EXPECT_EQ(updates[0]["EndTime"], 1700000060);
}

TEST_F(QuotexBrokerTest, TwoOrdersInOneSecondBothComplete) {
  AnswerOrders();
  // The two orders go out from two threads at once. Distinct request ids let each reply complete
  // its own request, and both end up listed.
  auto first = std::async(std::launch::async, [] {
    return QuotexCon->SendOrder("EURUSD", "call", 10, QuotexBroker::Seconds60, "", UserOrder, 0, 1, "", 0,
                                "Sarvelion");
  });
  auto second = std::async(std::launch::async, [] {
    return QuotexCon->SendOrder("EURUSD", "put", 10, QuotexBroker::Seconds60, "", UserOrder, 0, 1, "", 0,
                                "Sarvelion");
  });
  testsupport::PumpUntil([&] {
    return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  auto a = first.get();
  auto b = second.get();
  EXPECT_TRUE(a->Success) << a->Error;
  EXPECT_TRUE(b->Success) << b->Error;
  EXPECT_NE(Argument(a->Request)["requestId"], Argument(b->Request)["requestId"]);
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 2);
}

TEST_F(QuotexBrokerTest, RefusedBeforeSendingWhenItCannotBePlaced) {
  struct Case {
    bool connected;
    std::string symbol;
    std::string error;
  };
  // Cases test not connected, an unlisted symbol and a closed market, in that order. Each expects
  // its specific error as the last log entry, with "Order send request failed" just before it.
  for (const Case& c :
       {Case{false, "EURUSD", "Not Connected"}, Case{true, "XAUUSD", "Symbol not found in list"},
        Case{true, "GBPJPY", "Market closed"}}) {
    myclass->BrokerConnected = c.connected;
    auto result = Order(c.symbol);
    EXPECT_FALSE(result->Success);
    EXPECT_EQ(result->Error, c.error);
    EXPECT_EQ(GundraLog->Entries.back()->Message, c.error);
    EXPECT_EQ(GundraLog->Entries[GundraLog->Entries.size() - 2]->Message, "Order send request failed");
  }
  // Nothing reached the socket in any case, so every refusal happened before sending.
  EXPECT_TRUE(module_.Sent().empty());
  myclass->BrokerConnected = false;
  // GetHistory is refused too while disconnected; it returns an empty string and logs a failure
  // without sending.
  EXPECT_TRUE(OffUiThread([] { return QuotexCon->GetHistory("EURUSD", 60, 600); }).empty());
  EXPECT_TRUE(Logged("Sarvelion", "Get history request failed"));
  EXPECT_TRUE(module_.Sent().empty());
}

// The broker's error ends the order's wait: with the program's own reply wait, the refusal is the
// result and no path of the wait's end ran (bench/quotex_refusal_bench.cpp times it).
TEST_F(QuotexBrokerTest, BrokersErrorCompletesTheOrderAtOnceUnsuccessfully) {
  // Divisor 1 restores the full reply wait, so finishing early can only come from the broker's
  // error.
  quotex::SetWaitDivisorForTests(1);
  module_.SetResponder([this](const std::string& text) {
    ordered_json reply = OrderReply(Argument(text)["requestId"], "refused-1", "EURUSD", 0, 1.1, 1700000000);
    // Dropping uid2 and adding an error field turns the fake reply into a refusal with the text
    // "Not enough money".
    reply.erase("uid2");
    reply["error"] = "Not enough money";
    module_.Deliver(Attachment(reply), true);
  });
  const auto started = std::chrono::steady_clock::now();
  auto result = Order("EURUSD");
  // Returning before the scaled reply timeout shows the error ended the wait instead of the timer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, quotex::Scaled(quotex::kReplyTimeout));
  EXPECT_TRUE(result->Completed.IsSet());
  EXPECT_FALSE(result->Unanswered);
  EXPECT_FALSE(
      Logged("Sarvelion", "SendOrder request not answered yet: the order is taken when Quotex answers"));
  EXPECT_FALSE(Logged("Sarvelion", "SendOrder request timed out"));
  EXPECT_FALSE(result->Success);
  EXPECT_EQ(result->Error, "Not enough money");
  EXPECT_TRUE(Logged("Sarvelion", "Order opening failed"));
  // A refused order is neither listed nor reported, even though its reply carried an order id.
  EXPECT_FALSE(OrderViewModel->Get("refused-1").Found);
  EXPECT_TRUE(testsupport::FakeServiceModule::Received("addopenorder").empty());
}

// An order Quotex has not answered when the wait ends may yet be placed: not failed, and its
// answer, when it comes, is listed and reported once, though nobody waits for it any more.
TEST_F(QuotexBrokerTest, AnUnansweredOrderIsNotFailedAndItsLateAnswerIsTaken) {
  // No responder is set here, so the order's wait runs out. The result is marked Unanswered with
  // its own error instead of a timeout.
  auto result = Order("EURUSD");
  EXPECT_FALSE(result->Success);
  EXPECT_TRUE(result->Unanswered);
  EXPECT_EQ(result->Error, "SendOrder request not answered yet");
  EXPECT_TRUE(
      Logged("Sarvelion", "SendOrder request not answered yet: the order is taken when Quotex answers"));
  EXPECT_FALSE(Logged("Sarvelion", "SendOrder request timed out"));
  // The request stays pending after the wait ends, so a late answer can still be matched by its
  // request id.
  ASSERT_EQ(myclass->PendingRequests.Size(), 1u);

  module_.Deliver(
      Attachment(OrderReply(Argument(result->Request)["requestId"], "late-1", "EURUSD", 0, 1.1, 1)), true);
  // Drain lets the delivered text be handled before the checks below.
  module_.Drain();
  // The late answer lists the order but leaves the returned Result unchanged.
  EXPECT_FALSE(result->Success) << "the ended request is left as it was";
  EXPECT_TRUE(OrderViewModel->Get("late-1").Found);
  EXPECT_EQ(myclass->PendingRequests.Size(), 0u);
  EXPECT_TRUE(testsupport::PumpUntil(
      [] { return testsupport::FakeServiceModule::Received("addopenorder").size() == 1; }));
  // A second answer finds no request.
  module_.Deliver(
      Attachment(OrderReply(Argument(result->Request)["requestId"], "late-2", "EURUSD", 0, 1.1, 1)), true);
  module_.Drain();
  // The pending entry was removed by the first answer, so late-2 with the same request id is not
  // listed.
  EXPECT_FALSE(OrderViewModel->Get("late-2").Found);
}

TEST_F(QuotexBrokerTest, HistoryRequestSendsFourTextsAndReturnsTheReply) {
  const std::string reply =
      R"({"asset":"EURUSD","period":60,"history":[],"candles":[[1700000000,1.1,1.2,1.3,1.0]]})";
  // Only depth/follow is answered. The reply goes through testsupport::Hex with a leading \x04
  // byte, and GetHistory must return the JSON without that byte.
  module_.SetResponder([this, reply](const std::string& text) {
    if (text.find("depth/follow") != std::string::npos)
      module_.Deliver(testsupport::Hex("\x04" + reply), true);
  });
  const std::string history = OffUiThread([] { return QuotexCon->GetHistory("EURUSD", 60, 600); });
  EXPECT_EQ(history, reply);
  // An exact vector checks both the order (unfollow before follow) and that no other text was
  // sent.
  EXPECT_EQ(module_.Sent(),
            (std::vector<std::string>{R"(42["instruments/update",{"asset":"EURUSD","period":60}])",
                                      R"(42["chart_notification/get",{"asset":"EURUSD","version":"1.0.0"}])",
                                      R"(42["depth/unfollow","EURUSD"])", R"(42["depth/follow","EURUSD"])"}));
  // The history entry is removed once its reply arrives.
  EXPECT_EQ(myclass->PendingHistory.Size(), 0u);
}

TEST_F(QuotexBrokerTest, TwoHistoryRequestsForOneKeyShareTheReply) {
  const std::string reply = R"({"asset":"EURUSD","period":300,"candles":[]})";
  // Atomic because the two requests send, and so run the responder, from different threads.
  std::atomic<int> follows{0};
  module_.SetResponder([&, reply](const std::string& text) {
    // One reply, after both requests went out.
    if (text.find("depth/follow") != std::string::npos && ++follows == 2)
      module_.Deliver(testsupport::Hex("\x04" + reply), true);
  });
  auto a = std::async(std::launch::async, [] { return QuotexCon->GetHistory("EURUSD", 300, 600); });
  auto b = std::async(std::launch::async, [] { return QuotexCon->GetHistory("EURUSD", 300, 600); });
  testsupport::PumpUntil([&] {
    return a.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           b.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  EXPECT_EQ(a.get(), reply);
  EXPECT_EQ(b.get(), reply);
}

TEST_F(QuotexBrokerTest, UnansweredHistoryRequestTimesOut) {
  // With no responder the history wait runs out. The request returns empty, logs a timeout and
  // removes its entry.
  EXPECT_TRUE(OffUiThread([] { return QuotexCon->GetHistory("EURUSD", 60, 600); }).empty());
  EXPECT_TRUE(Logged("Sarvelion", "Get history request timed out"));
  EXPECT_EQ(myclass->PendingHistory.Size(), 0u);
}

TEST_F(QuotexBrokerTest, AnOrderAndAHistoryEndedAtExitReturnAtOnceWithoutTheTimeOutLines) {
  // The real waits: only the ending can release these two.
  quotex::SetWaitDivisorForTests(1);
  // Only log entries written after this mark are scanned for timeout lines at the end.
  const std::size_t logMark = GundraLog->Entries.size();
  auto order = std::async(std::launch::async, [] {
    return QuotexCon->SendOrder("EURUSD", "call", 10, QuotexBroker::Seconds60, "", UserOrder, 0, 1, "", 0,
                                "Sarvelion");
  });
  auto history = std::async(std::launch::async, [] { return QuotexCon->GetHistory("EURUSD", 60, 600); });
  // Ending requests before both are registered would miss them, so the test waits until each
  // pending list holds one.
  ASSERT_TRUE(testsupport::PumpUntil(
      [] { return myclass->PendingRequests.Size() == 1 && myclass->PendingHistory.Size() == 1; }));
  // This must release both waits well within 5 seconds, much less than the full waits set by
  // divisor 1.
  EndPendingBrokerRequests();
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] {
        return order.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               history.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      },
      std::chrono::seconds(5)));
  const auto result = order.get();
  EXPECT_FALSE(result->Success);
  EXPECT_EQ(result->Error, kRequestEndedAtExit);
  EXPECT_EQ(history.get(), "");
  EXPECT_EQ(myclass->PendingRequests.Size(), 0u);
  EXPECT_EQ(myclass->PendingHistory.Size(), 0u);
  // No entry written after the mark may mention "timed out", so ending at exit took the place of
  // both timeout paths.
  for (std::size_t i = logMark; i < GundraLog->Entries.size(); ++i)
    EXPECT_EQ(GundraLog->Entries[i]->Message.find("timed out"), std::string::npos)
        << GundraLog->Entries[i]->Message;
}

class QuotexLoginTest : public testsupport::QuotexRoadTest {
 protected:
  // A non-zero port shows the fake site is listening. Forgetting sign-ins, clearing the login time
  // and marking the broker disconnected make each test start from no session.
  void SetUp() override {
    QuotexRoadTest::SetUp();
    ASSERT_NE(site_.Port(), 0);
    clientBroker->ForgetSignIns();
    myclass->QuotexLoginTime = 0;
    myclass->BrokerConnected = false;
  }
  testsupport::FakeQuotex site_;
};

TEST_F(QuotexLoginTest, ConnectsAfterTheWebSignInAndWaitsForTheClosedOrderList) {
  // On connect the socket delivers what the login waits for, ending with an empty closed-order
  // list sent as an attachment.
  module_.SetOnConnect([this] {
    module_.Deliver("40", false);
    module_.Deliver(R"(451-["orders/closed",{"_placeholder":true,"num":0}])", false);
    module_.Deliver(Attachment(ordered_json::array()), true);
  });
  const uint64_t before = sys::UnixMilliseconds();
  auto result = OffUiThread([] { return QuotexCon->Login("trader@example.com", "secret", false); });

  EXPECT_TRUE(result->Success);
  EXPECT_TRUE(result->Error.empty());
  EXPECT_EQ(module_.Connects(), 1);
  EXPECT_TRUE(myclass->BrokerConnected);
  // QuotexLoginTime is in milliseconds and must be stamped no earlier than the call started.
  EXPECT_GE(static_cast<uint64_t>(myclass->QuotexLoginTime.load()), before);
  EXPECT_TRUE(Logged("Sarvelion", "Logging in Qoutex account id: trader@example.com"));
  // The first text sent is the authorization carrying the session the fake site issued, with
  // isDemo 1.
  EXPECT_EQ(module_.Sent().at(0), R"(42["authorization",{"session":"qx-session-7f3a","isDemo":1}])");
}

// A new socket: nothing sent on the earlier one can be answered now, also when the broker closed
// it and no close of the sessions went through. An order still waiting on it ends as not answered,
// for the closed-order lists of the new socket to decide.
TEST_F(QuotexLoginTest, ANewSocketEndsAnOrderStillWaitingOnTheEarlierOne) {
  // The real wait: only the new socket can end it in time.
  quotex::SetWaitDivisorForTests(1);
  // Marking the broker connected lets SendOrder pass its connection check and send on the current
  // socket.
  myclass->BrokerConnected = true;
  auto order = std::async(std::launch::async, [] {
    return QuotexCon->SendOrder("EURUSD", "call", 10, QuotexBroker::Seconds60, "", UserOrder, 0, 1, "", 0,
                                "Sarvelion");
  });
  // Declared after order, so its destructor runs first. It ends the pending request, so order's
  // future destructor does not block on the full wait if an ASSERT returns early, and it restores
  // divisor 20 for later tests.
  struct Restore {
    ~Restore() {
      EndPendingBrokerRequests();
      quotex::SetWaitDivisorForTests(20);
    }
  } restore;
  ASSERT_TRUE(testsupport::PumpUntil([] { return myclass->PendingRequests.Size() == 1; }));
  // The earlier socket went down; the next round signs in again.
  myclass->BrokerConnected = false;
  module_.SetOnConnect([this] {
    module_.Deliver(R"(451-["orders/closed",{"_placeholder":true,"num":0}])", false);
    module_.Deliver(Attachment(ordered_json::array()), true);
  });
  OffUiThread([] { return QuotexCon->Login("trader@example.com", "secret", true); });
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return order.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(5)));
  const auto ended = order.get();
  // The order on the earlier socket ends as Unanswered with kRequestEndedAtClose, not as a
  // failure.
  EXPECT_TRUE(ended->Unanswered);
  EXPECT_EQ(ended->Error, kRequestEndedAtClose);
  EXPECT_TRUE(myclass->BrokerConnected);
}

TEST_F(QuotexLoginTest, SocketThatNeverGetsReadyTimesOutButTheSignInStands) {
  // With no OnConnect handler the socket never gets ready. Login still reports success with a
  // timeout error and stamps the time, but writes no "Logging in" line.
  auto result = OffUiThread([] { return QuotexCon->Login("trader@example.com", "secret", true); });
  EXPECT_TRUE(result->Success);
  EXPECT_EQ(result->Error, "Authorize request timed out");
  EXPECT_NE(myclass->QuotexLoginTime.load(), 0);
  EXPECT_FALSE(Logged("Sarvelion", "Logging in Qoutex account id: trader@example.com"));
}

// A session token the site no longer accepts: the authorization stays unanswered, the wait runs
// out, and the next login signs in anew instead of offering the same token again.
TEST_F(QuotexLoginTest, AnAuthorizationLeftUnansweredMakesTheNextLoginSignInAnew) {
  // The socket only delivers 40, so the authorization gets no answer and its wait runs out.
  module_.SetOnConnect([this] { module_.Deliver("40", false); });
  auto first = OffUiThread([] { return QuotexCon->Login("trader@example.com", "secret", true); });
  EXPECT_EQ(first->Error, "Authorize request timed out");
  // After the unanswered authorization the web sign-in is dropped, so the next Login cannot reuse
  // the old token.
  EXPECT_FALSE(clientBroker->LoggedIn);
  EXPECT_TRUE(Logged("Sarvelion",
                     "Quotex did not accept the session of account id: trader@example.com. The next attempt "
                     "signs in again"));

  site_.Configure({{"sessionToken", "qx-renewed"}});
  // The count of sign-in pages served so far lets the second login be shown to load the page
  // exactly once more.
  const int pages = site_.State()["signInPages"];
  module_.SetOnConnect([this] {
    module_.Deliver("40", false);
    module_.Deliver(R"(451-["orders/closed",{"_placeholder":true,"num":0}])", false);
    module_.Deliver(Attachment(ordered_json::array()), true);
  });
  auto second = OffUiThread([] { return QuotexCon->Login("trader@example.com", "secret", true); });
  EXPECT_TRUE(second->Error.empty());
  EXPECT_EQ(site_.State()["signInPages"], pages + 1);
  // The last text sent carries the renewed token, so the old session was not offered again.
  EXPECT_EQ(module_.Sent().back(), R"(42["authorization",{"session":"qx-renewed","isDemo":1}])");
}

TEST_F(QuotexLoginTest, FailedWebSignInNeitherConnectsNorStampsTheLogin) {
  // A wrong password fails the web sign-in with an empty error, opens no socket and leaves the
  // login time at 0.
  auto result = OffUiThread([] { return QuotexCon->Login("trader@example.com", "wrong", false); });
  EXPECT_FALSE(result->Success);
  EXPECT_TRUE(result->Error.empty());
  EXPECT_EQ(module_.Connects(), 0);
  EXPECT_EQ(myclass->QuotexLoginTime.load(), 0);
}

}  // namespace
