// Which of the account's contracts an unanswered buy bought: the broker's rows read as the broker
// writes them (a sold contract named by its short code alone), and only a contract bought through
// this terminal's application, of the buy's terms, bought between its send and the end of its
// connection on the broker's clock, that the terminal holds nowhere else; the closest purchase to
// a send wins. The lookup belongs to the connection it runs on.
#include "brokers/deriv_buy_lookup.h"

#include <gtest/gtest.h>

#include <ctime>

#include "brokers/pending_requests.h"
#include "sys/clock.h"

#include "brokers/deriv_feed_fixture.h"
#include "core/local_database.h"
#include "service/outbox.h"

using nlohmann::json;

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kOwnApp = 1089;
constexpr int64_t kWebTrader = 16929;
// Clocks measured to agree, give or take a second.
constexpr BrokerClock kSameClock{0, 1000};

UnansweredBuy Buy(const char* type, double amount, int64_t sentAtSeconds, uint64_t requestId = 7,
                  const char* symbol = "R_100", const char* basis = "stake") {
  UnansweredBuy buy;
  buy.RequestId = requestId;
  buy.Broker = "Binary";
  buy.Account = "CR900001";
  buy.Request = json{
      {"buy", "1"},
      {"price", amount},
      {"parameters",
       {{"amount", amount},
        {"basis", basis},
        {"contract_type", type},
        {"currency", "USD"},
        {"duration", 5},
        {"duration_unit", "m"},
        {"symbol", symbol}}},
      {"req_id",
       requestId}}.dump();
  buy.SentAt = sentAtSeconds * 1000 + 400;
  return buy;
}

// A buy whose connection ended that many seconds after its send.
BuyWindow SentOnAConnectionThatLasted(UnansweredBuy buy, int64_t seconds) {
  const int64_t end = buy.SentAt + seconds * 1000;
  return WindowOf(std::move(buy), end, kSameClock);
}

HeldContract Contract(uint64_t id, const char* type, double buyPrice, int64_t purchase,
                      const char* symbol = "R_100", int64_t appId = kOwnApp) {
  return HeldContract{id, symbol, type, buyPrice, buyPrice * 1.95, purchase, false, appId};
}

uint64_t IdOf(const std::optional<HeldContract>& contract) {
  return contract ? contract->ContractId : 0;
}

}  // namespace

