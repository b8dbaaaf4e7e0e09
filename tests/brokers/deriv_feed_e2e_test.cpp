// The Deriv road end to end against the fake Deriv (tests/peers/fake_deriv.js) over TLS, with the
// real web-socket client and DerivBroker: connect, authorize, lists, history and live bars,
// proposals, a buy that settles, refused requests, and the connect failures.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "brokers/broker_session.h"
#include "brokers/deriv_buy_lookup.h"
#include "brokers/deriv_feed_fixture.h"
#include "brokers/pending_requests.h"
#include "support/peer_process.h"
#include "support/test_certs.h"
#include "sys/settings.h"

using nlohmann::json;
using testsupport::DerivFeedTest;
using testsupport::FakeChart;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::RunOffUiThread;

namespace {

// The fake Deriv as the feed's endpoint: the broker's secure address, path and query key.
class FakeDeriv {
 public:
  explicit FakeDeriv(std::vector<std::string> flags = {}) : peer_("fake_deriv.js", Args(std::move(flags))) {
    setenv("SSL_CERT_FILE", testsupport::Certs().caCert.c_str(), 1);
  }
  bool Started() const { return peer_.Port() != 0; }
  std::string Url() const {
    return "wss://localhost:" + std::to_string(peer_.Port()) + "/websockets/v3?app_id=1089";
  }
  // The next request the peer received whose text starts with prefix (after "RECV ").
  json NextRequest(const std::string& prefix) {
    const std::string line = peer_.ReadLineStartingWith("RECV " + prefix);
    return line.empty() ? json() : json::parse(line.substr(5));
  }
  // The next buy is bought but its answer lost; false when the peer did not confirm it.
  bool HoldNextBuyAnswer() {
    peer_.Signal(SIGUSR1);
    return !peer_.ReadLineStartingWith("HOLDING NEXT BUY ANSWER").empty();
  }
  // The contract id of the next buy bought without an answer, or 0 when none came in time.
  uint64_t BoughtUnanswered() {
    const std::string line = peer_.ReadLineStartingWith("BOUGHT UNANSWERED ", 10000);
    return line.empty() ? 0 : std::stoull(line.substr(18));
  }

 private:
  static std::vector<std::string> Args(std::vector<std::string> flags) {
    std::vector<std::string> args = {"--tls", testsupport::Certs().serverCert,
                                     testsupport::Certs().serverKey};
    args.insert(args.end(), flags.begin(), flags.end());
    return args;
  }
  testsupport::PeerProcess peer_;
};

// A local port with nothing listening on it.
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return ntohs(address.sin_port);
}

std::string BuyRequest(uint64_t reqId, double amount, const std::string& contractType = "CALL") {
  nlohmann::ordered_json request;
  request["buy"] = "1";
  request["price"] = amount;
  request["parameters"] = {{"amount", amount},     {"basis", "stake"}, {"contract_type", contractType},
                           {"currency", "USD"},    {"duration", 5},    {"duration_unit", "t"},
                           {"symbol", "frxEURUSD"}};
  request["req_id"] = reqId;
  return request.dump();
}

std::string ProposalRequest(uint64_t reqId, const std::string& contractType) {
  nlohmann::ordered_json request;
  request["proposal"] = 1;
  request["amount"] = 10;
  request["basis"] = "stake";
  request["contract_type"] = contractType;
  request["currency"] = "USD";
  request["duration"] = 5;
  request["duration_unit"] = "t";
  request["symbol"] = "frxEURUSD";
  request["req_id"] = reqId;
  return request.dump();
}

int Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

}  // namespace

class DerivRoadTest : public DerivFeedTest {
 protected:
  void SetUp() override {
    DerivFeedTest::SetUp();
    DerivCon->SendFunction = SendMessageWeb;
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
    myclass->BrokerToken = std::string("good-token");
  }
  void TearDown() override {
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
    SetBrokerStartSequence(nullptr);
    unsetenv("SARVELION_DERIV_URL");
    sys::ReloadSettings();
    DerivFeedTest::TearDown();
  }
  // The peer outlives the test body, so the feed is closed before the peer goes away.
  FakeDeriv& StartDeriv(std::vector<std::string> flags = {}) {
    deriv_ = std::make_unique<FakeDeriv>(std::move(flags));
    return *deriv_;
  }
  bool Connect(const std::string& url) {
    return RunOffUiThread([url] {
      WebCon->Connect(url);
      return myclass->BrokerConnected.load();
    });
  }

