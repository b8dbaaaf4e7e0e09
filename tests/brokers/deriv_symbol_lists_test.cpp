// The Deriv instrument and duration lists through the feed's dispatch: SymbolCollection with
// names and price decimals, the duration records each reply replaces, and what is dropped of a reply.
#include "brokers/deriv_symbol_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brokers/deriv_feed_fixture.h"

using nlohmann::json;
using testsupport::DerivFeedTest;

namespace {

// Wraps the elements in an active_symbols reply whose top-level req_id matches the one Pending
// registers, so Dispatch finds that request; elements go in as given, so a test can send a list
// that is not an array.
json ActiveSymbols(uint64_t reqId, json elements) {
  return {{"echo_req", {{"active_symbols", "brief"}, {"req_id", reqId}}},
          {"active_symbols", std::move(elements)},
          {"msg_type", "active_symbols"},
          {"req_id", reqId}};
}

// Takes pip, open and forward as json so a test can pass numbers, text or booleans and see which
// forms are read; every instrument is put in the forex market.
json Instrument(const std::string& code, const std::string& name, json pip, json open, json forward) {
  return {{"allow_forward_starting", forward},
          {"display_name", name},
          {"exchange_is_open", open},
          {"market", "forex"},
          {"pip", pip},
          {"symbol", code}};
}

// One market with two symbols and one trade type carrying two durations, so a well-formed reply
// yields 2 × 2 = 4 duration records; minText sets only the Ticks min, letting tests feed a bad
// value there, while the Minutes max stays the text "1440" and is read as 1440.
json TradingDurations(uint64_t reqId, json minText = 1) {
  const json durations =
      json::array({{{"display_name", "Ticks"}, {"max", 10}, {"min", minText}, {"name", "t"}},
                   {{"display_name", "Minutes"}, {"max", "1440"}, {"min", 1}, {"name", "m"}}});
  const json data = {
      {"market", {{"display_name", "Forex"}, {"name", "forex"}}},
      {"symbol", json::array({{{"display_name", "EUR/USD"}, {"name", "frxEURUSD"}},
                              {{"display_name", "GBP/USD"}, {"name", "frxGBPUSD"}}})},
      {"trade_durations",
       json::array({{{"durations", durations},
                     {"trade_type", {{"display_name", "Rise/Fall"}, {"name", "rise_fall"}}}}})}};
  return {{"msg_type", "trading_durations"},
          {"req_id", reqId},
          {"trading_durations", json::array({{{"data", json::array({data})}}})}};
}

// Copies each record the global list points to, so a test compares values rather than pointers
// into a list the next reply replaces.
std::vector<BinaryTradingDuration> Durations() {
  std::vector<BinaryTradingDuration> copies;
  for (auto* record : myclass->TradingDurations.Get()) copies.push_back(*record);
  return copies;
}

}  // namespace

// Each pip is judged by the digits after the point in its six-decimal text once trailing zeros go:
// 0.25 gives 0.250000, then 0.25, so 2; 1e-9 gives 0.000000, so 0; the sign is ignored, and NaN
// and 1e300 give 0.
TEST(PriceDecimals, SixDecimalTextWithoutTrailingZeros) {
  const struct {
    double pip;
    int32_t digits;
  } cases[] = {
      {0.01, 2}, {0.001, 3}, {0.0001, 4}, {0.00001, 5}, {0.000001, 6},
      {0.1, 1},  {1, 0},     {10, 0},     {0.5, 1},     {0.25, 2},
      {0, 0},    {-0.01, 2}, {1e-9, 0},   {1e300, 0},   {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pip);
    EXPECT_EQ(PriceDecimals(c.pip), c.digits);
  }
}

TEST_F(DerivFeedTest, ActiveSymbolsReplaceTheSymbolListWithNamesAndDecimals) {
  // One entry stands in the list beforehand, so a size of 3 afterwards shows the reply replaced
  // the list rather than adding to it.
  ListSymbol("OLD", "Old");
  auto request = Pending(11);
  Dispatch(ActiveSymbols(11, json::array({Instrument("frxEURUSD", "EUR/USD", 0.00001, 1, 0),
                                          Instrument("R_100", "Volatility 100 Index", "0.01", false, true),
                                          Instrument("frxA", "A/B/C", 0.001, 0, 1)})));

  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_TRUE(request->Success);
  const auto symbols = SymbolCollection->ToList();
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[0].Symbol, "frxEURUSD");
  // The display name loses its slash, EUR/USD becoming EURUSD, while Symbol keeps the code as
  // sent.
  EXPECT_EQ(symbols[0].Name, "EURUSD");
  EXPECT_EQ(symbols[0].Digits, 5);
  EXPECT_DOUBLE_EQ(symbols[0].Pip, 0.00001);
  EXPECT_TRUE(symbols[0].ExchangeIsOpen);
  EXPECT_FALSE(symbols[0].AllowForwardStarting);
  EXPECT_EQ(symbols[1].Name, "Volatility 100 Index");
  EXPECT_EQ(symbols[1].Digits, 2);
  EXPECT_FALSE(symbols[1].ExchangeIsOpen);
  EXPECT_TRUE(symbols[1].AllowForwardStarting);
  EXPECT_EQ(symbols[2].Name, "AB/C");  // only the first "/" goes
}

