// Which of the account's contracts an unanswered buy bought: the broker's rows read as the broker
// writes them (a sold contract named by its short code alone), and only a contract of the buy's
// terms, bought between its send and the end of its connection, that the terminal holds nowhere
// else; the closest purchase to a send wins.
#include "brokers/deriv_buy_lookup.h"

#include <gtest/gtest.h>

#include <ctime>

#include "brokers/deriv_feed_fixture.h"
#include "core/local_database.h"
#include "service/outbox.h"

using nlohmann::json;

namespace {

constexpr int64_t kHour = 3600;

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
  return WindowOf(std::move(buy), end);
}

HeldContract Contract(uint64_t id, const char* type, double buyPrice, int64_t purchase,
                      const char* symbol = "R_100") {
  return HeldContract{id, symbol, type, buyPrice, buyPrice * 1.95, purchase, false};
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
    {"buy_price":10,"contract_id":22,"payout":19.5,"purchase_time":1797331548,"contract_type":"PUT",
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
                                held.Contracts, {});
  EXPECT_EQ(IdOf(bought[0]), 22u);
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
       {WindowOf(Buy("CALL", 10, t), 0)},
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bought = MatchBuys(c.buys, c.held, c.known);
    ASSERT_EQ(bought.size(), c.expected.size());
    for (std::size_t i = 0; i < bought.size(); ++i) EXPECT_EQ(IdOf(bought[i]), c.expected[i]) << "buy " << i;
  }
  // A buy whose request cannot be read takes nothing.
  UnansweredBuy unreadable = Buy("CALL", 10, t);
  unreadable.Request = "{";
  EXPECT_FALSE(
      MatchBuys({SentOnAConnectionThatLasted(unreadable, 20)}, {Contract(31, "CALL", 10, t)}, {})[0]);
}

class DerivBuyLookupTest : public testsupport::DerivFeedTest {
 protected:
  // A buy recorded on a connection that has ended.
  static void RecordEndedBuy(uint64_t requestId, int64_t sentAtSeconds) {
    UnansweredBuy buy = Buy("CALL", 10, sentAtSeconds, requestId);
    buy.Request = json::parse(buy.Request).dump();
    buy.ContextText = R"({"LogSource":"Sarvelion"})";
    ASSERT_TRUE(unanswered::Record(buy));
    unanswered::ConnectionEnded("Binary", buy.SentAt - 1000, buy.SentAt + 5000);
  }
  // The broker lists these open contracts and sold rows.
  void BrokerLists(json open, json sold) {
    SetBrokerResponder([open, sold](const json& request) -> std::vector<std::string> {
      json body;
      if (request.contains("portfolio")) {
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
  // The broker holds one open contract bought at purchase, of the recorded buy's terms.
  void BrokerHolds(uint64_t contractId, int64_t purchase) {
    BrokerLists(json::array({{{"buy_price", 10},
                              {"contract_id", contractId},
                              {"contract_type", "CALL"},
                              {"payout", 19.5},
                              {"purchase_time", purchase},
                              {"symbol", "R_100"}}}),
                json::array());
  }
  static std::vector<UnansweredBuy> Recorded() {
    return unanswered::Recorded("Binary", "CR900001", myclass->AccountType.Get());
  }
};

TEST_F(DerivBuyLookupTest, AConnectionsEndIsKeptWithTheBuysSentOnIt) {
  const int64_t start = 1797331000000;
  UnansweredBuy before = Buy("CALL", 10, 1797330990, 1);
  UnansweredBuy on = Buy("CALL", 10, 1797331010, 2);
  ASSERT_TRUE(unanswered::Record(before));
  ASSERT_TRUE(unanswered::Record(on));
  unanswered::ConnectionEnded("Binary", start, start + 30000);
  // A second end of the same connection (a close after the peer's close) keeps the first.
  unanswered::ConnectionEnded("Binary", start, start + 90000);
  const auto buys = Recorded();
  ASSERT_EQ(buys.size(), 2u);
  EXPECT_EQ(buys[0].ConnectionEnd, 0);
  EXPECT_EQ(buys[1].ConnectionEnd, start + 30000);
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
    concurrency::RunTask(LookUpUnansweredDerivBuys);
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
    sold.push_back({{"buy_price", 3},
                    {"contract_id", 100000 + i},
                    {"payout", 5.85},
                    {"purchase_time", sent + 100 + i},
                    {"shortcode", "PUT_R_50_5.85_" + std::to_string(sent + 100 + i) + "_" +
                                      std::to_string(sent + 160 + i) + "_S0P_0"}});
  BrokerLists(json::array(), sold);
  // The service's lists name nothing: the lookup reads them before it decides.
  Module().Reset([](const json& request) -> std::vector<std::string> {
    const std::string type = request.value("Type", "");
    if (type != "getopenorder" && type != "gethistoryorder") return {};
    return {json{{"Type", type}, {"IsSuccess", true}, {"Message", "[]"}}.dump()};
  });
  RecordEndedBuy(81, sent);
  RecordEndedBuy(82, sent + 200);
  concurrency::RunTask(LookUpUnansweredDerivBuys);
  ASSERT_TRUE(testsupport::PumpUntil([] { return Recorded().empty(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(testsupport::Logged(
      "Sarvelion", "SendOrder request 81 is older than Deriv's lists reach: it is not looked up"));
  EXPECT_TRUE(testsupport::Logged(
      "Sarvelion", "No order was bought by SendOrder request 82: Deriv holds no contract of it"));
  EXPECT_FALSE(testsupport::Logged(
      "Sarvelion", "No order was bought by SendOrder request 81: Deriv holds no contract of it"));
}