  std::unique_ptr<FakeDeriv> deriv_;
};

TEST_F(DerivRoadTest, FeedCarriesTheWholeDerivRoad) {
  FakeDeriv& deriv = StartDeriv({"--duplicate-sell"});
  ASSERT_TRUE(deriv.Started());
  ASSERT_TRUE(Connect(deriv.Url()));
  EXPECT_EQ(connectionLabel.text, "Connected");

  auto authorize = RunOffUiThread([] { return DerivCon->Authorize(); });
  ASSERT_TRUE(authorize->Success) << authorize->Error;
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 10000);
  ASSERT_TRUE(PumpUntil([&] { return Module().SentOfType("getallcopyorders").size() == 1; }));
  EXPECT_EQ(Module().SentOfType("gethistoryorder").size(), 1u);
  EXPECT_EQ(Module().SentOfType("getopenorder").size(), 1u);

  RunOffUiThread([] {
    DerivCon->TransactionStream();
    return 0;
  });
  auto symbols = RunOffUiThread([] { return DerivCon->ActiveSymbols(); });
  ASSERT_TRUE(symbols->Success);
  const auto listed = SymbolCollection->ToList();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Name, "EURUSD");
  EXPECT_EQ(listed[0].Digits, 5);
  EXPECT_EQ(listed[1].Name, "Volatility 100 Index");
  EXPECT_EQ(listed[1].Digits, 2);
  ASSERT_TRUE(RunOffUiThread([] { return DerivCon->TradingDurations(); })->Success);
  EXPECT_EQ(myclass->TradingDurations.Get().size(), 6u);  // two units of three instruments
  ASSERT_TRUE(RunOffUiThread([] { return DerivCon->TradingTimes(); })->Success);

  const std::string history = RunOffUiThread([] { return DerivCon->GetHistory("frxEURUSD", 60, 10); });
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(json::parse(history)["candles"].size(), 10u);

  // A live subscription feeds the price label, the chart of that bar length and the open orders.
  myclass->CurrentSymbolValue = std::string("frxEURUSD");
  myclass->CurrentSymbol = std::string("EURUSD");
  FakeChart m1{"frxEURUSD", 60, {}}, m5{"frxEURUSD", 300, {}};
  myclass->Charts = std::vector<ChartEx*>{m1.AsChart(), m5.AsChart()};
  auto subscription = RunOffUiThread([] { return DerivCon->SubscribeCandle("frxEURUSD", 60); });
  EXPECT_FALSE(subscription->Payload.empty());
  ASSERT_TRUE(PumpUntil([&] { return m1.ticks.size() >= 2; }));
  EXPECT_EQ(priceLabel.text.rfind("EURUSD 1.081", 0), 0u) << priceLabel.text;
  EXPECT_TRUE(m5.ticks.empty());

  auto rise = RunOffUiThread([] { return DerivCon->PriceProposal(ProposalRequest(910001, "CALL"), 910001); });
  EXPECT_TRUE(rise->Success);
  EXPECT_EQ(riseLabel.text, "Payout $19.5");
  riseLabel.text.clear();
  auto riseEqual =
      RunOffUiThread([] { return DerivCon->PriceProposal(ProposalRequest(910002, "CALLE"), 910002); });
  EXPECT_TRUE(riseEqual->Success);
  EXPECT_TRUE(riseLabel.text.empty());
  EXPECT_TRUE(fallLabel.text.empty());

  // A buy becomes an open order and one report; live bars then give it a price and a profit.
  auto buy = RunOffUiThread([] {
    return DerivCon->SendOrder(BuyRequest(920001, 10), 920001, UserOrder, 0, 1, "", 0, "Sarvelion");
  });
  ASSERT_TRUE(buy->Success) << buy->Error;
  const std::string id = std::to_string(buy->OrderNumber);
  ASSERT_EQ(OrderViewModel->GetOrderCount(), 1);
  EXPECT_EQ(OrderViewModel->Get(id).Symbol, "EURUSD");
  EXPECT_TRUE(PumpUntil([this] { return Module().SentOfType("addopenorder").size() == 1; }));
  ASSERT_TRUE(PumpUntil([&] {
    const auto order = OrderViewModel->Get(id);
    return order.OpenPrice != 0 && order.ClosePrice != 0 && order.Profit != 0;
  }));
  EXPECT_DOUBLE_EQ(OrderViewModel->Get(id).OpenPrice, 1.08123);

  // The broker settles the contract and repeats its "sell": the order moves to the history once.
  WebCon->Send(json{{"settle_contract", buy->OrderNumber}}.dump());
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 0; }));
  PumpFor(std::chrono::milliseconds(200));
  ASSERT_EQ(OrderViewModelHistory->GetOrderCount(), 1);
  EXPECT_DOUBLE_EQ(OrderViewModelHistory->GetOrder(0).Profit, 9.5);
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 10009.5);

  // Refusals end their requests at once.
  const auto started = std::chrono::steady_clock::now();
  auto refused = RunOffUiThread([] {
    return DerivCon->SendOrder(BuyRequest(920002, 1e9), 920002, UserOrder, 0, 1, "", 0, "Sarvelion");
  });
  EXPECT_FALSE(refused->Success);
  EXPECT_EQ(refused->Error.rfind("Your account balance", 0), 0u) << refused->Error;
  EXPECT_EQ(OrderViewModelHistory->GetOrderCount() + OrderViewModel->GetOrderCount(), 1);
  EXPECT_TRUE(RunOffUiThread([] { return DerivCon->GetHistory("frxEURUSD", 61, 10); }).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  const auto log = LoggedMessages();
  EXPECT_EQ(Count(log, "Order opening failed"), 1);
  EXPECT_EQ(Count(log, "Connecting to Deriv..."), 1);
  EXPECT_EQ(Count(log, "Connected with Deriv successfully"), 1);
}