// A "profit_table" row names neither symbol nor (in the published reply) contract type: both, and
// the payout where the row lacks it, come from the short code, whose symbol may hold underscores.
// A row that names them nowhere cannot be read.
TEST(DerivBuyLookup, TheBrokersRowsAreReadFromTheirFieldsAndElseFromTheirShortCode) {
  const json table = json::parse(R"({"msg_type":"profit_table","profit_table":{"count":8,"transactions":[
    {"app_id":1089,"buy_price":10,"contract_id":21,"payout":19.5,"purchase_time":1797331547,
     "sell_price":19.5,"sell_time":1797331562,"shortcode":"CALL_R_100_19.50_1797331547_1797331562_S0P_0",
     "transaction_id":501},
    {"app_id":1089,"buy_price":10,"contract_id":22,"payout":19.5,"purchase_time":1797331548,"contract_type":"PUT",
     "shortcode":"PUT_FRXEURUSD_19.50_1797331548_1797331608_S0P_0"},
    {"buy_price":5,"contract_id":23,"purchase_time":1797331549,
     "shortcode":"CALLE_1HZ100V_9.75_1797331549_5T_S0P_0"},
    {"buy_price":5,"contract_id":24,"payout":9.75,"purchase_time":1797331550,
     "shortcode":"PUT_R_10_9.75_1797331550F_1797331610_S0P_0"},
    {"buy_price":10,"contract_id":25,"payout":19.5,"purchase_time":1797331551},
    {"buy_price":10,"contract_id":26,"payout":19.5,"purchase_time":1797331552,"shortcode":"MULTUP_R_100"},
    {"buy_price":10,"payout":19.5,"purchase_time":1797331553,"shortcode":"CALL_R_100_19.50_1797331553_1797331613_S0P_0"},
    {"buy_price":10,"contract_id":27,"payout":19.5,"purchase_time":1797331540,"symbol":"R_50",
     "contract_type":"CALL","shortcode":"PUT_R_100_19.50_1797331540_1797331600_S0P_0"}]}})");
  const HeldContracts held = ReadHeldContracts(table, true);
  EXPECT_EQ(held.Rows, 8u);
  EXPECT_EQ(held.Earliest, 1797331540);
  EXPECT_EQ(held.Unreadable, (std::vector<std::string>{"25", "26", "?"}));
  const struct {
    uint64_t id;
    const char* symbol;
    const char* type;
    double payout;
  } expected[] = {{21, "R_100", "CALL", 19.5},
                  {22, "FRXEURUSD", "PUT", 19.5},
                  {23, "1HZ100V", "CALLE", 9.75},
                  {24, "R_10", "PUT", 9.75},
                  // The row's own fields win over its short code.
                  {27, "R_50", "CALL", 19.5}};
  ASSERT_EQ(held.Contracts.size(), std::size(expected));
  for (std::size_t i = 0; i < held.Contracts.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    const HeldContract& contract = held.Contracts[i];
    EXPECT_EQ(contract.ContractId, expected[i].id);
    EXPECT_EQ(contract.Symbol, expected[i].symbol);
    EXPECT_EQ(contract.ContractType, expected[i].type);
    EXPECT_DOUBLE_EQ(contract.Payout, expected[i].payout);
    EXPECT_TRUE(contract.Sold);
  }

  // A buy of frxEURUSD takes the contract the short code names FRXEURUSD.
  const auto bought = MatchBuys({SentOnAConnectionThatLasted(Buy("PUT", 10, 1797331547, 7, "frxEURUSD"), 5)},
                                held.Contracts, {}, kOwnApp);
  EXPECT_EQ(IdOf(bought[0]), 22u);
  EXPECT_EQ(held.Contracts[0].AppId, kOwnApp);
  EXPECT_FALSE(held.Contracts[2].AppId);
}

TEST(DerivBuyLookup, AnOpenContractIsReadFromThePortfoliosFields) {
  const json portfolio = json::parse(R"({"msg_type":"portfolio","portfolio":{"contracts":[
    {"app_id":1089,"buy_price":10,"contract_id":11,"contract_type":"CALL","currency":"USD",
     "date_start":1000,"expiry_time":1060,"longcode":"Win payout if ...","payout":19.5,
     "purchase_time":1000,"symbol":"R_100","transaction_id":401}]}})");
  const HeldContracts held = ReadHeldContracts(portfolio, false);
  ASSERT_EQ(held.Contracts.size(), 1u);
  EXPECT_EQ(held.Contracts[0].Symbol, "R_100");
  EXPECT_EQ(held.Contracts[0].ContractType, "CALL");
  EXPECT_FALSE(held.Contracts[0].Sold);
  EXPECT_TRUE(ReadHeldContracts(json{{"msg_type", "portfolio"}}, false).Contracts.empty());
}