TEST_F(DerivFeedTest, UnreadableInstrumentIsSkippedAndTheRestOfTheListTaken) {
  ListSymbol("OLD", "Old");
  auto request = Pending(12);
  Dispatch(ActiveSymbols(12, json::array({Instrument("frxEURUSD", "EUR/USD", 0.00001, 1, 0),
                                          json{{"symbol", "R_100"},
                                               {"display_name", "V"},
                                               {"exchange_is_open", 1},
                                               {"allow_forward_starting", 0}},
                                          Instrument("frxX", "X/Y", 0.1, 2, 0),
                                          Instrument("frxGBPUSD", "GBP/USD", "0.0001", 0, 1), 7})));
  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_TRUE(request->Success);
  const auto symbols = SymbolCollection->ToList();
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0].Name, "EURUSD");
  EXPECT_EQ(symbols[1].Name, "GBPUSD");
  EXPECT_EQ(symbols[1].Digits, 4);
}

TEST_F(DerivFeedTest, ListRepliesLackingAMemberAreDroppedWhole) {
  ListSymbol("OLD", "Old");
  // Every case breaks a member the reply needs; the whole reply is then ignored, so the request is
  // neither completed nor failed and neither list changes.
  const struct {
    const char* name;
    json message;
  } cases[] = {
      {"no list", json{{"msg_type", "active_symbols"}, {"req_id", 21}}},
      {"list of another type", ActiveSymbols(21, "frxEURUSD")},
      {"min not a whole number", TradingDurations(21, "one")},
      {"min with a fraction", TradingDurations(21, 1.5)},
      {"min beyond 32 bits", TradingDurations(21, 4294967296.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = Pending(21);
    Dispatch(c.message);
    EXPECT_FALSE(request->Completed.IsSet());
    EXPECT_FALSE(request->Success);
    ASSERT_EQ(SymbolCollection->ToList().size(), 1u);
    EXPECT_TRUE(Durations().empty());
  }
}

TEST_F(DerivFeedTest, ARefusedListRequestEndsAtOnceWithTheBrokersMessage) {
  ListSymbol("OLD", "Old");
  auto request = Pending(31);
  // An error member ends the request at once with Success false and Error taken from
  // error.message, leaving the old symbol list in place.
  Dispatch({{"error", {{"code", "RateLimit"}, {"message", "You have reached the rate limit."}}},
            {"msg_type", "active_symbols"},
            {"req_id", 31}});
  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_FALSE(request->Success);
  EXPECT_EQ(request->Error, "You have reached the rate limit.");
  EXPECT_EQ(SymbolCollection->ToList().size(), 1u);
}

TEST_F(DerivFeedTest, TradingDurationsListEveryUnitForEveryInstrumentAndEachReplyReplacesTheList) {
  auto first = Pending(41);
  // The min given as the text "1" is read as the number 1.
  Dispatch(TradingDurations(41, "1"));
  ASSERT_TRUE(first->Completed.IsSet());
  EXPECT_TRUE(first->Success);
  auto records = Durations();
  ASSERT_EQ(records.size(), 4u);
  const struct {
    const char* name;
    const char* symbol;
    int32_t min, max;
    const char* unit;
  } expected[] = {{"EURUSD", "frxEURUSD", 1, 10, "Ticks"},
                  {"EURUSD", "frxEURUSD", 1, 1440, "Minutes"},
                  {"GBPUSD", "frxGBPUSD", 1, 10, "Ticks"},
                  {"GBPUSD", "frxGBPUSD", 1, 1440, "Minutes"}};
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].Name, expected[i].name);
    EXPECT_EQ(records[i].Symbol, expected[i].symbol);
    EXPECT_EQ(records[i].TradeType, "rise_fall");
    EXPECT_EQ(records[i].Min, expected[i].min);
    EXPECT_EQ(records[i].Max, expected[i].max);
    EXPECT_EQ(records[i].DurationName, expected[i].unit);
  }

  // Every feed start asks again: each reply replaces the list, so it stays one reply long.
  for (uint64_t reqId = 42; reqId < 92; ++reqId) {
    auto again = Pending(reqId);
    Dispatch(TradingDurations(reqId));
    ASSERT_TRUE(again->Success);
  }
  records = Durations();
  // After 50 more replies the list still holds 4 records, so each reply replaced it rather than
  // appending.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3].Name, "GBPUSD");
  EXPECT_EQ(records[3].DurationName, "Minutes");
}

TEST_F(DerivFeedTest, TradingTimesCompleteWithoutChangingAList) {
  ListSymbol("frxEURUSD", "EURUSD");
  auto request = Pending(51);
  // A trading_times reply completes its request but writes to neither the symbol list nor the
  // duration list.
  Dispatch({{"msg_type", "trading_times"}, {"req_id", 51}, {"trading_times", {{"markets", json::array()}}}});
  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_TRUE(request->Success);
  EXPECT_EQ(SymbolCollection->ToList().size(), 1u);
  EXPECT_TRUE(Durations().empty());
}