TEST_F(DerivRoadTest, PublishersBuyBecomesExactlyOneSignal) {
  FakeDeriv& deriv = StartDeriv();
  ASSERT_TRUE(deriv.Started());
  myclass->IsPublisher = true;
  ASSERT_TRUE(Connect(deriv.Url()));
  ASSERT_TRUE(RunOffUiThread([] { return DerivCon->Authorize(); })->Success);
  ASSERT_TRUE(RunOffUiThread([] { return DerivCon->ActiveSymbols(); })->Success);
  const std::string sent = BuyRequest(930001, 5, "PUT");
  auto buy =
      RunOffUiThread([&] { return DerivCon->SendOrder(sent, 930001, UserOrder, 0, 1, "", 0, "Sarvelion"); });
  ASSERT_TRUE(buy->Success) << buy->Error;
  ASSERT_TRUE(PumpUntil([&] { return !Module().SentOfType("sendmessagepublisher").empty(); }));
  PumpFor(std::chrono::milliseconds(200));
  const auto signals = Module().SentOfType("sendmessagepublisher");
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_TRUE(Module().SentOfType("addopenorder").empty());
  const auto signal = json::parse(signals[0]["message"].get<std::string>());
  EXPECT_EQ(signal["OrderListView"]["OrderId"], buy->OrderNumber);
  EXPECT_EQ(signal["OrderListView"]["Type"], "Lower");
  EXPECT_EQ(signal["OrderListView"]["Symbol"], "EURUSD");
  EXPECT_EQ(signal["Buy"], sent);
}

TEST_F(DerivRoadTest, RefusedHandshakeShowsDisconnected) {
  FakeDeriv& deriv = StartDeriv({"--refuse"});
  ASSERT_TRUE(deriv.Started());
  connectionLabel.text = "Connected";
  EXPECT_FALSE(Connect(deriv.Url()));
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(connectionLabel.text, "Disconnected");
  const auto log = LoggedMessages();
  EXPECT_EQ(Count(log, "Connection failed with Deriv"), 2);  // the error listener, then the close handler
  EXPECT_EQ(Count(log, "Connected with Deriv successfully"), 0);
  EXPECT_FALSE(myclass->BrokerConnected.load());

  // The feed stays usable: nothing is sent on a connection that is not up, and a request that
  // finds none ends at once, as not sent, rather than wait out its time-out for a reply that
  // cannot come.
  DerivCon->ReplyTimeout = std::chrono::seconds(20);
  auto request = RunOffUiThread([] { return DerivCon->TradingTimes(); });
  EXPECT_EQ(request->Error, kRequestNotSent);
  EXPECT_EQ(myclass->PendingRequests.Size(), 0u);
}