// The probes of a wrong adoption: each buy takes the contract it made, or none.
TEST(DerivBuyLookup, ABuyTakesOnlyAContractItCanHaveMade) {
  const int64_t t = 1797331000;
  const struct {
    const char* name;
    std::vector<BuyWindow> buys;
    std::vector<HeldContract> held;
    std::set<uint64_t> known;
    std::vector<uint64_t> expected;  // per buy; 0: none
  } cases[] = {
      // Two Up presses of the same stake 2 s apart; the first was answered (its contract listed),
      // the second never reached the broker: the first's contract is not the second's.
      {"a second press that bought nothing",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t + 2, 8), 20)},
       {Contract(31, "CALL", 10, t)},
       {31},
       {0}},
      {"a second press that bought",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t + 2, 8), 20)},
       {Contract(31, "CALL", 10, t), Contract(32, "CALL", 10, t + 2)},
       {31},
       {32}},
      // Neither answered, only the second bought: the contract bought just after the second send
      // is the second's, though it lies in the first's window too.
      {"the closest purchase wins",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t, 7), 20),
        SentOnAConnectionThatLasted(Buy("CALL", 10, t + 2, 8), 20)},
       {Contract(32, "CALL", 10, t + 2)},
       {},
       {0, 32}},
      {"each buy its own",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t, 7), 20),
        SentOnAConnectionThatLasted(Buy("CALL", 10, t + 2, 8), 20)},
       {Contract(32, "CALL", 10, t + 2), Contract(31, "CALL", 10, t)},
       {},
       {31, 32}},
      // A record a day old of a buy that never reached the broker; a web buy of the same terms
      // twelve hours later.
      {"a day-old buy, its connection's end written",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t), 60)},
       {Contract(41, "CALL", 10, t + 12 * kHour)},
       {},
       {0}},
      {"a day-old buy of a killed terminal",
       {WindowOf(Buy("CALL", 10, t), 0, kSameClock)},
       {Contract(41, "CALL", 10, t + 12 * kHour)},
       {},
       {0}},
      // The window ends with the buy's own connection, not when the current one began.
      {"bought after the buy's connection ended",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t), 10)},
       {Contract(42, "CALL", 10, t + 60)},
       {},
       {0}},
      {"bought while the buy's connection lasted",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t), 90)},
       {Contract(42, "CALL", 10, t + 60)},
       {},
       {42}},
      // The broker's clock a second behind this one's.
      {"within the clock margin",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t), 5)},
       {Contract(43, "CALL", 10, t - 1)},
       {},
       {43}},
      {"bought before the send",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t), 5)},
       {Contract(43, "CALL", 10, t - 5)},
       {},
       {0}},
      {"another contract type or stake",
       {SentOnAConnectionThatLasted(Buy("CALL", 10, t), 20)},
       {Contract(44, "PUT", 10, t), Contract(45, "CALL", 12, t)},
       {},
       {0}},
      {"a payout basis asks for the payout",
       {SentOnAConnectionThatLasted(Buy("CALL", 19.5, t, 7, "R_100", "payout"), 20)},
       {Contract(46, "CALL", 10, t)},
       {},
       {46}},
      // A record of a killed terminal whose buy never reached the broker; the trader buys the same
      // terms on the broker's web trader a few seconds later, and a program of another application
      // does too. Neither is this terminal's; a row that names no application is not either.
      {"bought through another application",
       {WindowOf(Buy("CALL", 10, t), 0, kSameClock)},
       {Contract(47, "CALL", 10, t + 3, "R_100", kWebTrader), Contract(48, "CALL", 10, t + 4, "R_100", 4242)},
       {},
       {0}},
      {"bought through this terminal beside a web trader's",
       {WindowOf(Buy("CALL", 10, t), 0, kSameClock)},
       {Contract(47, "CALL", 10, t, "R_100", kWebTrader), Contract(49, "CALL", 10, t + 1)},
       {},
       {49}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bought = MatchBuys(c.buys, c.held, c.known, kOwnApp);
    ASSERT_EQ(bought.size(), c.expected.size());
    for (std::size_t i = 0; i < bought.size(); ++i) EXPECT_EQ(IdOf(bought[i]), c.expected[i]) << "buy " << i;
  }
  // A buy whose request cannot be read takes nothing.
  UnansweredBuy unreadable = Buy("CALL", 10, t);
  unreadable.Request = "{";
  EXPECT_FALSE(MatchBuys({SentOnAConnectionThatLasted(unreadable, 20)}, {Contract(31, "CALL", 10, t)}, {},
                         kOwnApp)[0]);
  HeldContract anonymous = Contract(31, "CALL", 10, t);
  anonymous.AppId.reset();
  EXPECT_FALSE(MatchBuys({SentOnAConnectionThatLasted(Buy("CALL", 10, t), 20)}, {anonymous}, {}, kOwnApp)[0]);
}

