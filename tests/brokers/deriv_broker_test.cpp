// DerivBroker driven through its send function: request texts, replies completed by the feed's
// dispatch, error replies, the time-out path with a late reply, failures and request ids.
#include "brokers/deriv_broker.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "brokers/broker_session.h"
#include "brokers/deriv_request_id.h"
#include "brokers/fake_deriv_feed.h"
#include "brokers/pending_requests.h"
#include "core/logger.h"
#include "core/static.h"
#include "sys/clock.h"

using nlohmann::json;
using testsupport::DispatchDerivReply;
using testsupport::FakeDerivFeed;
using testsupport::RunOffUiThread;

namespace {

// A successful reply of the broker's shape for any request the client builds.
std::optional<std::string> ReplyFor(const json& request) {
  // Echoes the request's req_id, and the whole request as echo_req, so a test can tell whose reply
  // it got. msg_type and the body follow the known request key it contains; a request with none of
  // them gets neither.
  json reply{{"req_id", request.at("req_id")}, {"echo_req", request}};
  if (request.contains("ticks_history")) {
    reply["msg_type"] = "candles";
    reply["candles"] = json::array({{{"close", 1.1}, {"epoch", 1700000000}}});
  } else if (request.contains("proposal_open_contract")) {
    reply["msg_type"] = "proposal_open_contract";
    reply["proposal_open_contract"] = {{"contract_id", request.at("contract_id")}, {"status", "open"}};
  } else if (request.contains("authorize")) {
    reply["msg_type"] = "authorize";
    reply["authorize"] = {{"loginid", "CR900"}, {"balance", 10}};
  } else if (request.contains("buy")) {
    reply["msg_type"] = "buy";
    reply["buy"] = {{"contract_id", 777000111}};
  } else if (request.contains("proposal")) {
    reply["msg_type"] = "proposal";
    reply["proposal"] = {{"payout", 1.95}};
  } else {
    // The three list requests get their msg_type but no body.
    for (const char* list : {"trading_durations", "trading_times", "active_symbols"}) {
      if (request.contains(list)) reply["msg_type"] = list;
    }
  }
  // Always returns a text, so every request the client builds is answered.
  return reply.dump();
}

std::optional<std::string> ErrorFor(const json& request) {
  // Every request fails with the same message. msg_type is set only for authorize, buy and
  // proposal; the other replies carry none.
  json reply{{"req_id", request.at("req_id")},
             {"error", {{"code", "X"}, {"message", "The token is invalid."}}}};
  if (request.contains("authorize")) reply["msg_type"] = "authorize";
  if (request.contains("buy")) reply["msg_type"] = "buy";
  if (request.contains("proposal")) reply["msg_type"] = "proposal";
  return reply.dump();
}

uint64_t IdOf(const std::string& text) {
  // json::at throws when the text has no req_id, which fails the test that called it.
  return json::parse(text).at("req_id").get<uint64_t>();
}

std::string WithId(std::string pattern, uint64_t id) {
  // Only the first "ID" is replaced. A pattern without one, such as a request with a fixed id, is
  // returned unchanged.
  const auto at = pattern.find("ID");
  return at == std::string::npos ? pattern : pattern.replace(at, 2, std::to_string(id));
}

// The last n log lines as "source: message".
std::vector<std::string> LastLogLines(std::size_t n) {
  std::vector<std::string> lines;
  const auto& entries = GundraLog->Entries;
  // With fewer than n entries, all of them are returned.
  for (std::size_t i = entries.size() >= n ? entries.size() - n : 0; i < entries.size(); ++i) {
    lines.push_back(entries[i]->Source + ": " + entries[i]->Message);
  }
  return lines;
}

// Its req_id 42 is the id the orders below pass alongside the text.
const std::string kBuyText = R"({"buy":1,"price":10,"parameters":{"symbol":"frxEURUSD"},"req_id":42})";

class DerivBrokerTest : public ::testing::Test {
 protected:
  // TearDown compares against this size, so every test must leave the pending table as it found
  // it, timed-out and failed requests included.
  void SetUp() override { pendingBefore_ = myclass->PendingRequests.Size(); }
  void TearDown() override {
    session_->End();
    EXPECT_EQ(myclass->PendingRequests.Size(), pendingBefore_);
  }

  // The Deriv connection the requests go on.
  std::shared_ptr<BrokerSession> session_ = BrokerSession::Begin("Binary", "CR900", "Demo", 1089);
  DerivBroker broker;
  std::size_t pendingBefore_ = 0;
};

}  // namespace

