// Which of the account's contracts an unanswered buy bought: the same instrument, contract type
// and stake, bought after the buy was sent and before its connection ended, one contract a buy.
#include "brokers/deriv_buy_lookup.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

UnansweredBuy Buy(const char* type, double amount, int64_t sentAtSeconds) {
  UnansweredBuy buy;
  buy.RequestId = 7;
  buy.Broker = "Binary";
  buy.Request = json{
      {"buy", "1"},
      {"price", amount},
      {"parameters",
       {{"amount", amount},
        {"basis", "stake"},
        {"contract_type", type},
        {"currency", "USD"},
        {"duration", 5},
        {"duration_unit", "m"},
        {"symbol", "R_100"}}},
      {"req_id", 7}}.dump();
  buy.SentAt = sentAtSeconds * 1000 + 400;
  return buy;
}

const json kPortfolio = json::parse(R"({"msg_type":"portfolio","portfolio":{"contracts":[
  {"buy_price":10,"contract_id":11,"contract_type":"CALL","payout":19.5,"purchase_time":1000,"symbol":"R_100"},
  {"buy_price":10,"contract_id":12,"contract_type":"CALL","payout":19.5,"purchase_time":1030,"symbol":"R_100"},
  {"buy_price":10,"contract_id":13,"contract_type":"PUT","payout":19.5,"purchase_time":1010,"symbol":"R_100"},
  {"buy_price":12,"contract_id":14,"contract_type":"CALL","payout":23.4,"purchase_time":1032,"symbol":"R_100"},
  {"buy_price":10,"contract_id":15,"contract_type":"CALL","payout":19.5,"purchase_time":1033,"symbol":"frxEURUSD"},
  {"buy_price":10,"contract_id":16,"contract_type":"CALL","payout":19.5,"purchase_time":1040,"symbol":"R_100"}]}})");
// The sold contracts named by their short codes only, as the broker's profit table does.
const json kProfitTable = json::parse(R"({"msg_type":"profit_table","profit_table":{"count":2,"transactions":[
  {"buy_price":10,"contract_id":21,"payout":19.5,"purchase_time":1035,"sell_time":1095,
   "shortcode":"PUT_R_100_19.50_1035_1095_S0P_0"},
  {"buy_price":10,"contract_id":22,"payout":19.5,"purchase_time":1036,"sell_time":1096,
   "shortcode":"CALL_FRXEURUSD_19.50_1036_1096_S0P_0"}]}})");

}  // namespace

TEST(DerivBuyLookup, TheBuyTakesTheFirstFittingContractBoughtWhileItsConnectionLasted) {
  const auto open = HeldContracts(kPortfolio, false);
  ASSERT_EQ(open.size(), 6u);
  EXPECT_EQ(open[0].Symbol, "R_100");
  EXPECT_FALSE(open[0].Sold);
  const auto sold = HeldContracts(kProfitTable, true);
  ASSERT_EQ(sold.size(), 2u);
  EXPECT_TRUE(sold[0].Sold);
  std::vector<HeldContract> held = open;
  held.insert(held.end(), sold.begin(), sold.end());

  const struct {
    const char* name;
    UnansweredBuy buy;
    int64_t connectionEnded;  // Unix ms
    std::vector<uint64_t> taken;
    uint64_t expected;  // 0: none
  } cases[] = {
      // Contract 11 was bought long before the buy was sent: another order's.
      {"sent at 1029", Buy("CALL", 10, 1029), 1045000, {}, 12},
      {"one contract a buy", Buy("CALL", 10, 1029), 1045000, {12}, 16},
      {"bought after the connection ended", Buy("CALL", 10, 1029), 1034000, {12}, 0},
      {"another stake", Buy("CALL", 12, 1029), 1045000, {}, 14},
      {"a sold one by its short code", Buy("PUT", 10, 1032), 1045000, {}, 21},
      {"no contract of that stake", Buy("PUT", 11, 1000), 1045000, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = BoughtBy(c.buy, held, c.connectionEnded, c.taken);
    EXPECT_EQ(found ? found->ContractId : 0u, c.expected);
  }
  // A buy whose request cannot be read matches nothing.
  UnansweredBuy unreadable = Buy("CALL", 10, 1029);
  unreadable.Request = "{";
  EXPECT_FALSE(BoughtBy(unreadable, held, 1045000, {}).has_value());
}