// The window is set on the broker's clock: with the difference measured on the connection, a
// broker 5 s ahead of this clock or 5 s behind it bought the contract within the window, and one
// bought 5 s before the send (on the broker's clock) did not.
TEST(DerivBuyLookup, TheWindowIsSetOnTheBrokersClock) {
  const int64_t t = 1797331000;
  for (const int64_t offset : {-5000, 0, 5000}) {
    SCOPED_TRACE(offset);
    // A "time" asked at the send and answered 200 ms later.
    BrokerSession session("Binary", "CR900001", "Demo", kOwnApp, 1, 0);
    const int64_t asked = t * 1000 + 100;
    session.NoteBrokerTime((asked + 100 + offset) / 1000, asked, asked + 200);
    const auto clock = session.Clock();
    ASSERT_TRUE(clock);
    EXPECT_LE(std::llabs(clock->Offset - offset), clock->Uncertainty);
    const BuyWindow window = WindowOf(Buy("CALL", 10, t), (t + 10) * 1000, *clock);
    const int64_t brokerSend = t + offset / 1000;
    EXPECT_EQ(IdOf(MatchBuys({window}, {Contract(51, "CALL", 10, brokerSend + 1)}, {}, kOwnApp)[0]), 51u);
    EXPECT_EQ(IdOf(MatchBuys({window}, {Contract(52, "CALL", 10, brokerSend + 10)}, {}, kOwnApp)[0]), 52u);
    EXPECT_FALSE(MatchBuys({window}, {Contract(53, "CALL", 10, brokerSend - 5)}, {}, kOwnApp)[0]);
    EXPECT_FALSE(MatchBuys({window}, {Contract(54, "CALL", 10, brokerSend + 16)}, {}, kOwnApp)[0]);
  }
}

class DerivBuyLookupTest : public testsupport::DerivFeedTest {
 protected:
  // A buy recorded on a connection that ended 5 s after its send.
  static void RecordEndedBuy(uint64_t requestId, int64_t sentAtSeconds, const char* account = "CR900001") {
    UnansweredBuy buy = Buy("CALL", 10, sentAtSeconds, requestId);
    buy.Account = account;
    buy.ContextText = R"({"LogSource":"Sarvelion"})";
    buy.ConnectionEnd = buy.SentAt + 5000;
    ASSERT_TRUE(unanswered::Record(buy, nullptr));
  }
  // The broker lists these open contracts and sold rows, and its clock runs clockMs ahead of this
  // one. Before it answers a request, before (when set) runs with it.
  void BrokerLists(json open, json sold, int64_t clockMs = 0,
                   std::function<void(const json& request)> before = nullptr) {
    SetBrokerResponder([open, sold, clockMs, before](const json& request) -> std::vector<std::string> {
      if (before) before(request);
      json body;
      if (request.contains("time")) {
        body = {{"time", (static_cast<int64_t>(sys::UnixMilliseconds()) + clockMs) / 1000},
                {"msg_type", "time"}};
      } else if (request.contains("portfolio")) {
        body = {{"portfolio", {{"contracts", open}}}, {"msg_type", "portfolio"}};
      } else if (request.contains("profit_table")) {
        body = {{"profit_table", {{"count", sold.size()}, {"transactions", sold}}},
                {"msg_type", "profit_table"}};
      } else {
        return {};
      }
      body["echo_req"] = request;
      body["req_id"] = request.at("req_id");
      return {body.dump()};
    });
  }
  // The open contract the broker holds, of the recorded buy's terms, bought at purchase (the
  // broker's clock) through the application appId.
  static json Held(uint64_t contractId, int64_t purchase, int64_t appId = kOwnApp) {
    return {{"app_id", appId},         {"buy_price", 10}, {"contract_id", contractId},
            {"contract_type", "CALL"}, {"payout", 19.5},  {"purchase_time", purchase},
            {"symbol", "R_100"}};
  }
  void BrokerHolds(uint64_t contractId, int64_t purchase) {
    BrokerLists(json::array({Held(contractId, purchase)}), json::array());
  }
  static std::vector<UnansweredBuy> Recorded(const char* account = "CR900001") {
    return unanswered::Recorded("Binary", account, myclass->AccountType.Get());
  }
  void LookUp() {
    concurrency::RunTask([session = session_] { LookUpUnansweredDerivBuys(session); });
  }
};