TEST_F(DerivBrokerTest, EachRequestHasItsMembersInOrderAndIsCompletedByItsReply) {
  FakeDerivFeed feed(ReplyFor);
  broker.SendFunction = feed.Sender();
  myclass->BrokerToken = "a1-Tok";
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Result>()> call;
    std::string expected;  // ID stands for the request id
    std::function<void(const Result&)> check;
  };
  const auto succeeded = [](const Result& r) { EXPECT_TRUE(r.Success); };
  // The OpenOrderProposal contract id is above the largest signed 64-bit value, so its text checks
  // that the id goes out unsigned and whole. PriceProposal's text is sent as given, with its own
  // req_id 9001.
  const Case cases[] = {
      {"OpenOrderProposal", [&] { return broker.OpenOrderProposal(18446744073709551557ull); },
       R"({"proposal_open_contract":1,"contract_id":18446744073709551557,"req_id":ID})",
       [](const Result& r) {
         EXPECT_TRUE(r.Success);
         EXPECT_NE(r.Message.find(R"("status":"open")"), std::string::npos);
       }},
      {"SubscribeCandle", [&] { return broker.SubscribeCandle("R_100", 60); },
       R"({"ticks_history":"R_100","adjust_start_time":1,"count":1,"style":"candles","granularity":60,)"
       R"("end":"latest","subscribe":1,"req_id":ID})",
       [](const Result& r) {
         // SubscribeCandle's result is expected unsuccessful even though its reply arrived and is
         // kept whole in Payload.
         EXPECT_FALSE(r.Success);
         EXPECT_NE(r.Payload.find(R"("msg_type":"candles")"), std::string::npos);
       }},
      {"TradingDurations", [&] { return broker.TradingDurations(); },
       R"({"trading_durations":1,"req_id":ID})", succeeded},
      {"TradingTimes", [&] { return broker.TradingTimes(); }, R"({"trading_times":"today","req_id":ID})",
       succeeded},
      {"ActiveSymbols", [&] { return broker.ActiveSymbols(); }, R"({"active_symbols":"brief","req_id":ID})",
       succeeded},
      {"Authorize", [&] { return broker.Authorize(); }, R"({"authorize":"a1-Tok","req_id":ID})",
       [](const Result& r) {
         EXPECT_TRUE(r.Success);
         EXPECT_NE(r.Message.find("CR900"), std::string::npos);
       }},
      {"PriceProposal",
       [&] { return broker.PriceProposal(R"({"proposal":1,"amount":5,"req_id":9001})", 9001); },
       R"({"proposal":1,"amount":5,"req_id":9001})",
       [](const Result& r) {
         EXPECT_TRUE(r.Success);
         EXPECT_NE(r.Payload.find("1.95"), std::string::npos);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t sentBefore = feed.SentCount();
    // Each call runs off the UI thread and must put exactly one text on the feed. That text is
    // compared with ID replaced by the id actually sent.
    auto result = RunOffUiThread(c.call);
    ASSERT_EQ(feed.SentCount(), sentBefore + 1);
    const std::string sent = feed.Sent().back();
    EXPECT_EQ(sent, WithId(c.expected, IdOf(sent)));
    EXPECT_TRUE(result->Completed.IsSet());
    EXPECT_EQ(result->Error, "");
    c.check(*result);
  }
  // The token is global state; it is cleared for the tests after this one.
  myclass->BrokerToken = "";
}

TEST_F(DerivBrokerTest, HistoryRequestEndsWithItsBuildTimeAsReqIdAndReturnsTheCandlesReply) {
  FakeDerivFeed feed(ReplyFor);
  broker.SendFunction = feed.Sender();
  // Taken just before the call, so the id the call takes can be no lower than one past it.
  const uint64_t previous = NextDerivRequestId();
  const uint64_t before = sys::UnixMilliseconds();
  const std::string payload = RunOffUiThread([&] { return broker.GetHistory("frxEURUSD", 300, 600); });
  const uint64_t after = sys::UnixMilliseconds();
  ASSERT_EQ(feed.SentCount(), 1u);
  const std::string sent = feed.Sent()[0];
  const uint64_t id = IdOf(sent);
  EXPECT_EQ(sent, R"({"ticks_history":"frxEURUSD","adjust_start_time":1,"count":600,"style":"candles",)"
                  R"("granularity":300,"end":"latest","req_id":)" +
                      std::to_string(id) + "}");
  // The clock's reading, or one past the previous id when that reading was taken already.
  EXPECT_GE(id, std::max(before, previous + 1));
  EXPECT_LE(id, std::max(after, previous + 1));
  // The returned text is the candles reply itself, found by that same id.
  EXPECT_EQ(json::parse(payload).at("req_id"), id);
}

TEST_F(DerivBrokerTest, OrdersCarryTheirContextAndTheTextUnchanged) {
  FakeDerivFeed feed(ReplyFor);
  broker.SendFunction = feed.Sender();
  // SendOrder sends the text as given, with its own req_id 42. The result takes the contract id
  // from the reply as OrderNumber, along with the source and identifier passed in.
  auto own =
      RunOffUiThread([&] { return broker.SendOrder(kBuyText, 42, UserOrder, 3, 1, "", 0, "Sarvelion"); });
  EXPECT_EQ(feed.Sent().back(), kBuyText);
  EXPECT_TRUE(own->Success);
  EXPECT_EQ(own->OrderNumber, 777000111u);
  EXPECT_EQ(own->Message, "Order opened successfully");
  EXPECT_EQ(own->Source, UserOrder);
  EXPECT_EQ(own->Identifier, 3);

  // SendOrderCopy marks the result as copied, with step 1 and log source "Sarvelion". It keeps the
  // strategy, the publisher's order id and the request text.
  auto copied = RunOffUiThread([&] { return broker.SendOrderCopy(kBuyText, 42, 0, "sig-7", 123456789); });
  EXPECT_TRUE(copied->Success);
  EXPECT_EQ(copied->Source, CopiedOrder);
  EXPECT_EQ(copied->Step, 1);
  EXPECT_EQ(copied->LogSource, "Sarvelion");
  EXPECT_EQ(copied->StrategyId, "sig-7");
  EXPECT_EQ(copied->PublisherOrderId, 123456789u);
  EXPECT_EQ(copied->Request, kBuyText);
}

TEST_F(DerivBrokerTest, ErrorRepliesLeaveSuccessFalseWithTheBrokersMessage) {
  FakeDerivFeed feed(ErrorFor);
  broker.SendFunction = feed.Sender();
  const std::shared_ptr<Result> results[] = {
      RunOffUiThread([&] { return broker.Authorize(); }),
      RunOffUiThread([&] { return broker.SendOrderCopy(kBuyText, 42, 0, "sig", 1); }),
      RunOffUiThread([&] { return broker.PriceProposal(R"({"proposal":1,"req_id":43})", 43); }),
  };
  for (const auto& r : results) {
    // An error reply completes the request but leaves Success false, with its message in Error and
    // Message empty.
    EXPECT_TRUE(r->Completed.IsSet());
    EXPECT_FALSE(r->Success);
    EXPECT_EQ(r->Error, "The token is invalid.");
    EXPECT_EQ(r->Message, "");
  }
  // A proposal also keeps the whole error reply in its Payload.
  EXPECT_NE(results[2]->Payload.find("The token is invalid."), std::string::npos);
}

TEST_F(DerivBrokerTest, TimeOutLogsTwoLinesRemovesTheEntryAndIgnoresALateReply) {
  FakeDerivFeed feed;  // never answers
  broker.SendFunction = feed.Sender();
  // A short wait, so the time-out path runs within the test.
  broker.ReplyTimeout = std::chrono::milliseconds(100);
  auto result = RunOffUiThread([&] { return broker.OpenOrderProposal(55); });
  EXPECT_FALSE(result->Success);
  // Nothing answered, so Completed stays unset and only the time-out sets Error.
  EXPECT_FALSE(result->Completed.IsSet());
  EXPECT_EQ(result->Error, "Open order proposal request timed out");
  EXPECT_EQ(LastLogLines(2), (std::vector<std::string>{"Sarvelion: Open order proposal request timed out",
                                                       "Sarvelion: Check your internet connection"}));
  const uint64_t id = IdOf(feed.Sent().back());
  // The timed-out entry is removed from the table, so the late reply below finds no request.
  EXPECT_FALSE(myclass->PendingRequests.Contains(id));

  const json late{
      {"msg_type", "proposal_open_contract"}, {"req_id", id}, {"proposal_open_contract", json::object()}};
  // Dispatching the late reply reports that it went nowhere, and the result keeps its time-out
  // state.
  EXPECT_FALSE(DispatchDerivReply(late.dump()));
  EXPECT_FALSE(result->Success);
  EXPECT_EQ(result->Message, "");
  EXPECT_EQ(result->Error, "Open order proposal request timed out");

  // GetHistory returns an empty text when it times out, and writes its own two log lines.
  EXPECT_EQ(RunOffUiThread([&] { return broker.GetHistory("R_10", 60, 600); }), "");
  EXPECT_EQ(LastLogLines(2), (std::vector<std::string>{"Sarvelion: Get history request timed out",
                                                       "Sarvelion: Check your internet connection"}));
}

TEST_F(DerivBrokerTest, AReplyBeingWrittenWhenTheWaitEndsCountsAndADroppedOneTimesOut) {
  // A handler that has claimed the record writes past the end of the wait; a handler that
  // claims and then drops the reply hands the record back for the time-out.
  for (const bool writes : {true, false}) {
    SCOPED_TRACE(writes);
    std::thread handler;
    broker.SendFunction = [&](const BrokerSession&, const std::string& text) {
      const uint64_t id = IdOf(text);
      // The handler has the record before the wait begins, however late its thread starts.
      auto pending = myclass->PendingRequests.Find(id);
      // Claiming here stands for a handler that took the reply before the wait ended. A failed
      // claim fails the test but still reports the text as sent.
      if (!pending || !ClaimResult(**pending)) {
        ADD_FAILURE() << "the request is not waiting, or claimed already";
        return true;
      }
      handler = std::thread([claimed = *pending, writes] {
        Result& result = *claimed;
        // Sleeps past the 30 ms wait set below before writing or releasing.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (!writes) {
          // Handing the record back without writing leaves the waiting call to report the
          // time-out.
          ReleaseResult(result);
          return;
        }
        result.Message = "written late";
        result.Success = true;
        result.Completed.Set();
      });
      return true;
    };
    broker.ReplyTimeout = std::chrono::milliseconds(30);
    auto result = RunOffUiThread([&] { return broker.OpenOrderProposal(77); });
    // The send ran and started the handler; joining it before reading the result makes the late
    // write visible here.
    ASSERT_TRUE(handler.joinable());
    handler.join();
    // A claimed record that is written counts as the answer; one that is released ends as a
    // time-out.
    EXPECT_EQ(result->Success, writes);
    EXPECT_EQ(result->Message, writes ? "written late" : "");
    EXPECT_EQ(result->Error, writes ? "" : "Open order proposal request timed out");
  }
}