TEST_F(DerivRoadTest, TwoFailedConnectsLogTheFailureOnceWithItsReason) {
  const std::string port = std::to_string(ClosedPort());
  const std::string url = "wss://localhost:" + port + "/websockets/v3?app_id=1089";
  EXPECT_FALSE(Connect(url));
  EXPECT_FALSE(Connect(url));
  const auto log = LoggedMessages();
  const std::string failed = "Deriv connect failed. Check your internet connection: ";
  const auto failures = std::count_if(log.begin(), log.end(), [&](const std::string& line) {
    return line.rfind("Deriv connect failed", 0) == 0;
  });
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Count(log, failed + "Cannot connect to localhost:" + port + ": Connection refused"), 1);
  EXPECT_EQ(Count(log, "Connecting to Deriv..."), 1);
  EXPECT_EQ(Count(log, "Reconnecting to Deriv..."), 1);
  EXPECT_FALSE(myclass->BrokerConnected.load());
}

TEST_F(DerivRoadTest, ConnectBrokerRunsTheStartSequenceOnceConnected) {
  FakeDeriv& deriv = StartDeriv();
  ASSERT_TRUE(deriv.Started());
  setenv("SARVELION_DERIV_URL", deriv.Url().c_str(), 1);
  sys::ReloadSettings();
  std::atomic<int> runs{0};
  SetBrokerStartSequence([&](const std::shared_ptr<BrokerSession>&) {
    ++runs;
    DerivCon->Authorize();
    DerivCon->ActiveSymbols();
  });
  EXPECT_TRUE(RunOffUiThread([] { return ConnectDerivFeed(); }));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(SymbolCollection->ToList().size(), 2u);
  const json connect = deriv.NextRequest("{\"authorize\"");
  EXPECT_EQ(connect.value("authorize", ""), "good-token");

  // Called again while the feed is up, it drops the old connection and connects anew.
  EXPECT_TRUE(RunOffUiThread([] { return ConnectDerivFeed(); }));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(Count(LoggedMessages(), "Reconnecting to Deriv..."), 1);

  setenv("SARVELION_DERIV_URL",
         ("wss://localhost:" + std::to_string(ClosedPort()) + "/websockets/v3").c_str(), 1);
  sys::ReloadSettings();
  EXPECT_FALSE(RunOffUiThread([] { return ConnectDerivFeed(); }));
  EXPECT_EQ(runs.load(), 2);
}

// The terminal's clock 5 s behind the broker's, and 5 s ahead of it: a buy whose answer was lost
// is looked up after the reconnect, and the contract the broker bought is found on its clock.
TEST_F(DerivRoadTest, ALostAnswersContractIsFoundWithTheBrokersClockAheadOrBehind) {
  for (const int brokerAhead : {5000, -5000}) {
    SCOPED_TRACE(brokerAhead);
    OrderViewModel->Clear();
    FakeDeriv& deriv = StartDeriv({"--clock-ms", std::to_string(brokerAhead)});
    ASSERT_TRUE(deriv.Started());
    ASSERT_TRUE(Connect(deriv.Url()));
    ASSERT_TRUE(RunOffUiThread([] { return DerivCon->Authorize()->Success; }));
    ASSERT_TRUE(deriv.HoldNextBuyAnswer());
    DerivCon->ReplyTimeout = std::chrono::milliseconds(1000);
    const uint64_t reqId = 7100 + (brokerAhead > 0 ? 1 : 2);
    const auto bought = RunOffUiThread([reqId] {
      return DerivCon->SendOrder(BuyRequest(reqId, 10), reqId, UserOrder, 0, 1, "", 0, "Sarvelion");
    });
    ASSERT_TRUE(bought->Unanswered) << bought->Error;
    const uint64_t contract = deriv.BoughtUnanswered();
    ASSERT_NE(contract, 0u);
    // The connection goes before anything looks the buy up; the next one does.
    WebCon->Close();
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
    ASSERT_TRUE(Connect(deriv.Url()));
    ASSERT_TRUE(RunOffUiThread([] { return DerivCon->Authorize()->Success; }));
    RunOffUiThread([] {
      LookUpUnansweredDerivBuys(WebCon->Session());
      return true;
    });
    EXPECT_TRUE(PumpUntil([contract] { return OrderViewModel->Get(std::to_string(contract)).Found; }));
    // The buy's record goes with its open report's storing, on the report's own task.
    EXPECT_TRUE(PumpUntil([] {
      return unanswered::Recorded("Binary", myclass->BrokerAccountId.Get(), myclass->AccountType.Get())
          .empty();
    }));
    WebCon->Close();
  }
}