// A connection's end reaches the rows of the buys it carried, and only theirs, whether the buy was
// recorded before the end or after it (a close between the send and the record); a second end of
// the same connection keeps the first.
TEST_F(DerivBuyLookupTest, AConnectionsEndIsKeptWithTheBuysSentOnIt) {
  BrokerSession earlier("Binary", "CR900001", "Demo", kOwnApp, 1, 0);
  BrokerSession later("Binary", "CR900001", "Demo", kOwnApp, 2, 0);
  ASSERT_TRUE(unanswered::Record(Buy("CALL", 10, 1797330990, 1), &earlier));
  ASSERT_TRUE(unanswered::Record(Buy("CALL", 10, 1797331010, 2), &later));
  earlier.End();
  ASSERT_TRUE(unanswered::Record(Buy("CALL", 10, 1797331020, 3), &earlier));
  const int64_t end = earlier.EndedAt();
  ASSERT_NE(end, 0);
  earlier.End();
  EXPECT_EQ(earlier.EndedAt(), end);
  const auto buys = Recorded();
  ASSERT_EQ(buys.size(), 3u);
  EXPECT_EQ(buys[0].ConnectionEnd, end);
  EXPECT_EQ(buys[1].ConnectionEnd, 0);
  EXPECT_EQ(buys[2].ConnectionEnd, end);
  EXPECT_TRUE(earlier.Carried(3));
  EXPECT_FALSE(later.Carried(3));
}

// The service's lists are asked for and taken in before anything is adopted: a contract the
// service holds (reported before a kill, whose record stayed) is not reported again, even while
// Orders and History are still empty at the start. So is one whose report waits in the outbox.
TEST_F(DerivBuyLookupTest, AContractTheTerminalHoldsElsewhereIsNeverAdopted) {
  const int64_t sent = static_cast<int64_t>(std::time(nullptr)) - 600;
  const struct {
    const char* name;
    bool serviceLists;
    bool outbox;
  } cases[] = {{"the service's open list names it", true, false},
               {"its report waits in the outbox", false, true}};
  uint64_t requestId = 70;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderViewModel->Clear();
    Module().Reset([&c](const json& request) -> std::vector<std::string> {
      const std::string type = request.value("Type", "");
      if (type != "getopenorder" && type != "gethistoryorder") return {};
      const bool names = c.serviceLists && type == "getopenorder";
      const std::string listed =
          names ? R"([{"OrderId":"9001","BrokerAccountId":"CR900001","Amount":10}])" : "[]";
      return {json{{"Type", type}, {"IsSuccess", true}, {"Message", listed}}.dump()};
    });
    if (c.outbox) {
      MainDatabaseSession session;
      outbox::Store(session.Connection(), "9001", false, "CR900001", "Binary",
                    R"({"Type":"addopenorder","message":"{}"})");
    }
    RecordEndedBuy(++requestId, sent);
    BrokerHolds(9001, sent);
    const std::size_t reportsBefore = Module().SentOfType("addopenorder").size();
    LookUp();
    ASSERT_TRUE(testsupport::PumpUntil([] { return Recorded().empty(); }, std::chrono::seconds(5)));
    testsupport::PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Module().SentOfType("addopenorder").size(), reportsBefore);
    if (c.serviceLists) {
      EXPECT_TRUE(OrderViewModel->Get("9001").Found);
    }
  }
}