TEST_F(DerivBrokerTest, ARequestWhoseIdIsWaitingLeavesThatEntryInPlace) {
  auto waiting = std::make_shared<Result>();
  // An entry under id 42 is already waiting before the order reuses that id.
  myclass->PendingRequests.Insert(42, waiting);
  FakeDerivFeed feed;
  broker.SendFunction = feed.Sender();
  broker.ReplyTimeout = std::chrono::milliseconds(50);
  auto result = RunOffUiThread([&] { return broker.SendOrder(kBuyText, 42, 0, 0, 1, "", 0, "Sarvelion"); });
  // The order times out without replacing or removing that entry. The test erases the entry itself
  // so TearDown's count matches.
  EXPECT_EQ(result->Error, "SendOrder request timed out");
  auto still = myclass->PendingRequests.Find(42);
  ASSERT_TRUE(still.has_value());
  EXPECT_EQ(*still, waiting);
  myclass->PendingRequests.Erase(42);
}

TEST_F(DerivBrokerTest, FailuresAreLoggedWithTheOperationsTextAndLeaveNoEntry) {
  FakeDerivFeed feed(ReplyFor);
  // A sender that throws instead of sending.
  const auto throwing = [](const BrokerSession&, const std::string&) -> bool {
    throw std::runtime_error("socket gone");
  };
  struct Case {
    const char* name;
    std::function<bool(const BrokerSession&, const std::string&)> send;
    std::function<void()> call;
    const char* logged;
  };
  // Each case fails before anything reaches the feed: no sender, a throwing sender, the stream
  // with no sender, and a symbol with a byte that is not valid UTF-8, so the request text cannot
  // be written.
  const Case cases[] = {
      {"no send function", nullptr, [&] { EXPECT_FALSE(broker.Authorize()->Success); },
       "Error occured while processing authorize request"},
      {"sender throws", throwing, [&] { EXPECT_FALSE(broker.SubscribeCandle("R_50", 60)->Success); },
       "Error occured while processing subscribe candle request"},
      {"symbol is not UTF-8", feed.Sender(), [&] { EXPECT_EQ(broker.GetHistory("frx\xff", 60, 600), ""); },
       "Error occured while processing get history request"},
      {"stream without sender", nullptr, [&] { broker.TransactionStream(); },
       "Error occured while processing transaction stream request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    broker.SendFunction = c.send;
    const std::size_t logged = GundraLog->Entries.size();
    c.call();
    // Exactly one log line per failure, with the operation's own wording, and the pending table is
    // left as before.
    ASSERT_EQ(GundraLog->Entries.size(), logged + 1);
    EXPECT_EQ(LastLogLines(1)[0], std::string("Sarvelion: ") + c.logged);
    EXPECT_EQ(myclass->PendingRequests.Size(), pendingBefore_);
  }
  // The fake feed was handed only to the UTF-8 case, and it received nothing.
  EXPECT_EQ(feed.SentCount(), 0u);
}

TEST_F(DerivBrokerTest, StreamAndPingAreSentWithoutWaitingOrRegistering) {
  FakeDerivFeed feed;
  broker.SendFunction = feed.Sender();
  // Neither call waits for a reply or registers a pending request. The stream gets a fresh id, and
  // the ping carries req_id 5.
  broker.TransactionStream();
  broker.Ping();
  const auto sent = feed.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], WithId(R"({"transaction":1,"subscribe":1,"req_id":ID})", IdOf(sent[0])));
  EXPECT_EQ(sent[1], R"({"ping":1,"req_id":5})");
}