// A full profit table reaches back to its earliest sale only: a buy sent before it is forgotten
// with a line of its own, not said to have bought nothing; one sent within it is looked up.
TEST_F(DerivBuyLookupTest, ABuyOlderThanAFullProfitTableReachesIsDroppedWithALogLine) {
  const int64_t sent = static_cast<int64_t>(std::time(nullptr)) - 3600;
  json sold = json::array();
  for (int i = 0; i < kProfitTableLimit; ++i)
    sold.push_back({{"app_id", kOwnApp},
                    {"buy_price", 3},
                    {"contract_id", 100000 + i},
                    {"payout", 5.85},
                    {"purchase_time", sent + 100 + i},
                    {"shortcode", "PUT_R_50_5.85_" + std::to_string(sent + 100 + i) + "_" +
                                      std::to_string(sent + 160 + i) + "_S0P_0"}});
  BrokerLists(json::array(), sold);
  RecordEndedBuy(81, sent);
  RecordEndedBuy(82, sent + 200);
  LookUp();
  ASSERT_TRUE(testsupport::PumpUntil([] { return Recorded().empty(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(testsupport::Logged(
      "Sarvelion", "SendOrder request 81 is older than Deriv's lists reach: it is not looked up"));
  EXPECT_TRUE(testsupport::Logged(
      "Sarvelion", "No order was bought by SendOrder request 82: Deriv holds no contract of it"));
  EXPECT_FALSE(testsupport::Logged(
      "Sarvelion", "No order was bought by SendOrder request 81: Deriv holds no contract of it"));
}

// The terminal's clock 5 s ahead of the broker's, and 5 s behind it: the difference is measured on
// the connection ("time"), and the contract the buy made is found on the broker's clock.
TEST_F(DerivBuyLookupTest, AContractIsFoundWithTheTerminalsClockAheadOfTheBrokersOrBehindIt) {
  uint64_t requestId = 90;
  for (const int64_t brokerAhead : {-5000, 5000}) {
    SCOPED_TRACE(brokerAhead);
    const int64_t sent = static_cast<int64_t>(std::time(nullptr)) - 60;
    const uint64_t contract = 9200 + requestId;
    const std::size_t timesAsked = BrokerRequests("time").size();
    RecordEndedBuy(++requestId, sent);
    BrokerLists(json::array({Held(contract, sent + brokerAhead / 1000 + 1)}), json::array(), brokerAhead);
    LookUp();
    ASSERT_TRUE(testsupport::PumpUntil([] { return Recorded().empty(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(OrderViewModel->Get(std::to_string(contract)).Found);
    // Measured once on the connection.
    EXPECT_EQ(BrokerRequests("time").size(), timesAsked + 1);
    session_ = BrokerSession::Begin("Binary", "CR900001", myclass->AccountType.Get(), kAppId);
    OrderViewModel->Clear();
  }
}

// A buy that never reached the broker: the trader bought the same terms on the broker's web trader
// a moment later. Its contract (another "app_id") is never taken for the buy.
TEST_F(DerivBuyLookupTest, AContractBoughtOnTheWebTraderIsNeverAdopted) {
  const int64_t sent = static_cast<int64_t>(std::time(nullptr)) - 60;
  RecordEndedBuy(95, sent);
  BrokerLists(json::array({Held(9301, sent + 1, kWebTrader)}), json::array());
  LookUp();
  ASSERT_TRUE(testsupport::PumpUntil([] { return Recorded().empty(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(testsupport::Logged(
      "Sarvelion", "No order was bought by SendOrder request 95: Deriv holds no contract of it"));
  EXPECT_FALSE(OrderViewModel->Get("9301").Found);
}

// The lookup reads the lists of the account its connection was opened for, whatever account is
// active meanwhile: the other account's buy stays for that account's own session.
TEST_F(DerivBuyLookupTest, ALookupDecidesTheBuysOfItsConnectionsAccountOnly) {
  const int64_t sent = static_cast<int64_t>(std::time(nullptr)) - 60;
  RecordEndedBuy(96, sent);
  RecordEndedBuy(97, sent, "CR900002");
  BrokerHolds(9401, sent + 1);
  myclass->BrokerAccountId = std::string("CR900002");
  LookUp();
  ASSERT_TRUE(testsupport::PumpUntil([] { return Recorded().empty(); }, std::chrono::seconds(5)));
  // Reported open under its own account; Orders lists the active account's only.
  EXPECT_TRUE(testsupport::Logged(
      "Sarvelion",
      "Order opened successfully Id: 9401 (found at Deriv for an unanswered SendOrder request)"));
  EXPECT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_EQ(Recorded("CR900002").size(), 1u);
}

// The connection ends while its lookup asks the broker: the lookup stops and decides nothing, and
// the buy stays for the account's next session.
TEST_F(DerivBuyLookupTest, ALookupWhoseConnectionEndsStopsAndLeavesTheBuys) {
  const int64_t sent = static_cast<int64_t>(std::time(nullptr)) - 60;
  RecordEndedBuy(98, sent);
  const auto session = session_;
  BrokerLists(json::array({Held(9501, sent + 1)}), json::array(), 0, [session](const json& request) {
    if (request.contains("portfolio")) session->End();
  });
  LookUp();
  ASSERT_TRUE(testsupport::PumpUntil([this] { return !BrokerRequests("portfolio").empty(); }));
  EXPECT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_TRUE(BrokerRequests("profit_table").empty());
  EXPECT_EQ(Recorded().size(), 1u);
  EXPECT_FALSE(OrderViewModel->Get("9501").Found);
}

// A buy whose wait ended on a connection that lasts is looked up on it soon after (one more reply
// wait), within its window up to that moment: its contract is listed while the connection lives.
TEST_F(DerivBuyLookupTest, ABuyUnansweredOnALiveConnectionIsLookedUpWhileItLasts) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // The buy is bought but its answer never comes.
  BrokerLists(json::array({Held(9601, now)}), json::array());
  const std::string text = Buy("CALL", 10, now, 99).Request;
  DerivCon->LiveLookupAfter = std::chrono::milliseconds(300);
  struct Restore {
    ~Restore() { DerivCon->LiveLookupAfter = kLiveLookupAfter; }
  } restore;
  const auto bought = testsupport::RunOffUiThread(
      [&text] { return DerivCon->SendOrder(text, 99, UserOrder, 0, 1, "", 0, "Sarvelion"); });
  ASSERT_TRUE(bought->Unanswered);
  ASSERT_TRUE(
      testsupport::PumpUntil([] { return OrderViewModel->Get("9601").Found; }, std::chrono::seconds(10)));
  EXPECT_FALSE(session_->Ended());
  EXPECT_TRUE(testsupport::PumpUntil([] { return Recorded().empty(); }));
}

// A request that finds no connection of its broker ends alone, as not sent: a Quotex buy waiting
// for its answer on the Quotex socket goes on waiting.
TEST_F(DerivBuyLookupTest, ARequestWithoutItsConnectionEndsAloneAsNotSent) {
  DerivCon->SendFunction = SendMessageWeb;
  const auto quotex = BrokerSession::Begin("Quotex", "acc-1", "Demo");
  auto waiting = std::make_shared<Result>();
  waiting->Request = "42[\"orders/open\",{}]";
  waiting->Session = quotex;
  myclass->PendingRequests.Insert(1797331999, waiting);
  // The Deriv feed is down (no connection of WebCon carries this session).
  const auto times = testsupport::RunOffUiThread([] { return DerivCon->TradingTimes(); });
  EXPECT_EQ(times->Error, kRequestNotSent);
  EXPECT_FALSE(waiting->Completed.IsSet());
  EXPECT_TRUE(myclass->PendingRequests.Contains(1797331999));
  quotex->End();
  EXPECT_TRUE(waiting->Completed.IsSet());
  EXPECT_TRUE(waiting->Unanswered);
  DerivCon->SendFunction = BrokerSender();
}