TEST(DerivRequestId, TwoRequestsInOneMillisecondGetIdsOfTheirOwn) {
  DerivRequestIdGenerator ids;
  // The generator returns the clock's millisecond reading when it is above the last id, else one
  // past the last id. So a repeated or earlier reading still gets a fresh id, and 1700000000500 is
  // used as read once it is ahead again.
  EXPECT_EQ(ids.Next(1700000000000), 1700000000000u);
  EXPECT_EQ(ids.Next(1700000000000), 1700000000001u);  // same millisecond
  EXPECT_EQ(ids.Next(1699999999999), 1700000000002u);  // clock stepped back
  EXPECT_EQ(ids.Next(1700000000500), 1700000000500u);

  std::set<uint64_t> seen;
  std::mutex mutex;
  std::vector<std::thread> threads;
  // Four threads ask 1000 times each with one reading; 4000 distinct ids in the set show that no
  // two calls got the same one.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        const uint64_t id = ids.Next(1700000001000);
        std::lock_guard lock(mutex);
        seen.insert(id);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 4000u);
}

TEST_F(DerivBrokerTest, RequestsBuiltTogetherEachFindTheirOwnReply) {
  FakeDerivFeed feed(ReplyFor);
  broker.SendFunction = feed.Sender();
  // Two histories are built at once on separate threads. Each must get the reply echoing its own
  // symbol, and their ids must differ.
  auto both = RunOffUiThread([&] {
    auto a = std::async(std::launch::async, [&] { return broker.GetHistory("AAA", 60, 10); });
    auto b = std::async(std::launch::async, [&] { return broker.GetHistory("BBB", 60, 10); });
    return std::pair{a.get(), b.get()};
  });
  EXPECT_EQ(json::parse(both.first)["echo_req"]["ticks_history"], "AAA");
  EXPECT_EQ(json::parse(both.second)["echo_req"]["ticks_history"], "BBB");
  const auto sent = feed.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(IdOf(sent[0]), IdOf(sent[1]));
}

TEST_F(DerivBrokerTest, RequestsEndedAtExitReturnAtOnceAsFailedWithoutTheTimeOutLines) {
  FakeDerivFeed feed;  // never answers
  broker.SendFunction = feed.Sender();
  // A long wait, so a prompt return can only come from ending the request.
  broker.ReplyTimeout = std::chrono::seconds(30);
  const std::size_t logMark = GundraLog->Entries.size();
  auto waiting = std::async(std::launch::async,
                            [&] { return broker.PriceProposal(R"({"proposal":1,"req_id":4242})", 4242); });
  // Waits until the request is registered, so ending the pending requests has something to end.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return myclass->PendingRequests.Size() > pendingBefore_; }));
  EndPendingBrokerRequests();
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const auto result = waiting.get();
  EXPECT_FALSE(result->Success);
  EXPECT_EQ(result->Error, kRequestEndedAtExit);
  // Ending at exit adds no log line, unlike the two lines of a time-out.
  EXPECT_EQ(GundraLog->Entries.size(), logMark);
}
